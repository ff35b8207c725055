/*
 * Runs Grep on small trees in temporary folders and holds it to the text of its answers: labels,
 * order of files, line numbers, closing notes and error messages. Tests with fixed answers list
 * them in tables, while others compute the expected answer with the expression on single lines or
 * take it from a run with one worker. Where the time limit or the number of workers matters, a
 * test builds its own `GrepTool`; elsewhere a helper uses the default one. The functions that read
 * a file and split it into lines are also called directly.
 */
#include "engine/tools/grep_tool.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "engine/base/regex.h"

#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The search starts in this folder when the input has no `path`, and a relative `path` is resolved
// against it.
ToolContext at(const fs::path& folder) {
  ToolContext context;
  context.cwd = folder;
  return context;
}

// Each call gets a fresh tool with default settings. The default token has no stop state behind
// it, so it never asks for a stop.
ToolOutput grep(const JSONValue& input, const ToolContext& context, std::stop_token stop = {}) {
  GrepTool tool;
  return tool.run(input, context, stop);
}

// src/a.txt matches on lines 3 and 10, src/b/c.txt on line 1, top.txt on line 2; notes.md never.
void writeTree(const test::TempDir& dir) {
  dir.write("src/a.txt", "one\ntwo\nfind me\n4\n5\n6\n7\n8\n9\nfind me too\n");
  dir.write("src/b/c.txt", "find\n");
  dir.write("top.txt", "x\nFIND and find\n");
  dir.write("notes.md", "nothing here\n");
  // This file would match "find", but no expected answer lists it: the walk leaves hidden folders
  // out.
  dir.write(".hidden/h.txt", "find\n");
}

TEST(GrepToolTest, OutputModes) {
  test::TempDir dir;
  writeTree(dir);
  struct Case {
    JSONValue input;
    std::string content;
  };
  const Case cases[] = {
      {JSONObject{{"pattern", "find"}},
       "top.txt:\n  2: FIND and find\n\nsrc/a.txt:\n  3: find me\n  10: find me too\n\nsrc/b/c.txt:\n  1: find"},
      {JSONObject{{"pattern", "find"}, {"n", false}, {"path", "src"}},
       "a.txt:\n  find me\n  find me too\n\nb/c.txt:\n  find"},
      {JSONObject{{"pattern", "find"}, {"n", "false"}, {"path", "src/b"}}, "c.txt:\n  1: find"},
      {JSONObject{{"pattern", "find"}, {"output_mode", "count"}}, "top.txt:1\nsrc/a.txt:2\nsrc/b/c.txt:1"},
      {JSONObject{{"pattern", "find"}, {"output_mode", "files_with_matches"}}, "top.txt\nsrc/a.txt\nsrc/b/c.txt"},
      {JSONObject{{"pattern", "^find$"}, {"output_mode", "files_with_matches"}}, "src/b/c.txt"},
      {JSONObject{{"pattern", "me\\s+too$"}}, "src/a.txt:\n  10: find me too"},
      {JSONObject{{"pattern", "FIND"}, {"i", true}, {"output_mode", "count"}}, "top.txt:1\nsrc/a.txt:2\nsrc/b/c.txt:1"},
      {JSONObject{{"pattern", "FIND"}, {"i", "true"}, {"output_mode", "count"}}, "top.txt:1"},
      {JSONObject{{"pattern", "find"}, {"glob", "src/*.txt"}, {"output_mode", "files_with_matches"}}, "src/a.txt"},
      {JSONObject{{"pattern", "find"}, {"glob", "./c.txt"}, {"output_mode", "files_with_matches"}}, "src/b/c.txt"},
      {JSONObject{{"pattern", "absent"}}, "(no matches)"},
  };
  for (const Case& c : cases) {
    const ToolOutput out = grep(c.input, at(dir.path()));
    EXPECT_FALSE(out.isError) << c.input.jsonString();
    EXPECT_EQ(out.content, c.content) << c.input.jsonString();
  }
}

