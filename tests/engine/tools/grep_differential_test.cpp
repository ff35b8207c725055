// Grep against ICU alone: generated patterns over generated and real texts, in every output mode, with
// one worker and with a pool, give exactly the lines that ICU finds searching each line by itself. The
// sample's size is QUV_GREP_DIFFERENTIAL_PATTERNS (a larger run belongs to scripts/fuzz or the bench).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/regex.h>

#include "engine/base/regex.h"
#include "engine/tools/grep_tool.h"

#include "support/icu_pattern_sample.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

std::size_t sampleSize() {
  const char* text = std::getenv("QUV_GREP_DIFFERENTIAL_PATTERNS");
  return text ? static_cast<std::size_t>(std::strtoul(text, nullptr, 10)) : 150;
}

ToolContext at(const fs::path& folder) {
  ToolContext context;
  context.cwd = folder;
  return context;
}

// A tree of files in walk order: each file's label and path.
struct Tree {
  test::TempDir dir;
  std::vector<std::pair<std::string, std::string>> files;

  void add(const std::string& label, const std::string& text) { files.emplace_back(label, dir.write(label, text)); }
};

std::string readSource(const std::string& relative) {
  std::ifstream in(std::string(QUV_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Generated files (with CR LF ends in one), then real ones: sources, one with Korean texts.
void writeTexts(Tree& tree, test::IcuPatternSample& sample) {
  for (int f = 0; f < 6; ++f) {
    std::string text;
    for (int l = 0; l < 30; ++l) text += sample.line() + (f == 2 ? "\r\n" : "\n");
    if (f == 4) text += sample.line();  // no line feed at the end
    tree.add("f" + std::to_string(f) + ".txt", text);
  }
  tree.add("g.txt", "");
  // A file of ASCII lines only, which the automaton of ASCII lines searches.
  std::string ascii;
  for (int l = 0; l < 200 && ascii.size() < 3000; ++l) {
    const std::string line = sample.line();
    if (std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      ascii += line + "\n";
    }
  }
  tree.add("g_ascii.txt", ascii);
  // Lines longer than the searcher confirms whole: ICU searches them in windows up to the automaton's hits.
  std::string longLines;
  for (int l = 0; l < 3; ++l) {
    std::string line;
    while (line.size() < 6000) line += sample.line() + " ";
    longLines += line + "\n";
  }
  tree.add("h.txt", longLines);
  tree.add("src/grep_tool.cpp", readSource("src/engine/tools/grep_tool.cpp"));
  tree.add("src/sheet.cpp", readSource("src/app/sheets/mode_recommendation_sheet.cpp"));
}

// ICU alone on one line at a time, each line a text of its own; nothing once a line takes too long.
class LineByLine {
 public:
  LineByLine(const std::string& pattern, bool caseInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    pattern_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern),
                                              caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, where, status));
    if (U_SUCCESS(status)) matcher_.reset(pattern_->matcher(status));
    if (matcher_) matcher_->setTimeLimit(2000, status);  // in ICU's steps of some milliseconds
    if (U_FAILURE(status)) matcher_.reset();
  }
  bool usable() const { return matcher_ != nullptr; }
  std::optional<bool> matches(const std::string& line) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(line);
    matcher_->reset(text);
    const bool found = matcher_->find(status);
    if (U_FAILURE(status)) return std::nullopt;
    return found;
  }

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
  std::unique_ptr<icu::RegexMatcher> matcher_;
};

// The answer of ICU alone, as Grep words it; nothing when ICU runs out of time on some line.
std::optional<std::string> icuAnswer(const Tree& tree, const std::string& pattern, bool caseInsensitive,
                                     const std::string& mode) {
  LineByLine regex(pattern, caseInsensitive);
  if (!regex.usable()) return std::nullopt;
  std::vector<std::string> entries;
  for (const auto& [label, path] : tree.files) {
    const auto lines = GrepTool::lines(path);
    if (!lines) continue;
    std::string shown;
    std::size_t count = 0;
    for (std::size_t i = 0; i < lines->size(); ++i) {
      const std::optional<bool> found = regex.matches((*lines)[i]);
      if (!found) return std::nullopt;
      if (!*found) continue;
      ++count;
      shown += "\n  " + std::to_string(i + 1) + ": " + (*lines)[i];
    }
    if (count == 0) continue;
    entries.push_back(mode == "content" ? label + ":" + shown
                      : mode == "count" ? label + ":" + std::to_string(count)
                                        : label);
  }
  if (entries.empty()) return "(no matches)";
  std::string out;
  for (const std::string& entry : entries) out += (out.empty() ? "" : mode == "content" ? "\n\n" : "\n") + entry;
  return out;
}

