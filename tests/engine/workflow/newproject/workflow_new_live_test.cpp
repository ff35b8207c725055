/*
 * Drives the static helpers of WorkflowNewLive with tables of cases, real git, a fake glab and
 * temporary directories. What a helper needs is passed in as an Environment map, a directory or a
 * gitlab::Runner, so a case steers it through HOME, PATH and config files. The tests cover the
 * choice of the install base address, the masking and shortening of git errors, the git identity
 * and ssh questions, and the folding of check results into one status and one text.
 */
#include "engine/workflow/newproject/workflow_new_live.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_runner.h"
#include "support/fake_gitlab.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using Status = WorkflowCheckResult::Status;

TEST(WorkflowNewLive, InstallBase) {
  struct Case {
    std::string name;
    std::optional<std::string> nexus;
    std::optional<std::string> org;
    bool insecure;
    std::optional<std::string> build;
    bool release;
    // Empty means that no usable address came out.
    std::string base;
  };
  const std::string build = "https://b.example/repository/quv-bin/quv-mac";
  const std::vector<Case> cases{
      {"development, the variable wins", "  https://nexus.example/ \n", "https://org.example", false, build, false,
       "https://nexus.example/repository/quv-bin"},
      {"development, a blank variable", " \t", "https://org.example", false, build, false,
       "https://org.example/repository/quv-bin"},
      {"release ignores the variable", "https://nexus.example", std::nullopt, false, build, true,
       "https://b.example/repository/quv-bin"},
      {"plain http organisation refused", std::nullopt, "http://org.example", false, build, true, ""},
      {"plain http organisation allowed", std::nullopt, "http://org.example", true, build, true,
       "http://org.example/repository/quv-bin"},
      {"the organisation's address", std::nullopt, " https://org.example/// ", false, build, true,
       "https://org.example/repository/quv-bin"},
      {"the build's address before /repository/", std::nullopt, std::nullopt, false, build, true,
       "https://b.example/repository/quv-bin"},
      {"a plain http build address still comes out", std::nullopt, std::nullopt, false,
       "http://b.example/repository/x", true, "http://b.example/repository/quv-bin"},
      {"several slashes before /repository/", std::nullopt, std::nullopt, false, "https://b.example///repository/x",
       true, "https://b.example/repository/quv-bin"},
      {"no /repository/", std::nullopt, std::nullopt, false, "https://b.example/quv", true, ""},
      {"another scheme", std::nullopt, std::nullopt, false, "ftp://b.example/repository/x", true, ""},
      {"a scheme in capitals", std::nullopt, std::nullopt, false, "HTTPS://b.example/repository/x", true, ""},
      {"nothing known", std::nullopt, std::nullopt, false, std::nullopt, false, ""},
  };
  for (const Case& c : cases) {
    Environment environment{{"HOME", "/h"}};
    if (c.nexus) environment["QUV_NEXUS_URL"] = *c.nexus;
    EXPECT_EQ(WorkflowNewLive::installBase(environment, c.org, c.insecure, c.build, c.release), c.base) << c.name;
  }
  EXPECT_EQ(WorkflowNewLive::trimmed(std::nullopt), "");
  // Outer whitespace goes first, then the trailing slashes it hid; the slash inside "a/b" stays.
  EXPECT_EQ(WorkflowNewLive::trimmed(" a/b// \r\n"), "a/b");
}

TEST(WorkflowNewLive, GitFailureIsOneMaskedLine) {
  test::TempDir dir;
  // HOME points into the temporary directory, so the developer's own git configuration cannot
  // change the outcome.
  const Environment environment{{"HOME", dir.path().string()}, {"PATH", "/usr/bin:/bin"}};
  EXPECT_TRUE(WorkflowNewLive::git(environment, dir.path(), {"init", "-q", "-b", "main"}, {}));
  // Git repeats the unreachable path in its error, which puts a token-shaped segment into text
  // that must come back masked.
  const auto failed =
      WorkflowNewLive::git(environment, dir.path(), {"ls-remote", "/nowhere/glpat-abcdefghijklmnop/repo.git"}, {});
  ASSERT_FALSE(failed);
  const std::string& text = failed.error();
  EXPECT_TRUE(text.starts_with("glab_failed: git ls-remote: fatal: ")) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_EQ(text.find("glpat-abcdefghijklmnop"), std::string::npos) << text;
  EXPECT_NE(text.find("<가림>"), std::string::npos) << text;
  // The prefix is 28 ASCII characters, so its byte size is also its grapheme count: 28 + 160 of
  // git's text + 1 for the ellipsis = 189. The mask and the ellipsis take several bytes each, so a
  // byte count would not fit here.
  EXPECT_EQ(text::graphemeCount(text), std::string("glab_failed: git ls-remote: ").size() + 160 + 1) << text;
  EXPECT_TRUE(text.ends_with("…")) << text;
}

