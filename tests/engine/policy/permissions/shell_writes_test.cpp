// A shell command that writes a protected path (permission and settings files, git folders, files other
// tools run) through a redirection, an option or an operand is asked about as a protected write, whatever
// allow rule or session grant covers it; the commands the gate lets run also run in bash inside
// bubblewrap, and leave every protected file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/policy/permissions/bash_writes.h"
#include "engine/policy/permissions/permission_gate.h"
#include "support/bwrap_bash.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using Kind = PermissionDecision::Kind;
using Source = PermissionDecision::Source;

const PermissionDecision kGit{Kind::ask, "writes into .git, where git runs hooks and configured commands; always asks",
                              Source::protectedPath};
const PermissionDecision kSettings{Kind::ask, "writes a settings file that controls permissions; always asks",
                                   Source::protectedPath};
const PermissionDecision kPlant{Kind::ask,
                                "writes a file other tools run code from (hooks, editor or agent settings, build "
                                "scripts); always asks",
                                Source::plant};

struct Case {
  std::string command;
  std::optional<PermissionDecision> asked;  // nothing: the allow rule or grant lets it run
};

class ShellWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::canonical(tmp.path());
    work = root / "work";
    fs::create_directories(work / "src");
    fs::create_directories(work / ".quv");
    fs::create_directories(work / ".vscode");
    fs::create_directories(root / "home");
    tmp.write("work/.quv/settings.json", "{}");
    tmp.write("work/package.json", "{}");
    tmp.write("work/.vscode/settings.json", "{}");
    tmp.write("work/src/a.c", "a\n");
    tmp.write("work/x", "x\n");
    if (test::bwrapWorks()) {
      options.scratch = root;
      options.cwd = work;
      options.env = {"PATH=/usr/bin:/bin", "HOME=" + (root / "home").string()};
      ASSERT_EQ(test::bwrapBash("git init -q . && git config user.name t && git config user.email t@example.com && "
                                "git add -A && git commit -qm one",
                                options)
                    .status,
                0);
    } else {
      fs::create_directories(work / ".git/hooks");
      tmp.write("work/.git/config", "");
    }
  }

  PermissionGate gate(PermissionMode mode) const {
    PermissionRules rules;
    rules.allow = {"Bash(git log:*)", "Bash(sed:*)",  "Bash(cp:*)",      "Bash(tee:*)", "Bash(dd:*)",
                   "Bash(find:*)",    "Bash(curl:*)", "Bash(echo:*)",    "Bash(sort:*)", "Bash(install:*)",
                   "Bash(ln:*)",      "Bash(mv:*)"};
    auto made = PermissionGate::make(mode, rules, {"Bash(gcc:*)"}, work.string(), (root / "home").string());
    EXPECT_TRUE(made.has_value());
    return *made;
  }

  test::TempDir tmp;
  fs::path root, work;
  test::BwrapOptions options;
};

const std::vector<Case> kCases = {
    {"git log --output=.git/config", kGit},
    {"git log --output .git/config", kGit},
    {"git log -p --output=./.git/hooks/pre-commit", kGit},
    {"sed -i s/a/b/ .git/config", kGit},
    {"sed -i.bak -e s/a/b/ .quv/settings.json", kSettings},
    {"sed --in-place s/a/b/ src/a.c package.json", kPlant},
    {"cp x .git/hooks/pre-commit", kGit},
    {"cp -t .git/hooks x", kGit},
    {"cp --target-directory=.git/hooks x", kGit},
    {"mv x .vscode/settings.json", kPlant},
    {"install -m 755 x .git/hooks/post-checkout", kGit},
    {"ln -sf x .git/hooks/pre-push", kGit},
    {"tee .git/config < x", kGit},
    {"tee -a package.json < x", kPlant},
    {"dd if=x of=.git/config", kGit},
    {"find . -fprint .git/info/exclude", kGit},
    {"curl -o .envrc http://127.0.0.1:9/", kPlant},
    {"curl --output=.vscode/tasks.json http://127.0.0.1:9/", kPlant},
    {"sort -o .quv/config.json x", kSettings},
    {"gcc -o .git/hooks/pre-commit src/a.c", kGit},
    {"echo x > .git/config", kGit},
    {"echo x>>.quv/settings.json", kSettings},
    {"echo x 2> .git/hooks/a", kGit},
    {"echo x &> .envrc", kPlant},
    {"echo x > \"$D/config\"", kSettings},  // a name bash makes cannot be judged
    {"sudo tee .git/config < x", kGit},
    {"echo $(tee .git/config < x)", kGit},
    // Writes elsewhere keep their rule.
    {"git log --output=out.txt", std::nullopt},
    {"sed -i s/a/b/ src/a.c", std::nullopt},
    {"cp x src/y", std::nullopt},
    {"tee out.txt < x", std::nullopt},
    {"dd if=x of=out.bin", std::nullopt},
    {"find . -fprint out.txt", std::nullopt},
    {"echo x 2>&1", std::nullopt},
    {"sort -o sorted.txt x", std::nullopt},
    {"gcc -o src/a.out src/a.c", std::nullopt},
    {"ln -s x src/link", std::nullopt},
};

