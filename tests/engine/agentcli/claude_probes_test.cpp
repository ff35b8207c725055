/*
 * Checks the runner that starts a program and collects its output, the version and sign-in probes
 * built for the CLI, and the functions that read versions and word errors. The runner is driven
 * with `/bin/sh` one-liners, the probes with a `FakeCLI` script that answers as a test needs, and
 * the text functions directly. Where a program must be stopped, the script first writes its
 * process id to a file, and `readPid` with `test::gone` then confirms that it ended.
 */
#include "engine/agentcli/claude_probes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../proc/proc_test_util.h"
#include "engine/agentcli/claude_launch.h"
#include "engine/base/files.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The scripts run through `sh` find `cat` and `sleep` by this path.
const Environment kShellEnv{{"PATH", "/usr/bin:/bin"}};

// Passes the runner's result through untouched, so a test sees a failure to run and a nonzero exit
// status as the different things they are.
std::expected<claude_cli::RunResult, WrapperError> sh(const std::string& script, double timeout = 5,
                                                    std::optional<std::string> input = std::nullopt) {
  return claude_cli::run("/bin/sh", {"-c", script}, kShellEnv, std::nullopt, input, timeout);
}

// An executable script standing in for the CLI; its search path is the empty isolated "bin", so it names
// programs by their full paths.
class FakeCLI {
 public:
  explicit FakeCLI(const std::string& body) {
    auto made = claude_cli::temporaryFolder();
    EXPECT_TRUE(made);
    folder_ = *made;
    path_ = folder_ / "claude";
    // The stream is a temporary, closed at the end of this statement. That matters because Linux
    // refuses to execute a file that is still open for writing.
    std::ofstream(path_) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path_.c_str(), 0755);
  }
  ~FakeCLI() {
    // With an error code `remove_all` does not throw for a file system error, which would end the
    // test program from inside a destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string path() const { return path_.string(); }

 private:
  fs::path folder_;
  fs::path path_;
};

// Tries up to 500 times, 10 ms apart, so for about 5 seconds. The file can exist and still be
// empty, between the shell opening it and `echo` writing to it; reading then fails and the loop
// goes on. 0 means that no id ever came.
pid_t readPid(const fs::path& file) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    sleepFor(10ms, {});
  }
  return 0;
}

TEST(ClaudeRunner, CollectsTheLinesAndTheStatus) {
  // The empty line is dropped and the unfinished last line gains a newline, so "one\n\ntwo"
  // becomes "one\ntwo\n".
  auto twoLines = sh("printf 'one\\n\\ntwo'");
  ASSERT_TRUE(twoLines);
  EXPECT_EQ(*twoLines, (claude_cli::RunResult{0, "one\ntwo\n"}));

  // A nonzero exit is a result with its status, not an error.
  auto three = sh("exit 3");
  ASSERT_TRUE(three);
  EXPECT_EQ(*three, (claude_cli::RunResult{3, ""}));

  // The input gets a newline of its own: had `cat` copied a bare "hello", the output would be
  // "helloeof". `read` then fails, which shows that the input was closed after it.
  auto echoed = sh("cat; read more || echo eof", 5, std::string("hello"));
  ASSERT_TRUE(echoed);
  EXPECT_EQ(echoed->output, "hello\neof\n");
}

