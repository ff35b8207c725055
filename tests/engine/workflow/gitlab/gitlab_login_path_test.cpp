// The login shell's PATH with stand-in shells (scripts named by SHELL or the account) and a manual clock:
// what is printed is read and trimmed, a shell that never ends is ended after 5 s of clock time, and the
// process-wide value is worked out by one shell however many threads ask at once.
#include "engine/workflow/gitlab/gitlab_login_path.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "support/file_wait.h"
#include "support/temp_dir.h"

namespace quv::workflow::gitlab {
namespace {

using namespace std::chrono_literals;

class GitLabLoginPath : public ::testing::Test {
 protected:
  void TearDown() override { resetLoginShellPathForTests(); }

  std::string script(const char* name, const std::string& body) {
    const auto path = root.write(name, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path.string();
  }
  std::string at(const char* name) const { return (root.path() / name).string(); }

  test::TempDir root;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(ManualClock::Sleeps::wait);
};

TEST_F(GitLabLoginPath, ReadsWhatTheShellPrints) {
  const std::string shell = script("shell", "for a in \"$@\"; do printf '%s|' \"$a\"; done > " + at("args") +
                                                "\nreadlink /proc/$$/fd/0 /proc/$$/fd/2 > " + at("fds") +
                                                "\nprintf '  /opt/x/bin:/usr/bin \\n\\n'\n");
  EXPECT_EQ(readLoginShellPath({{{"SHELL", shell}, {"KEEP", "1"}}, std::nullopt, clock}), "/opt/x/bin:/usr/bin");
  EXPECT_EQ(test::readWholeFile(at("args")), "-l|-c|printf %s \"$PATH\"|");
  EXPECT_EQ(test::readWholeFile(at("fds")), "/dev/null\n/dev/null\n");
  EXPECT_EQ(clock->elapsed(), Duration::zero());
}

TEST_F(GitLabLoginPath, FallsBackToTheAccountShell) {
  const std::string account = script("account", "printf '/from/account'\n");
  for (const std::string& shell : std::vector<std::string>{"", "sh", at("missing")}) {
    EXPECT_EQ(readLoginShellPath({{{"SHELL", shell}}, account, clock}), "/from/account") << shell;
  }
  EXPECT_EQ(readLoginShellPath({{}, account, clock}), "/from/account");
  // A shell that prints nothing or cannot run its command gives the empty text.
  EXPECT_EQ(readLoginShellPath({{{"SHELL", script("quiet", "exit 3\n")}}, std::nullopt, clock}), "");
}

TEST_F(GitLabLoginPath, AShellThatNeverEndsIsEndedAfterFiveSeconds) {
  const std::string shell = script("hang", "echo $$ > " + at("pid") + "\nwhile :; do sleep 1; done\n");
  std::string result = "unset";
  std::jthread asking([&] { result = readLoginShellPath({{{"SHELL", shell}}, std::nullopt, clock}); });
  ASSERT_TRUE(clock->waitForSleeps(1));
  ASSERT_TRUE(test::waitFor(10s, [&] { return !test::readWholeFile(at("pid")).empty(); }));
  const pid_t pid = std::stoi(test::readWholeFile(at("pid")));
  EXPECT_EQ(::kill(pid, 0), 0);
  EXPECT_EQ(clock->advance(loginShellWait - 1ms), 0);
  EXPECT_EQ(clock->advance(1ms), 1);
  asking.join();
  EXPECT_EQ(result, "");
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(clock->sleeps(), std::vector<Duration>{loginShellWait});
}

TEST_F(GitLabLoginPath, OneShellForTheWholeProcess) {
  const std::string shell = script("counted", "echo run >> " + at("runs") + "\nsleep 0.2\nprintf /counted\n");
  resetLoginShellPathForTests(LoginShellSetup{{{"SHELL", shell}}, std::nullopt, clock});
  std::vector<std::string> seen(16);
  {
    std::vector<std::jthread> threads;
    for (std::string& slot : seen) threads.emplace_back([&slot] { slot = loginShellPath(); });
  }
  for (const std::string& value : seen) EXPECT_EQ(value, "/counted");
  EXPECT_EQ(loginShellPath(), "/counted");
  EXPECT_EQ(test::readWholeFile(at("runs")), "run\n");
  // Kept also when empty, until a reset.
  resetLoginShellPathForTests(LoginShellSetup{{{"SHELL", script("empty", "exit 0\n")}}, std::nullopt, clock});
  EXPECT_EQ(loginShellPath(), "");
  std::filesystem::remove(at("empty"));
  EXPECT_EQ(loginShellPath(), "");
}

}  // namespace
}  // namespace quv::workflow::gitlab