// The first line where two answers differ, for a short failure message.
std::string firstDifference(const std::string& ours, const std::string& expected) {
  std::size_t at = 0;
  while (at < ours.size() && at < expected.size() && ours[at] == expected[at]) ++at;
  const std::size_t start = expected.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = start == std::string::npos ? 0 : start;
  return "Grep: " + ours.substr(from, 120) + "\nICU:  " + expected.substr(from, 120);
}

// Compares Grep with ICU alone for one pattern in every mode; false when ICU alone cannot answer.
bool compare(const Tree& tree, const std::string& pattern, bool caseInsensitive) {
  bool answered = false;
  for (const char* mode : {"content", "count", "files_with_matches"}) {
    const std::optional<std::string> expected = icuAnswer(tree, pattern, caseInsensitive, mode);
    if (!expected) return answered;
    answered = true;
    for (unsigned workers : {1u, 4u}) {
      GrepTool grep(std::chrono::seconds(60), workers);
      // One worker with every automaton built before the search, the pool as it comes.
      grep.buildAutomataFirst(workers == 1);
      const JSONValue input =
          JSONObject{{"pattern", pattern}, {"i", caseInsensitive}, {"output_mode", mode}, {"head_limit", 0}};
      const ToolOutput out = grep.run(input, at(tree.dir.path()), {});
      EXPECT_FALSE(out.isError) << pattern;
      EXPECT_TRUE(out.content == *expected) << "pattern " << pattern << (caseInsensitive ? " (i)" : "") << ", " << mode
                                        << ", " << workers << " workers\n"
                                        << firstDifference(out.content, *expected);
      if (out.content != *expected) return true;
    }
  }
  return answered;
}

// Case-insensitive patterns whose literal runs fold differently from their repeats: ICU matches "ß" with
// "ss" but not with "s{2,}", the ligature "ﬁ" with "fi" but not with "f+i".
TEST(GrepDifferentialTest, FoldsAndRepeatsAsICUReadsThem) {
  Tree tree;
  tree.add("a.txt",
           "stra\xC3\x9F" "e\nSTRASSE\n\xEF\xAC\x81le\nfile\n\xEF\xAC\x85op\nstop\n\xE1\xBA\x9E\nss\n"
           "\xEF\xAC\x83" "ce\noffice\nKELVIN \xE2\x84\xAA\n");
  for (const char* pattern : {"s{2,}", "s+s", "f+i", "s+t", "ss", "fi", "st", "\xC3\x9F", "ffi", "f{2}i", "k",
                              "[s]{2}", "(?-i)ss", "s(?i)s", "(?i:s)s", "\xEF\xAC\x81", "s\\x{73}"}) {
    EXPECT_TRUE(compare(tree, pattern, true)) << pattern;
    EXPECT_TRUE(compare(tree, pattern, false)) << pattern;
  }
}