TEST(GrepToolTest, HeadLimitCountsFiles) {
  test::TempDir dir;
  writeTree(dir);
  const std::string all = "top.txt\nsrc/a.txt\nsrc/b/c.txt";
  struct Case {
    JSONValue limit;
    std::string content;
  };
  // Zero, negative, fractional and string limits don't cut the answer: neither 1.5 nor "1" is read
  // as 1. With a limit of 3, the third match is src/b/c.txt, the last file of the walk, so there
  // is no note.
  const Case cases[] = {
      {1, "top.txt\n[truncated at 1 entries]"},
      {2, "top.txt\nsrc/a.txt\n[truncated at 2 entries]"},
      {3, all},  // the limit is reached, but no further file is met
      {0, all},
      {-4, all},
      {1.5, all},
      {"1", all},
  };
  for (const Case& c : cases) {
    const ToolOutput out =
        grep(JSONObject{{"pattern", "find"}, {"output_mode", "files_with_matches"}, {"head_limit", c.limit}},
             at(dir.path()));
    EXPECT_EQ(out.content, c.content) << c.limit.jsonString();
  }
  // A file reached after the limit marks the answer truncated even when it would not match.
  dir.write("src/b/zz.txt", "nothing\n");
  EXPECT_EQ(grep(JSONObject{{"pattern", "find"}, {"output_mode", "files_with_matches"}, {"head_limit", 3}},
                 at(dir.path()))
                .content,
            all + "\n[truncated at 3 entries]");
}

TEST(GrepToolTest, Failures) {
  test::TempDir dir;
  writeTree(dir);
  const std::string root = dir.path().string();
  ToolContext context = at(dir.path());
  // The lambda holds `root` by reference, so `root` has to outlive each use of `context`.
  context.readDenied = [&](const std::string& path) { return path.starts_with(root + "/secret"); };
  struct Case {
    JSONValue input;
    std::string content;
  };
  // The order of the checks shows here. The pattern is judged before the output mode, so "(" with
  // an unknown mode reports the pattern. The deny rule is asked before the file system, so a path
  // under secret gives the same kind of answer whether or not it exists.
  const Case cases[] = {
      {JSONObject{}, "pattern is required"},
      {JSONObject{{"pattern", ""}}, "pattern is required"},
      {JSONObject{{"pattern", "("}, {"output_mode", "lines"}}, "bad pattern: ("},
      {JSONObject{{"pattern", "x"}, {"output_mode", "lines"}}, "unknown output_mode lines"},
      {JSONObject{{"pattern", "x"}, {"path", "missing"}}, "not found: " + root + "/missing"},
      {JSONObject{{"pattern", "x"}, {"path", "secret/missing"}},
       "permission denied: " + root + "/secret/missing is covered by a Read deny rule"},
  };
  for (const Case& c : cases) {
    const ToolOutput out = grep(c.input, context);
    EXPECT_TRUE(out.isError) << c.input.jsonString();
    EXPECT_EQ(out.content, c.content) << c.input.jsonString();
  }
}

TEST(GrepToolTest, LinkIntoADeniedFolderIsNeitherSearchedNorShown) {
  test::TempDir dir;
  dir.write("secret/key.txt", "token=find\n");
  dir.write("project/ok.txt", "find\n");
  fs::create_symlink(dir.path() / "secret/key.txt", dir.path() / "project/key.txt");
  fs::create_directory_symlink(dir.path() / "secret", dir.path() / "project/s");
  const std::string secret = (dir.path() / "secret").string();
  ToolContext context = at(dir.path() / "project");
  // The rule knows the real folder only. The links' own paths under project don't fall under it,
  // so a denial depends on the link being resolved before the rule is asked.
  context.readDenied = [&](const std::string& path) { return path == secret || path.starts_with(secret + "/"); };

  // During a walk, denied links are passed over in silence; below, where the input names them,
  // they are errors.
  EXPECT_EQ(grep(JSONObject{{"pattern", "find"}}, context).content, "ok.txt:\n  1: find");
  // Named directly, through the file link and through the folder link.
  for (const char* path : {"key.txt", "s", "s/key.txt"}) {
    const ToolOutput out = grep(JSONObject{{"pattern", "find"}, {"path", path}}, context);
    EXPECT_TRUE(out.isError) << path;
    EXPECT_THAT(out.content, ::testing::HasSubstr("is covered by a Read deny rule")) << path;
  }
}