TEST(ClaudeRunner, AProgramThatOutlivesTheLimit) {
  // The test's own process id keeps runs side by side from sharing the file.
  const fs::path pidFile = files::privateTempFolder() / ("runner-pid-" + std::to_string(::getpid()));
  const auto start = std::chrono::steady_clock::now();
  auto never = sh("echo $$ > " + pidFile.string() + "; echo started; exec sleep 100", 0.5);
  // A little under the limit of 0.5 seconds, to leave room for how the clocks are read.
  EXPECT_GE(test::since(start), 450ms);
  ASSERT_FALSE(never);
  // The message names the first argument, here `-c`, and says `claude` whatever program was run.
  EXPECT_EQ(never.error().description, "claude wrapper: `claude -c` timed out");
  EXPECT_TRUE(test::gone(readPid(pidFile)));

  // Its output ended, but it runs on past the deadline: no failure, status -1, and it is stopped.
  auto closed = sh("echo $$ > " + pidFile.string() + "; echo last; exec sleep 100 >&-", 0.5);
  ASSERT_TRUE(closed) << closed.error().description;
  EXPECT_EQ(*closed, (claude_cli::RunResult{-1, "last\n"}));
  EXPECT_TRUE(test::gone(readPid(pidFile)));
  fs::remove(pidFile);
}

TEST(ClaudeRunner, OutputGivesNothingOnAnyFailure) {
  // A program that cannot start and one that runs past its limit both give nothing, but exit
  // status 4 still gives a result, with the output that came before it.
  EXPECT_EQ(claude_cli::output("/nonexistent/claude", {}, kShellEnv, 1), std::nullopt);
  EXPECT_EQ(claude_cli::output("/bin/sh", {"-c", "exec sleep 100"}, kShellEnv, 0.2), std::nullopt);
  EXPECT_EQ(claude_cli::output("/bin/sh", {"-c", "echo hi; exit 4"}, kShellEnv, 5), (claude_cli::RunResult{4, "hi\n"}));
  auto missing = claude_cli::run("/nonexistent/claude", {}, kShellEnv, std::nullopt, std::nullopt, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().description, "No such file or directory");
}

TEST(ClaudeProbes, VersionRunsInAnIsolatedPrivateFolder) {
  // The script prints its first argument after the version and then its environment, so one answer
  // shows both how it was called and what it could see.
  FakeCLI cli("echo \"2.1.328 (Claude Code) $1\"; /usr/bin/env");
  const Environment user{{"HOME", "/home/u"}, {"PATH", "/usr/bin"}, {"ANTHROPIC_API_KEY", "sk-secret"},
                         {"LC_ALL", "C"}};
  auto answer = claude_cli::version(cli.path(), user);
  ASSERT_TRUE(answer) << answer.error().description;
  std::istringstream lines(*answer);
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(first, "2.1.328 (Claude Code) --version");
  std::map<std::string, std::string> seen;
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first `=`, so that a value containing another one stays whole.
    auto eq = line.find('=');
    seen[line.substr(0, eq)] = line.substr(eq + 1);
  }
  std::set<std::string> names;
  for (const auto& [name, value] : seen) names.insert(name);
  // `HOME` and `LC_ALL` pass through, `PATH` is replaced by the isolated folder, and the API key
  // must not reach the probe.
  EXPECT_EQ(names, (std::set<std::string>{"HOME", "LC_ALL", "PATH", "PWD"}));  // PWD comes from the shell
  const fs::path bin = seen["PATH"];
  EXPECT_EQ(bin.filename(), "bin");
  EXPECT_TRUE(bin.parent_path().filename().string().starts_with("quv-claude-"));
  EXPECT_FALSE(fs::exists(bin.parent_path()));  // removed once the probe is done
  // The whole answer is passed on, environment lines included; its leading 2.1.328 lies within the
  // tested range.
  EXPECT_EQ(claude_cli::versionProblem(*answer), std::nullopt);

  // Unlike the runner, the version probe treats a nonzero exit as a failure.
  FakeCLI failing("exit 3");
  auto failed = claude_cli::version(failing.path(), {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().description, "claude wrapper: `claude --version` failed");
}