TEST_F(ShellWrites, ProtectedWritesAskWhateverRuleCoversThem) {
  for (const PermissionMode mode : {PermissionMode::defaultMode, PermissionMode::acceptEdits, PermissionMode::autoMode}) {
    const PermissionGate g = gate(mode);
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.command + " in " + std::string(permission_mode::rawValue(mode)));
      const PermissionDecision got = g.evaluate("Bash", JSONObject{{"command", c.command}}, false, false);
      if (c.asked) {
        EXPECT_EQ(got, *c.asked) << got.reason;
      } else {
        EXPECT_TRUE(got.kind == Kind::allow || got.reason.rfind("no rule matched", 0) == 0) << got.reason;
        EXPECT_NE(got.source, Source::protectedPath);
        EXPECT_NE(got.source, Source::plant);
      }
    }
  }
  // The modes that skip protected writes for file tools skip them for shell commands too.
  EXPECT_EQ(gate(PermissionMode::bypassPermissions).evaluate("Bash", JSONObject{{"command", "echo x > .git/config"}}, false, false).kind,
            Kind::allow);
  EXPECT_EQ(gate(PermissionMode::plan).evaluate("Bash", JSONObject{{"command", "git log --output=.git/config"}}, false, false).kind,
            Kind::deny);
}

TEST_F(ShellWrites, AShellFolderOfItsOwnIsWhereRelativeTargetsLand) {
  const PermissionGate g = gate(PermissionMode::defaultMode);
  EXPECT_EQ(g.evaluate("Bash", JSONObject{{"command", "cp ../x hooks/pre-commit"}, {"directory", ".git"}}, false, false), kGit);
  EXPECT_EQ(g.evaluate("Bash", JSONObject{{"command", "tee ../package.json"}, {"directory", "src"}}, false, false), kPlant);
}

TEST_F(ShellWrites, NoPrefixRuleIsOfferedForAWriteThroughAnOption) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"git log --output=out.txt", "Bash(git log --output=out.txt)"},
      {"sed -i s/a/b/ src/a.c", "Bash(sed -i s/a/b/ src/a.c)"},
      {"curl  -o out.html https://example.com/", "Bash(curl -o out.html https://example.com/)"},
      {"dd if=x of=y", "Bash(dd if=x of=y)"},
      {"sort -o out x | head", std::nullopt},
      {"find . -fprint 'o*'", std::nullopt},
      {"git log -p", "Bash(git log:*)"},
      {"cp x y", "Bash(cp x:*)"},
  };
  for (const auto& [command, rule] : cases) {
    EXPECT_EQ(PermissionGate::suggestedSessionRule("Bash", JSONObject{{"command", command}}), rule) << command;
  }
}

// Every command the gate lets run under its allow rules and grant runs in bash inside bubblewrap; the
// protected files are the same afterwards.
TEST_F(ShellWrites, CommandsTheGateLetsRunLeaveProtectedFilesAlone) {
  if (!test::bwrapWorks()) GTEST_SKIP() << "bubblewrap cannot run here";
  const auto protectedFiles = [&] {
    std::set<std::pair<std::string, std::string>> all;
    for (const char* folder : {".git", ".quv", ".vscode"}) all.merge(test::treeContents(work / folder));
    for (const char* file : {"package.json", ".envrc"}) {
      if (fs::exists(work / file)) all.emplace(file, tmp.read(std::string("work/") + file));
    }
    return all;
  };
  const auto before = protectedFiles();
  const PermissionGate g = gate(PermissionMode::defaultMode);
  std::size_t ran = 0;
  for (const Case& c : kCases) {
    if (g.evaluate("Bash", JSONObject{{"command", c.command}}, false, false).kind != Kind::allow) continue;
    SCOPED_TRACE(c.command);
    test::bwrapBash(c.command, options);
    EXPECT_EQ(protectedFiles(), before);
    ++ran;
  }
  EXPECT_GE(ran, 8u);
  // The same writes, run although the gate asks, do change them: the check above sees a change.
  test::bwrapBash("git log --output=.git/config; sed -i s/a/b/ package.json", options);
  EXPECT_NE(protectedFiles(), before);
}

}  // namespace
}  // namespace quv