TEST(GrepToolTest, FileRootIsLabelledWithItsPathAndIgnoresGlobAndLimit) {
  test::TempDir dir;
  writeTree(dir);
  const std::string file = (dir.path() / "src/a.txt").string();
  // The glob would exclude a.txt if it applied to a file named directly. The label is the full
  // path, as there is no searched folder to be relative to.
  const ToolOutput out = grep(
      JSONObject{{"pattern", "find"}, {"path", "src/a.txt"}, {"glob", "*.md"}, {"head_limit", 1}, {"output_mode", "count"}},
      at(dir.path()));
  EXPECT_EQ(out.content, file + ":2");
}

TEST(GrepToolTest, SkipsBinaryLargeAndSpecialFiles) {
  test::TempDir dir;
  // The size is exactly the limit, which is still searched. The replacement puts five characters
  // in place of five, so the size stays the same, and over.txt is one byte larger.
  std::string big(GrepTool::maxFileBytes, 'a');
  big.replace(0, 5, "find\n");
  dir.write("exact.txt", big);
  dir.write("over.txt", big + "a");
  std::string binary = "find\n" + std::string(9000, 'b');
  // Index 8191 is the last of the first 8192 bytes, so a zero there marks the file as binary. The
  // second file has its zero at index 9005, past the probed part, and is searched as text.
  binary[8191] = '\0';
  dir.write("zero-in-probe.txt", binary);
  binary[8191] = 'b';
  dir.write("zero-after-probe.txt", binary + std::string(1, '\0'));
  // Opening a pipe for reading normally blocks until something opens it for writing, which nothing
  // does here, so a search that simply opened it would hang.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.txt").c_str(), 0600), 0);
  // The link leads to a device that never reaches an end, so reading it until the end of the file
  // would not finish.
  fs::create_symlink("/dev/zero", dir.path() / "zero.txt");

  const ToolOutput out = grep(JSONObject{{"pattern", "find"}, {"output_mode", "files_with_matches"}}, at(dir.path()));
  EXPECT_EQ(out.content, "exact.txt\nzero-after-probe.txt");
  // A special file named directly is no error either; it just has no lines to match.
  EXPECT_EQ(grep(JSONObject{{"pattern", "find"}, {"path", "pipe.txt"}}, at(dir.path())).content, "(no matches)");
}

// A file the walk listed as regular is opened without a look first, so a link put in its place since
// must not be followed; a link the walk listed as one is still searched where it leads.
TEST(GrepToolTest, ListedRegularFilesAreNotOpenedThroughALinkSwappedIn) {
  test::TempDir dir;
  dir.write("a.txt", "find\n");
  fs::create_symlink(dir.path() / "a.txt", dir.path() / "b.txt");
  std::string text;
  EXPECT_TRUE(GrepTool::readText(dir.path() / "a.txt", text, true));
  EXPECT_EQ(text, "find\n");
  // With the last argument true, the path must itself be a regular file, so the link is refused
  // although its target is readable.
  EXPECT_FALSE(GrepTool::readText(dir.path() / "b.txt", text, true));
  EXPECT_TRUE(GrepTool::readText(dir.path() / "b.txt", text, false));
  EXPECT_EQ(text, "find\n");

  for (unsigned workers : {1u, 4u}) {
    GrepTool tool(GrepTool::defaultPatternTimeLimit, workers);
    const ToolOutput out =
        tool.run(JSONObject{{"pattern", "find"}, {"output_mode", "files_with_matches"}}, at(dir.path()), {});
    EXPECT_EQ(out.content, "a.txt\nb.txt") << workers << " workers";
  }
}

