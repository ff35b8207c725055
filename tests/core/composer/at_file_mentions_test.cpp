#include "core/composer/at_file_mentions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/composer/git_fixture.h"
#include "support/scoped_env.h"

namespace quv::at_files {
namespace {

using Strings = std::vector<std::string>;
using test::GitFolder;

GitSetup noGit(const GitFolder& folder) {
  GitSetup setup = folder.setup();
  setup.program = (folder.dir.path() / "no-such-git").string();
  return setup;
}

TEST(AtFilesMentions, FindingMentions) {
  EXPECT_EQ(mentions("read @a.c, then @b/c.md and @a.c again; also @./a.c"), (Strings{"a.c,", "b/c.md", "a.c", "./a.c"}));
  EXPECT_EQ(mentions("@my\\ notes.txt please"), Strings{"my notes.txt"});
  EXPECT_EQ(mentions("mail me@example.com or @\tx"), Strings{});
  EXPECT_EQ(mentions("줄\n@첫째 @둘째를"), (Strings{"첫째", "둘째를"}));
  EXPECT_EQ(mentions("\u3000@wide"), Strings{"wide"});  // an ideographic space is white space
}

TEST(AtFilesMentions, ResolvingInsideTheFolder) {
  GitFolder folder;
  folder.write("a.c");
  folder.write("src/b.c");
  folder.dir.write("outside.txt", "x");
  const auto work = folder.work();
  std::filesystem::create_symlink(folder.dir.path() / "outside.txt", work / "out-link");
  std::filesystem::create_symlink(work / "src", work / "src-link");
  const std::string root = folder.workText();
  const std::string real = std::filesystem::canonical(work).string();
  struct Case {
    std::string path;
    Resolved resolved;
  };
  const std::vector<Case> cases = {
      {"a.c", {Resolved::Kind::found, real + "/a.c", false}},
      {"src", {Resolved::Kind::found, real + "/src", true}},
      {"src-link/b.c", {Resolved::Kind::found, real + "/src/b.c", false}},
      {".", {Resolved::Kind::found, real, true}},
      {root + "/a.c", {Resolved::Kind::found, real + "/a.c", false}},
      {"../outside.txt", {Resolved::Kind::outside, "", false}},
      {"out-link", {Resolved::Kind::outside, "", false}},
      {(folder.dir.path() / "outside.txt").string(), {Resolved::Kind::outside, "", false}},
      {"../missing.txt", {Resolved::Kind::missing, "", false}},
      {"~/a.c", {Resolved::Kind::missing, "", false}},  // "~" is not expanded
      {"nothing", {Resolved::Kind::missing, "", false}},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve(root, c.path), c.resolved) << c.path;
  // A sibling folder whose name begins with the root's name is outside.
  std::filesystem::create_directories(folder.dir.path() / "workshop");
  folder.dir.write("workshop/x", "x");
  EXPECT_EQ(resolve(root, "../workshop/x").kind, Resolved::Kind::outside);
}

TEST(AtFilesMentions, LocatingWithPunctuationAndParticles) {
  GitFolder folder;
  folder.write("README.md");
  folder.write("src/a.c");
  folder.write("name,");
  folder.write("notes/한");
  folder.write("my notes.txt");
  folder.dir.write("outside.md", "x");
  const std::string root = folder.workText();
  const std::string real = std::filesystem::canonical(folder.work()).string();
  const ReadDenied nothing = [](const std::string&) { return false; };
  struct Case {
    std::string mention;
    std::string name;  // empty: not located
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"src/a.c,", "src/a.c", ""},
      {"README.md를", "README.md", ""},
      {"README.md에서", "README.md", ""},
      {"notes/한", "notes/한", ""},
      {"name,", "name,", ""},  // found as typed before anything is stripped
      {"my notes.txt", "my notes.txt", ""},
      {"missing.c", "", "not found"},
      {"missing.c)", "", "not found"},
      {"../outside.md", "", "outside the workspace"},
      {"../outside.md).", "", "outside the workspace"},  // an outside stripped text is final
      {"../missing.md", "", "not found"},
      {"...", "", "not found"},  // everything is punctuation: the typed text is tried for particles
      {"가", "", "not found"},   // one scalar has no particle
  };
  for (const Case& c : cases) {
    const Located got = locate(root, c.mention, nothing);
    EXPECT_EQ(got.reason, c.reason) << c.mention;
    if (c.name.empty()) {
      EXPECT_FALSE(got.location) << c.mention;
      continue;
    }
    EXPECT_TRUE(got.location) << c.mention;
    if (got.location) {
      EXPECT_EQ(got.location->mentioned, c.name);
      EXPECT_EQ(got.location->real, real + "/" + c.name);
      EXPECT_EQ(got.location->rel, c.name);
    }
  }
  const Located self = locate(root, ".", nothing);
  ASSERT_TRUE(self.location);
  EXPECT_EQ(self.location->rel, ".");
  EXPECT_TRUE(self.location->dir);
}

TEST(AtFilesMentions, TheDenyTestSeesEitherForm) {
  GitFolder folder;
  folder.write("secret/key.pem");
  std::filesystem::create_directory_symlink(folder.work() / "secret", folder.work() / "alias");
  const std::string root = folder.workText();
  const std::string real = std::filesystem::canonical(folder.work()).string();
  // A rule written against the real path, and one written against the path as mentioned (through the link
  // and with "..": the standardised absolute form).
  const std::set<std::string> realRule = {real + "/secret/key.pem"};
  const std::set<std::string> mentionRule = {root + "/alias/key.pem"};
  for (const auto* rule : {&realRule, &mentionRule}) {
    const ReadDenied denied = [rule](const std::string& path) { return rule->contains(path); };
    EXPECT_EQ(locate(root, "alias/../alias/key.pem", denied).reason, "denied by a Read rule");
  }
  const ReadDenied other = [](const std::string& path) { return path.ends_with("/other"); };
  EXPECT_EQ(locate(root, "alias/key.pem", other).reason, "");
}

TEST(AtFilesMentions, IgnoreTestWithAndWithoutGit) {
  GitFolder folder;
  folder.write(".gitignore", "build/\n*.log\n");
  folder.write("node_modules/pkg/index.js");
  folder.write("build/out.o");
  folder.write("app.log");
  folder.write("src/a.c");
  const Strings paths = {"node_modules/pkg/index.js", "build", "build/out.o", "app.log", "src/a.c", "node_modules"};
  // Without git: the top-level rules and the skipped folder names.
  EXPECT_EQ(ignoredAll(folder.workText(), paths, {false, true, false, false, false, true}, noGit(folder)),
            (std::vector<bool>{true, true, true, true, false, true}));
  // A file named like a skipped folder is not a folder.
  EXPECT_EQ(ignoredAll(folder.workText(), {"node_modules"}, {false}, noGit(folder)), std::vector<bool>{false});
  // Outside a work tree git exits 128 and the same rules apply.
  EXPECT_EQ(ignoredAll(folder.workText(), {"app.log", "src/a.c"}, {false, false}, folder.setup()),
            (std::vector<bool>{true, false}));

  folder.git("init -q");
  folder.git("add -f app.log src/a.c");
  // In a work tree git decides: node_modules is not ignored by git here; a tracked file matched by a rule is
  // not reported (check-ignore exits 0 for the others).
  EXPECT_EQ(ignoredAll(folder.workText(), {"node_modules/pkg/index.js", "build/out.o", "app.log", "x.log"},
                       {false, false, false, false}, folder.setup()),
            (std::vector<bool>{false, true, false, true}));
  // Nothing ignored: check-ignore exits 1, which is an answer too.
  EXPECT_EQ(ignoredAll(folder.workText(), {"src/a.c", "node_modules"}, {false, true}, folder.setup()),
            (std::vector<bool>{false, false}));

  GitSetup failing = folder.setup();
  failing.program = folder.fakeGit("exit-2", "exit 2");
  EXPECT_EQ(ignoredAll(folder.workText(), {"node_modules", "src/a.c"}, {true, false}, failing),
            (std::vector<bool>{true, false}));
  GitSetup hanging = folder.setup();
  hanging.program = folder.fakeGit("hang", "exec sleep 60");
  hanging.ignoreTimeout = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ignoredAll(folder.workText(), {"app.log"}, {false}, hanging), std::vector<bool>{true});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(AtFilesMentions, LocateAllMarksIgnoredButNeverTheFolderItself) {
  GitFolder folder;
  folder.write(".gitignore", "*.log\n");
  folder.write("app.log");
  folder.write("node_modules/x.js");
  folder.write("a.c");
  const ReadDenied nothing = [](const std::string&) { return false; };
  const std::vector<Located> got =
      locateAll(folder.workText(), {"app.log", ".", "node_modules/x.js", "a.c", "gone"}, nothing, noGit(folder));
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].reason, "ignored");
  EXPECT_TRUE(got[0].location);  // an ignored mention keeps its location
  EXPECT_EQ(got[1].reason, "");
  EXPECT_EQ(got[2].reason, "ignored");
  EXPECT_EQ(got[3].reason, "");
  EXPECT_EQ(got[4].reason, "not found");
}

