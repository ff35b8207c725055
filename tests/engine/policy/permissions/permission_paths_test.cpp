/*
 * Tests the path rules beneath the permission gate, from pure text handling to decisions that
 * follow links on disk. The first tests need no files: they clean and resolve paths and recognise
 * protected names by shape. The fixture then builds a project with links inward, outward, dangling
 * and looping, and a `PathScope` made from its folders answers the remaining questions. A common
 * thread is that a path which cannot be resolved gets the cautious answer. One test sets a shared
 * hooks finder and has to clear it again.
 */
#include "engine/policy/permissions/permission_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using namespace permission_paths;

// Works on the text without looking at the disk. For `a//b/./c/..` the empty part and the dot
// vanish, `..` removes `c`, and a leading slash is added, giving `/a/b`. A `..` at the root has
// nothing to remove and is dropped.
TEST(PermissionPaths, CleanIsLexical) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "/"}, {"a//b/./c/..", "/a/b"}, {"/../..", "/"}, {"a/./b", "/a/b"}, {"/a/../../b", "/b"}, {"/w/", "/w"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(clean(in), out) << in;
}

TEST(PermissionPaths, ResolveAgainstTheSession) {
  // The three texts are the working folder, the home folder and the temporary folder, here empty.
  // The case `~x` counts on there being no account named x, so the text stays a plain name.
  const PathScope scope{"/w", "/h", ""};
  const std::pair<const char*, const char*> cases[] = {
      {"~", "/h"}, {"~/x", "/h/x"}, {"x/../y", "/w/y"}, {"~x", "/w/~x"}, {"/a/./b", "/a/b"}, {"", "/w"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(scope.resolve(in), out) << in;
}

TEST(PermissionPaths, NamesAndShapes) {
  // Names are compared without regard to letter case, and a trailing dot, a backslash or a
  // `:stream` suffix does not hide them, because some file systems open the same file under such
  // spellings.
  for (const char* path : {"/w/.quv/config.json", "/w/.QUV/Settings.json.", "/w/.quv/agents/x.md",
                           "/w/.quv\\trusted_folders.json", "/w/.quv/config.local.json:stream",
                           "/h/.local/share/quv-mac/trusted_folders.json", "/h/.local/share/quv-mac/settings.json"}) {
    EXPECT_TRUE(protectedShape(path)) << path;
  }
  // The folder above matters as much as the name: `settings.json` alone is not protected, and
  // neither is the `agents` folder itself, unlike a file in it.
  for (const char* path : {"/w/.quv/agents", "/w/.quv/workflow.json", "/w/config.json", "settings.json",
                           "/h/quv-mac/claude-wrapper.json"}) {
    EXPECT_FALSE(protectedShape(path)) << path;
  }
  // `GIT~1` is the form of a Windows short name for `.git`. The counterexamples below show that a
  // similar beginning such as `.github` is not enough.
  for (const char* path : {"a/.git/hooks/pre-commit", "a/.GIT/config", "GIT~1/config", "x/.git./config",
                           "x\\.git\\config", "x/.git:y/config"}) {
    EXPECT_TRUE(isGitPath(path)) << path;
  }
  for (const char* path : {"a/.github/x", "git/config", "a/git~x/c", "a/.gitignore"}) EXPECT_FALSE(isGitPath(path)) << path;
  EXPECT_EQ(normPart("settings.json. "), "settings.json");
  EXPECT_EQ(normPart("settings.json:x"), "settings.json");
  // Text from a colon on is cut, except when the colon comes first, since nothing would be left of
  // the name.
  EXPECT_EQ(normPart(":x"), ":x");
  EXPECT_TRUE(isLefthookConfig("lefthook-local.yml"));
  EXPECT_TRUE(isLefthookConfig(".lefthook.toml"));
  EXPECT_FALSE(isLefthookConfig("lefthook.txt"));
}

// A project folder with links in it: into a secret folder, out of the project, dangling.
class PathFixture : public ::testing::Test {
 protected:
  // `toSecret` dangles like `dangling`, but points into the secret folder, so a write through it
  // would create a file there. `loop` has itself as its target and cannot be resolved at all.
  void SetUp() override {
    root = fs::canonical(tmp.path());
    work = root / "w";
    home = root / "h";
    outside = root / "outside";
    for (const auto& dir : {work / "src", work / "secret", work / "public", home, outside}) fs::create_directories(dir);
    tmp.write("w/src/a.c", "x");
    tmp.write("w/secret/key", "x");
    tmp.write("outside/file", "x");
    fs::create_symlink(outside / "file", work / "src" / "link");
    fs::create_symlink(work / "secret" / "key", work / "public" / "link");
    fs::create_symlink(work / "secret", work / "public" / "dirlink");
    fs::create_symlink(root / "nowhere", work / "dangling");
    fs::create_symlink(outside, work / "docs");
    fs::create_symlink(work / "secret" / "new", work / "public" / "toSecret");
    fs::create_symlink("loop", work / "loop");
    // Kept as members so the texts outlive the scopes a test makes from them.
    workText = work.string();
    homeText = home.string();
  }
  PathScope scope() const { return PathScope{workText, homeText, ""}; }

  test::TempDir tmp;
  fs::path root, work, home, outside;
  std::string workText, homeText;
};

TEST_F(PathFixture, ResolvesLinksAsFarAsThePathExists) {
  EXPECT_EQ(resolveExisting((work / "src/link").string()), (outside / "file").string());
  // `docs` exists and is replaced by its target; the missing `new/x` is then appended as written.
  EXPECT_EQ(resolveExisting((work / "docs/new/x").string()), (outside / "new/x").string());
  EXPECT_EQ(resolveExisting((work / "missing/a/../b").string()), (work / "missing/b").string());
  // No result instead of the link's own path: a caller must not take an unresolvable path for one
  // inside the project.
  EXPECT_FALSE(resolveExisting((work / "dangling").string()));
  EXPECT_FALSE(resolveExisting((work / "dangling/x").string()));
  EXPECT_FALSE(realPath((work / "dangling").string()));
  EXPECT_EQ(realPath((work / "docs/new").string()), (outside / "new").string());
  // For a pattern, the folder before the wildcard is resolved and the wildcard part is kept. A
  // pattern without a folder has nothing to resolve.
  EXPECT_EQ(resolveBase((work / "docs/*.txt").string()), (outside / "*.txt").string());
  EXPECT_EQ(resolveBase("*.txt"), "*.txt");
}

TEST_F(PathFixture, PathRulesFollowLinksToTheSafeSide) {
  const PathScope s = scope();
  struct Case {
    const char* spec;
    const char* path;
    bool allow;
    bool matches;
  };
  const Case cases[] = {
      {"src", "src/a/b", true, true},
      {"src", "src", true, true},
      {"src", "srcx", true, false},
      {"src/**", "src/a.c", true, true},
      // The link leads out of src: a permitting rule does not cover it, a refusing one on its target does.
      {"src/**", "src/link", true, false},
      {"secret/**", "public/link", false, true},
      {"secret/**", "public/dirlink/new", false, true},
      {"secret", "public/link", false, true},
      // A path that cannot be resolved: never permitted, always refused.
      {"**", "dangling", true, false},
      {"dangling", "dangling", true, false},
      // A dangling link refused by where it points (a write would create the file there); a loop always.
      {"secret/**", "dangling", false, false},
      {"secret/**", "public/toSecret", false, true},
      {"secret/**", "loop/x", false, true},
      {"secret/**", "public/toSecret", true, false},
      {"~/x", "~/x/y", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.spec) + " ~ " + c.path + (c.allow ? " (allow)" : " (refuse)"));
    EXPECT_EQ(s.pathMatches(c.spec, c.path, c.allow), c.matches);
  }
  // A leading `//` marks a path from the file system's root. Plain `etc` is taken relative to the
  // working folder, so it does not reach `/etc/hosts`.
  EXPECT_TRUE(s.pathMatches("//etc/hosts", "/etc/hosts", false));
  EXPECT_TRUE(s.pathMatches("/etc", "/etc/hosts", false));
  EXPECT_FALSE(s.pathMatches("etc", "/etc/hosts", false));
}

TEST_F(PathFixture, InsideTests) {
  const PathScope s = scope();
  EXPECT_TRUE(s.isInsideWorkingDir("docs/x"));  // by text alone
  EXPECT_FALSE(s.insideWorkingDirResolved("docs/x"));
  // Its text lies inside, but a link without a target offers no proof of where a write would land.
  EXPECT_FALSE(s.insideWorkingDirResolved("dangling"));
  EXPECT_FALSE(s.insideWorkingDirResolved((outside / "file").string()));
  // The file need not exist: its folder resolves inside, and that is enough.
  EXPECT_TRUE(s.insideWorkingDirResolved("src/new.c"));
  EXPECT_TRUE(s.insideWorkingDirResolved("public/link"));  // the link stays inside
  EXPECT_TRUE(s.insideWorkingDirStrict("src"));
  EXPECT_FALSE(s.insideWorkingDirStrict("docs"));
  // Refused although `resolve` turns an empty text into the working folder.
  EXPECT_FALSE(s.insideWorkingDirStrict(""));
  EXPECT_TRUE(underSameDir(workText, (work / "src").string()));
  // The order of arguments matters: the folder comes first and the path to test second.
  EXPECT_FALSE(underSameDir((work / "src").string(), workText));

  const std::string tempText = outside.string();
  // The outside folder doubles as the temporary one, so `docs/x` is found in it through the link
  // even though its text lies in the project.
  const PathScope withTemp{workText, homeText, tempText};
  EXPECT_TRUE(withTemp.insideTempDir((outside / "x").string()));
  EXPECT_TRUE(withTemp.insideTempDir("docs/x"));
  EXPECT_FALSE(withTemp.insideTempDir("src/x"));
  EXPECT_FALSE(scope().insideTempDir((outside / "x").string()));
}

TEST_F(PathFixture, GitRoot) {
  // An empty text means that no repository was found. This is kept apart from `?`, which below
  // marks a path whose repository cannot be determined.
  EXPECT_EQ(gitRoot((work / "src").string()), "");
  fs::create_directories(work / ".git");
  // `src/new` does not exist, yet the search still climbs from there to the folder that holds
  // `.git`.
  EXPECT_EQ(gitRoot((work / "src/new").string()), workText);
  EXPECT_EQ(gitRoot((work / "dangling").string()), "?");
}

TEST_F(PathFixture, PlantPaths) {
  const PathScope s = scope();
  // None of the ordinary names here need to exist, since creating such a file is what matters. The
  // empty path and `.` count as well, as do paths through the dangling link.
  for (const char* path : {"node_modules/x/index.js", ".vscode/settings.json", "Makefile.gradle.kts", "sub/package.json",
                           "lefthook-local.yml", "docs2/QUV.md", "NODE_MODULES/x", "a/PROGRA~1/x", "", ".",
                           "dangling", "dangling/x", ".git/config", ".quv/config.json"}) {
    EXPECT_TRUE(s.plantPath(path)) << path;
  }
  // `docs/package.json` has a telling name but leads out of the project through the link, so it is
  // treated like `/etc/package.json`.
  for (const char* path : {"src/main.c", "README.md", "docs/package.json", "/etc/package.json"}) {
    EXPECT_FALSE(s.plantPath(path)) << path;
  }
  // A second hard link makes any file a plant path.
  fs::create_hard_link(work / "src/a.c", work / "src/b.c");
  EXPECT_TRUE(s.plantPath("src/a.c"));
}

TEST_F(PathFixture, HooksFolderFromTheFinder) {
  const PathScope s = scope();
  fs::create_directories(work / ".githooks-custom");
  fs::create_symlink(work / ".githooks-custom", work / "hooks-link");
  // Checked before a finder is set, to show that the folder's name alone does not make it a plant
  // path.
  EXPECT_FALSE(s.plantPath(".githooks-custom/pre-push"));
  std::string asked;
  // The finder is shared by the whole process, and this one writes to a local variable by
  // reference, so it must be removed before the test returns.
  HooksPathFinder::shared().set([&](const std::string& repository) -> std::optional<std::string> {
    asked = repository;
    return repository + "/.githooks-custom";
  });
  EXPECT_TRUE(s.plantPath(".githooks-custom/pre-push"));
  // This test creates no `.git`, and the finder is still asked about the working folder.
  EXPECT_EQ(asked, workText);
  // A configured folder reached through a link still counts.
  HooksPathFinder::shared().set([&](const std::string& repository) -> std::optional<std::string> {
    return repository + "/hooks-link";
  });
  EXPECT_TRUE(s.plantPath(".githooks-custom/pre-push"));
  // The checks above use EXPECT, so a failure among them does not skip this reset. Left in place,
  // the finder would also change the answers of later tests.
  HooksPathFinder::shared().set(nullptr);
  EXPECT_FALSE(s.plantPath(".githooks-custom/pre-push"));
}

TEST_F(PathFixture, WritesThroughDanglingLinksAreProtected) {
  const PathScope s = scope();
  const JSONValue input(JSONObject{{"file_path", JSONValue("dangling")}});
  // The target of the link is unknown, so the write counts as one to a settings file until shown
  // otherwise.
  EXPECT_TRUE(s.isConfigWrite("Write", input));
  EXPECT_TRUE(s.isConfigWrite("Edit", input));
  // NotebookEdit is outside the settings check but inside the git check on the next line, so the
  // two cover different sets of tools.
  EXPECT_FALSE(s.isConfigWrite("NotebookEdit", input));
  EXPECT_TRUE(s.isGitWrite("NotebookEdit", input));
  EXPECT_TRUE(s.plantPath("dangling"));
  const JSONValue plain(JSONObject{{"file_path", JSONValue("src/a.c")}});
  EXPECT_FALSE(s.isConfigWrite("Write", plain));
  EXPECT_FALSE(s.isGitWrite("Write", plain));
  // The path is the same as in the last check; Read does not write, so the tool decides.
  EXPECT_FALSE(s.isGitWrite("Read", JSONValue(JSONObject{{"file_path", JSONValue(".git/config")}})));
  EXPECT_TRUE(s.isGitWrite("Edit", JSONValue(JSONObject{{"file_path", JSONValue(".git/config")}})));
}

}  // namespace
}  // namespace quv