TEST(ClaudeProbes, SignInState) {
  struct Case {
    std::string script;
    std::optional<bool> loggedIn;  // nothing: the probe fails
  };
  // The JSON decides, not the exit status: `false` counts even with exit 1. It may span several
  // lines, but `loggedIn` must be a real boolean, so "yes", a list, plain text and no output at
  // all are failures rather than "signed out".
  const std::vector<Case> cases{
      {"echo '{\"loggedIn\": false, \"authMethod\": \"none\"}'; exit 1", false},
      {"printf '{\"loggedIn\":\\n true}'", true},
      {"true", std::nullopt},
      {"echo '{\"loggedIn\": \"yes\"}'", std::nullopt},
      {"echo '[true]'", std::nullopt},
      {"echo 'Not logged in'", std::nullopt},
  };
  for (const auto& c : cases) {
    // Called with other arguments the script exits without output, so the cases that expect an
    // answer also prove that `auth status` was passed.
    FakeCLI cli("[ \"$1 $2\" = 'auth status' ] || exit 9; " + c.script);
    auto state = claude_cli::loggedIn(cli.path(), {});
    if (c.loggedIn) {
      ASSERT_TRUE(state) << c.script << ": " << state.error().description;
      EXPECT_EQ(*state, *c.loggedIn) << c.script;
    } else {
      ASSERT_FALSE(state) << c.script;
      EXPECT_EQ(state.error().description, "claude wrapper: `claude auth status` gave no answer") << c.script;
    }
  }
}

TEST(ClaudeProbes, VersionTexts) {
  using claude_cli::Version;
  // Only the first word is read. Empty parts between dots are skipped and a plus sign is accepted,
  // so "2..1.+3." is 2.1.3, but exactly three numbers must remain and a minus sign is refused.
  EXPECT_EQ(claude_cli::parseVersion("2.1.310 (Claude Code)"), (Version{2, 1, 310}));
  EXPECT_EQ(claude_cli::parseVersion("\n 2.1.310\n"), (Version{2, 1, 310}));
  EXPECT_EQ(claude_cli::parseVersion("2..1.+3."), (Version{2, 1, 3}));
  for (const char* none : {"", "  ", "2.1", "2.1.310.1", "v2.1.310", "2.1.-3", "2.1.x", "Claude 2.1.310"}) {
    EXPECT_EQ(claude_cli::parseVersion(none), std::nullopt) << none;
  }
  EXPECT_EQ(claude_cli::fmt({}), "");
  EXPECT_EQ(claude_cli::fmt({2, 2, 0}), "2.2.0");

  // The lower bound belongs to the range and the upper does not: 2.1.305 and 2.1.999 pass, 2.1.304
  // and 2.2.0 are refused.
  EXPECT_EQ(claude_cli::versionProblem("2.1.305 (Claude Code)"), std::nullopt);
  EXPECT_EQ(claude_cli::versionProblem("2.1.999"), std::nullopt);
  EXPECT_EQ(claude_cli::versionProblem("2.1.304"),
            "claude wrapper: claude 2.1.304 is outside the tested range (2.1.305 to before 2.2.0)");
  EXPECT_EQ(claude_cli::versionProblem("2.2.0 (Claude Code)"),
            "claude wrapper: claude 2.2.0 is outside the tested range (2.1.305 to before 2.2.0)");
  // Text that is no version is quoted with the space around it trimmed.
  EXPECT_EQ(claude_cli::versionProblem("\n  command not found \n"),
            "claude wrapper: unknown claude version command not found");
}

TEST(ClaudeProbes, ErrorWording) {
  // The sign-in hint hangs on the words "not logged in", in upper or lower case; "Please run
  // /login" alone does not bring it.
  EXPECT_EQ(claude_cli::error("Invalid API key · Please run /login").description,
            "claude wrapper: Invalid API key · Please run /login");
  EXPECT_EQ(claude_cli::error("Not Logged In · Please run /login").description,
            "claude wrapper: Not Logged In · Please run /login — 모델 탭에서 claude CLI 래퍼를 다시 켜면 로그인할 수 있습니다");
  EXPECT_EQ(claude_cli::error("you are NOT LOGGED IN").description,
            std::string("claude wrapper: you are NOT LOGGED IN") + std::string(claude_cli::loginHint));
}

}  // namespace
}  // namespace quv