TEST(GrepToolTest, LinesHandleLineEndsAndBrokenText) {
  test::TempDir dir;
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // One carriage return before a line feed belongs to the line end: "a\r\r\n" keeps its first, and
  // "b\r" without a line feed keeps its only one. A final line feed closes the last line instead
  // of opening an empty one. An invalid byte becomes U+FFFD.
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\n\n", {"a", ""}},
      {"", {}},
      {"a\r\r\nb\r", {"a\r", "b\r"}},
      {"bad \xFF byte\n", {"bad \xEF\xBF\xBD byte"}},
  };
  for (const Case& c : cases) {
    const fs::path file = dir.write("f.txt", c.text);
    EXPECT_EQ(GrepTool::lines(file.string()), std::optional(c.lines)) << c.text;
  }
  // A missing file gives no value, unlike an empty file, which gives an empty list.
  EXPECT_EQ(GrepTool::lines((dir.path() / "missing").string()), std::nullopt);

  // The f.txt left over from the loop is searched too, but it doesn't contain "find" and so adds
  // no entry.
  dir.write("crlf.txt", "x\r\nfind\r\ny\r\nfind me\r\n");
  EXPECT_EQ(grep(JSONObject{{"pattern", "find$"}}, at(dir.path())).content, "crlf.txt:\n  2: find");
  EXPECT_EQ(grep(JSONObject{{"pattern", "find"}}, at(dir.path())).content, "crlf.txt:\n  2: find\n  4: find me");
}

// A pattern the automaton cannot decide (the look-ahead) and that runs away in ICU on one file: that file
// is named in a closing note after the other files' entries and before the truncation note, in every
// mode; with no other entry the note is the whole answer.
TEST(GrepToolTest, AFileThatRunsOutOfTimeIsNamedAfterTheEntries) {
  test::TempDir dir;
  dir.write("a.txt", "aaac\n");
  // 40 letters: ICU would take hours over them, while the other files take microseconds.
  const std::string slow = dir.write("b.txt", std::string(40, 'a') + "!\n").string();
  dir.write("c.txt", "aac\n");
  dir.write("d.txt", "ac\n");
  const std::string note = "[the pattern timed out on b.txt; the lines of that file are left out]";
  struct Case {
    JSONValue input;
    std::string content;
  };
  // The file that timed out doesn't use up the limit: with a limit of 2, both a.txt and c.txt are
  // listed, and reaching d.txt then brings the truncation note. When b.txt is named directly, the
  // note gives its full path.
  const Case cases[] = {
      {JSONObject{}, "a.txt:\n  1: aaac\n\nc.txt:\n  1: aac\n\nd.txt:\n  1: ac\n" + note},
      {JSONObject{{"output_mode", "count"}}, "a.txt:1\nc.txt:1\nd.txt:1\n" + note},
      {JSONObject{{"output_mode", "files_with_matches"}}, "a.txt\nc.txt\nd.txt\n" + note},
      {JSONObject{{"output_mode", "count"}, {"head_limit", 2}}, "a.txt:1\nc.txt:1\n" + note + "\n[truncated at 2 entries]"},
      {JSONObject{{"path", "b.txt"}}, "[the pattern timed out on " + slow + "; the lines of that file are left out]"},
  };
  for (unsigned workers : {1u, 4u}) {
    for (const Case& c : cases) {
      JSONValue input = c.input;
      // The table leaves the pattern out so that it stands here once; `emplace` would not replace
      // one already present.
      input.asObject()->emplace("pattern", "(a+)+(?=c)");
      const ToolOutput out = GrepTool(std::chrono::milliseconds(200), workers).run(input, at(dir.path()), {});
      // Running out of time on a file is a partial answer, not a failure of the tool.
      EXPECT_FALSE(out.isError) << input.jsonString();
      EXPECT_EQ(out.content, c.content) << input.jsonString() << ", " << workers << " workers";
    }
  }
  // Two files out of time are named in walk order.
  dir.write("e/slow.txt", std::string(40, 'a') + "!\n");
  EXPECT_EQ(GrepTool(std::chrono::milliseconds(200), 4)
                .run(JSONObject{{"pattern", "(a+)+(?=c)"}, {"output_mode", "count"}}, at(dir.path()), {})
                .content,
            "a.txt:1\nc.txt:1\nd.txt:1\n[the pattern timed out on b.txt, e/slow.txt; the lines of those files are "
            "left out]");

  std::stop_source source;
  // The stop is requested before the run begins, so even a pattern that needs no time must answer
  // "cancelled" and not give matches.
  source.request_stop();
  const ToolOutput stopped =
      GrepTool(std::chrono::milliseconds(50)).run(JSONObject{{"pattern", "a"}}, at(dir.path()), source.get_token());
  EXPECT_TRUE(stopped.isError);
  EXPECT_EQ(stopped.content, "cancelled");
}

