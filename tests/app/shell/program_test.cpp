// The built program, started offscreen over a temporary home: its window comes up, the pane flags are reset,
// and the termination signals end it with 128 plus their number.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace quv::test {
namespace {

using namespace std::chrono_literals;

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One bit of a /proc/<pid>/status signal mask line ("SigIgn:", "SigCgt:").
bool maskHas(pid_t pid, const std::string& field, int signo) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(field.size()), nullptr, 16);
    return (mask >> (signo - 1)) & 1ULL;
  }
  ADD_FAILURE() << field << " not found";
  return false;
}

struct Program {
  Program() {
    const auto data = home.path() / "data" / "quv-mac";
    std::filesystem::create_directories(data);
    std::ofstream(data / "user-defaults.json")
        << R"({"quv.terminal.visible": true, "quv.browser.visible": true})";
    const std::string h = home.path().string();
    std::vector<std::string> env{"HOME=" + h,
                                 "XDG_DATA_HOME=" + h + "/data",
                                 "XDG_CONFIG_HOME=" + h + "/config",
                                 "XDG_CACHE_HOME=" + h + "/cache",
                                 "XDG_RUNTIME_DIR=" + h + "/run",
                                 "QT_QPA_PLATFORM=offscreen",
                                 "QUV_TIMING=1",
                                 "ASAN_OPTIONS=detect_leaks=0",
                                 "PATH=/usr/bin:/bin"};
    std::filesystem::create_directories(h + "/run");
    std::filesystem::permissions(h + "/run", std::filesystem::perms::owner_all);
    pid = fork();
    if (pid == 0) {
      std::vector<char*> envp;
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      // A fresh disposition for every signal, whatever the test runner set.
      for (int s : {SIGTERM, SIGHUP, SIGINT}) signal(s, SIG_DFL);
      char* argv[] = {const_cast<char*>(QUV_PROGRAM), nullptr};
      execve(QUV_PROGRAM, argv, envp.data());
      _exit(127);
    }
    timingLog = data / "timing.log";
    preferences = data / "user-defaults.json";
  }
  ~Program() {
    if (pid > 0 && !reaped) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Waits (generously, in real time) until the first frame was drawn.
  bool up() {
    for (int i = 0; i < 1200; ++i) {
      if (readFile(timingLog).find("timing: launch.first_frame") != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  int waitExit() {
    int status = 0;
    waitpid(pid, &status, 0);
    reaped = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  TempDir home;
  pid_t pid = -1;
  bool reaped = false;
  std::filesystem::path timingLog;
  std::filesystem::path preferences;
};

TEST(Program, StartsWithBothPanesClosedAndSignalsEndItWithTheirStatus) {
  struct Row {
    std::vector<int> signals;
    int status;
  };
  for (const Row& row : {Row{{SIGTERM}, 143}, Row{{SIGHUP}, 129}, Row{{SIGINT}, 130}, Row{{SIGTERM, SIGTERM}, 143}}) {
    SCOPED_TRACE(row.signals.size() == 2 ? "second SIGTERM" : std::to_string(row.signals[0]));
    Program program;
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.up());
    const std::string preferences = readFile(program.preferences);
    EXPECT_NE(preferences.find(R"("quv.terminal.visible": false)"), std::string::npos) << preferences;
    EXPECT_NE(preferences.find(R"("quv.browser.visible": false)"), std::string::npos) << preferences;
    // Handled, not ignored: a child the app starts gets the default action back at exec.
    for (int s : {SIGHUP, SIGTERM}) {
      EXPECT_FALSE(maskHas(program.pid, "SigIgn:", s)) << s;
      EXPECT_TRUE(maskHas(program.pid, "SigCgt:", s)) << s;
    }
    for (int s : row.signals) kill(program.pid, s);
    EXPECT_EQ(program.waitExit(), row.status);
  }
}

}  // namespace
}  // namespace quv::test