TEST(AtFilesMentions, Hangul) {
  for (char32_t c : {U'가', U'힣', U'ㄱ', U'ᄀ', U'ﾡ', U'ꥠ'}) EXPECT_TRUE(isHangul(c)) << static_cast<int>(c);
  for (char32_t c : {U'a', U'日', U'\u3130', U'\uD7A4', U'\uFFC0'}) EXPECT_FALSE(isHangul(c)) << static_cast<int>(c);
}

TEST(AtFilesMentions, ImageMentions) {
  GitFolder folder;
  folder.write("사진.png");
  folder.write("shot.png이");  // a file whose name ends in a Hangul scalar
  const std::optional<std::string> root = folder.workText();
  struct Case {
    std::string text;
    std::optional<std::string> root;
    std::vector<ImageMention> found;
  };
  const std::vector<Case> cases = {
      {"@shot.png를 봐", std::nullopt, {{{0, 9}, "shot.png"}}},
      {"see @shot.png.", std::nullopt, {{{4, 9}, "shot.png"}}},
      {"@notes.txt", std::nullopt, {}},
      {"🙂 @사진.png이 좋아", std::nullopt, {{{3, 7}, "사진.png"}}},
      {"@~/a.jpg and @/tmp/b.GIF)", std::nullopt, {{{0, 8}, "~/a.jpg"}, {{13, 11}, "/tmp/b.GIF"}}},
      {"x@a.png", std::nullopt, {}},
      // The shortest existing file wins with a root; without one, the longest that looks like an image.
      {"@사진.png이다", root, {{{0, 7}, "사진.png"}}},
      // No file for the shorter text: the longest text that looks like an image still wins.
      {"@shot.png이", root, {{{0, 9}, "shot.png"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(imageMentions(c.text, c.root), c.found) << c.text;
  EXPECT_EQ(imageParticle("사진.png이다", std::nullopt), "사진.png");
  EXPECT_EQ(imageParticle("가", std::nullopt), "가");
  EXPECT_EQ(imageParticle("a.png", root), "a.png");

  test::ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(imageURL("~/a.png", "/work"), "/home/someone/a.png");
  EXPECT_EQ(imageURL("/tmp/a.png", "/work"), "/tmp/a.png");
  EXPECT_EQ(imageURL("pics/a.png", "/work"), "/work/pics/a.png");
}

}  // namespace
}  // namespace quv::at_files