// Back references to a group that begins with a character of a class, whose automaton has a branch for each
// ASCII character it may begin with: lines of ASCII only, and the same lines with one character beyond it.
TEST(GrepDifferentialTest, BackReferencesToAGroupBeginningWithAClass) {
  Tree tree;
  const std::string lines =
      "aaa\nabc abc\nabc abd\nint int;\nin int\nfoo_foo\nfoo_bar\nx_y\nxay_a z_a\nxaya za\nab1ba\n"
      "0xfff\n__ __\nA a\nBb bB\nq-q\nq1-q1\nq1-q2\nba\nxab ab\n";
  tree.add("ascii.txt", lines);
  tree.add("wide.txt", lines + "\xC3\xA9\xC3\xA9\xC3\xA9\n\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9\n"
                                "\xC3\xA9t\xC3\xA9-\xC3\xA9t\xC3\xA9\nt\xC3\xA9-t\xC3\xA9\nt\xC3\xA9-te\n");
  // Lines longer than a window, with a match only near their end.
  std::string longLines;
  for (const char* last : {"xq q", "q_q ab1ba", "b"}) {
    for (int i = 0; i < 700; ++i) longLines += "abc abd_";
    longLines += std::string(last) + "\n";
  }
  tree.add("xlong.txt", longLines);
  for (const char* pattern : {"(\\w)\\1\\1", "\\b(\\w+)\\s+\\1\\b", "([a-z]+)_\\1", "(\\w)(\\w)\\d?\\2\\1",
                              "x([a-c])y\\1(?:z\\1)*", "([a-z]\\d*)-\\1", "(\\w)*\\1", "(?:(\\w)|b)\\1",
                              "(a)*\\1", "(?:(a)|b)\\1", "^(\\w+) \\1", "\\B(\\w)\\1", "(\\w+)(?<=a) \\1",
                              "x(\\w+) \\1", "([a-z\\x{E9}]+)-\\1"}) {
    EXPECT_TRUE(compare(tree, pattern, false)) << pattern;
  }
  EXPECT_TRUE(compare(tree, "(?i)([a-z])\\1", false));
}

TEST(GrepDifferentialTest, GeneratedPatternsFindTheLinesOfICUAlone) {
  Tree tree;
  test::IcuPatternSample sample(203);
  writeTexts(tree, sample);
  std::size_t compared = 0;
  const char* only = std::getenv("QUV_GREP_DIFFERENTIAL_PATTERN");  // one pattern, to look into a failure
  for (std::size_t n = 0; n < sampleSize(); ++n) {
    const std::string pattern = only ? std::string(only) : sample.pattern(1 + static_cast<int>(n % 5));
    if (!Regex::compile(pattern)) continue;
    if (compare(tree, pattern, n % 3 == 0)) ++compared;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(compared, sampleSize() / 2);
}

// The output of a command, or nothing when it cannot run.
std::optional<std::string> commandOutput(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  return ::pclose(pipe) == -1 ? std::nullopt : std::optional(out);
}

// One line of 200,000 word characters among ordinary files: ICU alone would try every start of it, each
// running to its end, and run out of time; the automaton answers at once, so no file is left out and the
// counts are ripgrep's.
TEST(GrepDifferentialTest, OneLongLineAmongOrdinaryFiles) {
  Tree tree;
  tree.add("a.h", readSource("src/engine/tools/grep_tool.h"));
  tree.add("b.txt", "INT_MAX\nfoo bar\nx_max y\nnothing\nUINT_MAX_VALUE\n");
  tree.add("c.cpp", readSource("src/engine/tools/grep_tool.cpp"));
  std::string word;
  while (word.size() < 200000) word += "abcdefghij";
  tree.add("sub/long.txt", "first line, foo\n" + word + "\nlast INT_MAX\n");
  if (!commandOutput("command -v rg >/dev/null 2>&1 && echo yes").value_or("").starts_with("yes")) {
    GTEST_SKIP() << "ripgrep (rg) is not installed";
  }
  for (const char* pattern : {"\\w+_MAX|foo", "(?i)\\w+_max\\b"}) {
    GrepTool grep(GrepTool::defaultPatternTimeLimit, 1);
    const ToolOutput out =
        grep.run(JSONObject{{"pattern", pattern}, {"output_mode", "count"}, {"head_limit", 0}}, at(tree.dir.path()), {});
    const std::string command = "cd '" + tree.dir.path().string() + "' && rg -c --sort path -e '" + pattern + "' .";
    const std::string counted = commandOutput(command).value_or("");
    std::string expected;
    for (std::string line; const char c : counted) {
      if (c != '\n') {
        line += c;
        continue;
      }
      expected += (expected.empty() ? "" : "\n") + line.substr(line.starts_with("./") ? 2 : 0);
      line.clear();
    }
    // ripgrep sorts by path; Grep lists a folder's files before its subfolders, as here.
    EXPECT_EQ(out.content, expected) << pattern;
  }
}

}  // namespace
}  // namespace quv