// Case-insensitive literals: lines where a character outside ASCII folds into the literal (the Kelvin
// sign, the long s, sharp s, ligatures) are found, and a file of ASCII text alone is searched by the
// automaton of ASCII lines. The answer for one file is checked against ICU run on each line alone.
TEST(GrepToolTest, CaseInsensitiveLiteralsFindEveryFolding) {
  test::TempDir dir;
  const std::vector<std::string> lines = {"KELVIN scale",
                                          "\xE2\x84\xAA"
                                          "elvin",
                                          "kelvin",
                                          "nothing",
                                          "Mass",
                                          "ma\xC3\x9F",
                                          "MA\xC5\xBFS",
                                          "MA\xE1\xBA\x9E",
                                          "O\xEF\xAC\x83"
                                          "CE",
                                          "office",
                                          "o\xEF\xAC\x80ice",
                                          "mo\xEF\xAC\x86 x",
                                          "MOST",
                                          "Caf\xC3\xA9",
                                          "CAF\xC3\x89",
                                          "",
                                          "ke\xCC\x81lvin",
                                          "k\xE2\x84\xAA",
                                          "\xC3\xA9t\xC3\xA9 K"};
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const std::string file = dir.write("f.txt", text).string();
  // And a file without any of those characters, which the ASCII prefilter alone decides.
  dir.write("plain.txt", "KELVIN\nmass\nOFFICE\nmost\nnone\n");

  // These take different routes: plain ASCII words, a word followed by a class, a word with a
  // letter outside ASCII, and alternatives with no text in common.
  for (const char* pattern : {"kelvin", "MASS", "ma\\w", "office", "most", "k", "caf\xC3\xA9", "scale|office"}) {
    auto regex = Regex::compile(pattern, RegexOptions{.caseInsensitive = true});
    ASSERT_TRUE(regex);
    // The expected text starts with the label, so each pattern has to match at least one line;
    // otherwise Grep would answer "(no matches)".
    std::string expected = file + ":";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // A combining accent within the word breaks the match, so the line "ke\xCC\x81lvin" is not
      // expected for "kelvin".
      if ((*regex)->matchesAnywhere(lines[i]).value()) expected += "\n  " + std::to_string(i + 1) + ": " + lines[i];
    }
    EXPECT_EQ(grep(JSONObject{{"pattern", pattern}, {"i", true}, {"path", "f.txt"}}, at(dir.path())).content, expected)
        << pattern;
  }
  EXPECT_EQ(grep(JSONObject{{"pattern", "Mass"}, {"i", true}, {"path", "plain.txt"}}, at(dir.path())).content,
            (dir.path() / "plain.txt").string() + ":\n  2: mass");
}