TEST(WorkflowNewLive, GitIdentityAsksForNameThenMail) {
  struct Case {
    std::string config;
    bool set;
    // How many times git is started: the mail is asked for only after a name that is not blank, so
    // a missing or blank name ends after one run.
    std::size_t runs;
  };
  const std::vector<Case> cases{
      {"[user]\n\tname = T\n", false, 2},
      {"[user]\n\tname = T\n\temail = t@example.com\n", true, 2},
      {"[user]\n\temail = t@example.com\n", false, 1},
      {"[user]\n\tname = \"  \"\n\temail = t@example.com\n", false, 1},
  };
  for (const Case& c : cases) {
    test::TempDir home;
    home.write(".gitconfig", c.config);
    const fs::path log = home.path() / "runs";
    // The shim logs one line per call and then becomes the real git through exec, so answers stay
    // genuine while runs can be counted. It needs the execute bit and first place in PATH to be
    // picked up.
    const fs::path shim = home.write("bin/git", "#!/bin/sh\necho \"$*\" >> '" + log.string() + "'\nexec /usr/bin/git \"$@\"\n");
    ::chmod(shim.c_str(), 0755);
    const Environment environment{{"HOME", home.path().string()},
                                  {"PATH", (home.path() / "bin").string() + ":/usr/bin:/bin"},
                                  {"GIT_CONFIG_NOSYSTEM", "1"}};
    EXPECT_EQ(WorkflowNewLive::gitIdentitySet(environment, home.path(), {}), c.set) << c.config;
    std::size_t runs = 0;
    for (char ch : home.read("runs")) runs += ch == '\n';
    EXPECT_EQ(runs, c.runs) << c.config;
  }
  test::TempDir home;
  // Neither git nor the working directory exists here; that counts as no identity, not as an error
  // that escapes.
  EXPECT_FALSE(WorkflowNewLive::gitIdentitySet({{"HOME", home.path().string()}, {"PATH", "/nowhere"}},
                                               home.path() / "missing", {}));
}

TEST(WorkflowNewLive, SshOnlyWhenGlabSaysSsh) {
  test::FakeGitLab glab;
  glab.setGitProtocol("ssh.test", "ssh");
  // Whitespace around glab's answer is dropped, but the comparison stays case-sensitive, so "SSH"
  // is not ssh.
  glab.setGitProtocol("spaced.test", " ssh ");
  glab.setGitProtocol("upper.test", "SSH");
  const gitlab::Runner runner = gitlab::execRunner(glab.environment(), [] { return std::string(); });
  EXPECT_TRUE(WorkflowNewLive::sshProtocol(runner, "ssh.test", {}));
  EXPECT_TRUE(WorkflowNewLive::sshProtocol(runner, "spaced.test", {}));
  EXPECT_FALSE(WorkflowNewLive::sshProtocol(runner, "upper.test", {}));
  EXPECT_FALSE(WorkflowNewLive::sshProtocol(runner, "https.test", {}));
  const auto calls = glab.calls();
  // Stops the test here, since front() on an empty vector is undefined.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().args, (std::vector<std::string>{"config", "get", "git_protocol", "--host", "ssh.test"}));
  // A glab that cannot be started gives false, the same answer as for a host without the ssh
  // setting.
  const gitlab::Runner missing = gitlab::execRunner({{"PATH", "/nowhere"}}, [] { return std::string(); });
  EXPECT_FALSE(WorkflowNewLive::sshProtocol(missing, "ssh.test", {}));
}

TEST(WorkflowNewLive, SetupResultsFold) {
  const WorkflowCheckResult pass{"a", Status::passed, {}};
  // Two details, of which only the first reaches the folded text, with its token masked.
  const WorkflowCheckResult failed{"b", Status::failed,
                                   {{"x", std::nullopt, "token=glpat-abcdefghijklmnop here"}, {"y", std::nullopt, "second"}}};
  const WorkflowCheckResult notRun{"c", Status::notRun, {}};
  struct Case {
    std::vector<WorkflowCheckResult> results;
    Status status;
    std::string text;
  };
  // A check that did not run outweighs a passed one and leaves the text empty. For no results the
  // expected status is taken from overall() itself, so this row ties the two functions together
  // without fixing a value.
  const std::vector<Case> cases{
      {{pass, failed}, Status::failed, "token=<가림> here"},
      {{pass}, Status::passed, ""},
      {{notRun, pass}, Status::notRun, ""},
      {{}, WorkflowCheckResult::overall({}), ""},
  };
  for (const Case& c : cases) {
    const auto [status, text] = WorkflowNewLive::folded(c.results);
    EXPECT_EQ(status, c.status) << c.results.size();
    EXPECT_EQ(text, c.text) << c.results.size();
  }
}

}  // namespace
}  // namespace quv::workflow