// A tree of many files: some match, some are binary, hidden or too large.
void writeManyFiles(const test::TempDir& dir) {
  // The seed is fixed, and the sequence of `mt19937` is set by the standard. Taking remainders,
  // and not a library distribution, keeps the tree the same on each platform.
  std::mt19937 rng(11);
  const char* words[] = {"alpha", "find", "Find", "FIND me", "beta", "gamma", "x_find_y", "\xC3\xA9t\xC3\xA9", "\t"};
  for (int f = 0; f < 300; ++f) {
    std::string text;
    const int lineCount = static_cast<int>(rng() % 40);
    for (int l = 0; l < lineCount; ++l) {
      // Between none and four words go on a line. The 9 is the length of `words` and has to change
      // with it.
      for (unsigned w = rng() % 5; w > 0; --w) text += std::string(words[rng() % 9]) + " ";
      text += rng() % 5 == 0 ? "\r\n" : "\n";
    }
    // Nine files (0, 37, up to 296) end in a zero byte. At 39 lines or fewer the text stays far
    // below 8192 bytes, so the zero falls in the probed part and the file counts as binary.
    if (f % 37 == 0) text += std::string(1, '\0');
    // For example, 7 gives d0/e/f7.txt, 8 gives d1/f8.md, and multiples of 3 lie at the top.
    const std::string folder = f % 3 == 0 ? "" : "d" + std::to_string(f % 7) + "/" + (f % 2 ? "e/" : "");
    dir.write(folder + "f" + std::to_string(f) + (f % 4 ? ".txt" : ".md"), text);
  }
  dir.write(".hidden/find.txt", "find\n");
}

// Files searched side by side give the answer of one file after another: same entries, same order,
// same truncation, the same first failure.
TEST(GrepToolTest, PoolAnswersAsOneThreadDoes) {
  test::TempDir dir;
  writeManyFiles(dir);
  const JSONValue inputs[] = {
      JSONObject{{"pattern", "find"}},
      JSONObject{{"pattern", "find"}, {"head_limit", 0}},
      JSONObject{{"pattern", "FIND"}, {"i", true}, {"head_limit", 0}},
      JSONObject{{"pattern", "^\\w+ find\\b"}, {"head_limit", 7}},
      JSONObject{{"pattern", "gamma\\s+\\S+$"}, {"output_mode", "count"}, {"head_limit", 0}},
      JSONObject{{"pattern", "beta"}, {"output_mode", "files_with_matches"}, {"head_limit", 50}},
      JSONObject{{"pattern", "\xC3\xA9t\xC3\xA9"}, {"glob", "*.md"}, {"n", false}},
      JSONObject{{"pattern", "find"}, {"head_limit", 1}},
      JSONObject{{"pattern", "nowhere"}},
      // Limits before, at and past the ends of the pool's batches of files.
      JSONObject{{"pattern", "a"}, {"output_mode", "files_with_matches"}, {"head_limit", 15}},
      JSONObject{{"pattern", "a"}, {"output_mode", "files_with_matches"}, {"head_limit", 16}},
      JSONObject{{"pattern", "a"}, {"output_mode", "count"}, {"head_limit", 33}},
  };
  for (const JSONValue& input : inputs) {
    // The run with one worker is the reference: this test shows that the two agree, while the
    // tests with fixed answers show what is right.
    const ToolOutput one = GrepTool(GrepTool::defaultPatternTimeLimit, 1).run(input, at(dir.path()), {});
    const ToolOutput four = GrepTool(GrepTool::defaultPatternTimeLimit, 4).run(input, at(dir.path()), {});
    EXPECT_EQ(four.content, one.content) << input.jsonString();
    EXPECT_EQ(four.isError, one.isError) << input.jsonString();
  }

}

TEST(GrepToolTest, StopEndsAPooledSearch) {
  test::TempDir dir;
  // There are more files than workers, each with a runaway match, so the stop arrives while
  // matches are running and others still wait.
  for (int f = 0; f < 40; ++f) dir.write("slow" + std::to_string(f) + ".txt", std::string(40, 'a') + "!\n");
  std::stop_source source;
  // The thread uses `source` by reference. It is declared after it, so it is destroyed, and
  // thereby joined, first.
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    source.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  // With a limit of ten minutes for the pattern, the time limit can't be what ends the search
  // within the bound checked below.
  const ToolOutput out =
      GrepTool(std::chrono::minutes(10), 4).run(JSONObject{{"pattern", "(a+)+(?=c)"}}, at(dir.path()), source.get_token());
  EXPECT_TRUE(out.isError);
  EXPECT_EQ(out.content, "cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));  // not the runaway's ages
}

}  // namespace
}  // namespace quv
