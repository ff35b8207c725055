// The built program, started offscreen over a temporary home: its window comes up, the pane flags are reset,
// and the termination signals end it with 128 plus their number, leaving no child process behind.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/node_peers.h"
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

// The processes of a group that are still alive (zombies waiting for a reaper do not count).
std::vector<pid_t> liveInGroup(pid_t group) {
  std::vector<pid_t> live;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (comm) state ppid pgrp ...": the command may hold spaces and parentheses, so read after the last ')'.
    const std::string stat = readFile(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    pid_t pgrp = 0;
    fields >> state >> parent >> pgrp;
    if (pgrp == group && state != 'Z' && state != 'X') live.push_back(std::stoi(name));
  }
  return live;
}

// In the child before exec: the machine's administrator settings (a file some other test or person may have
// left broken) are hidden behind an empty folder in a mount namespace of the child's own, so the program
// starts unblocked. Without the rights for that the child goes on as it is.
void hideManagedSettings() {
  if (access("/etc/quv", F_OK) != 0 || unshare(CLONE_NEWNS) != 0) return;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
  mount("tmpfs", "/etc/quv", "tmpfs", 0, "size=64k");
}

struct Program {
  // `settings`: the user's settings.json, when given.
  explicit Program(const std::string& settings = {}) {
    const auto data = home.path() / "data" / "quv-mac";
    std::filesystem::create_directories(data);
    if (!settings.empty()) std::ofstream(data / "settings.json") << settings;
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
      hideManagedSettings();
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

// A stdio MCP server that traps SIGTERM, stays after its input ends and keeps a child in its group, in the
// user's settings: the quit clean-up that closes it takes seconds, so the watchdog ends the program.
struct StubbornServer {
  StubbornServer() : pidFile(dir.path() / "server.pid") {}
  std::string settings() const {
    return R"({"mcp_servers":[{"name":"stubborn","command":"/usr/bin/node","args":[")" +
           (test::peersFolder() / "stubborn_mcp_server.mjs").string() + R"(",")" + pidFile.string() + R"("]}]})";
  }
  // The server's process group, once it serves.
  std::optional<pid_t> group() const {
    for (int i = 0; i < 600; ++i) {
      std::istringstream pids(readFile(pidFile));
      pid_t server = 0;
      pid_t sleeper = 0;
      if (pids >> server >> sleeper) {
        const pid_t pgrp = getpgid(server);
        EXPECT_EQ(getpgid(sleeper), pgrp);
        if (pgrp > 0) return pgrp;
      }
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }
  TempDir dir;
  std::filesystem::path pidFile;
};

TEST(Program, ASignalEndsTheProgramWhileTheCleanUpHangsAndTakesTheServersGroupWithIt) {
  if (!test::peerInstalled("@modelcontextprotocol/sdk")) GTEST_SKIP() << "scripts/test-peers installs the MCP SDK";
  struct Row {
    std::vector<int> signals;
    int status;
  };
  for (const Row& row : {Row{{SIGTERM}, 143}, Row{{SIGHUP}, 129}, Row{{SIGTERM, SIGTERM}, 143}}) {
    SCOPED_TRACE(row.signals.size() == 2 ? "second SIGTERM" : std::to_string(row.signals[0]));
    StubbornServer server;
    Program program(server.settings());
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.up());
    const auto group = server.group();
    ASSERT_TRUE(group.has_value());
    ASSERT_NE(*group, program.pid);
    EXPECT_EQ(liveInGroup(*group).size(), 2u);

    const auto start = std::chrono::steady_clock::now();
    for (int s : row.signals) kill(program.pid, s);
    EXPECT_EQ(program.waitExit(), row.status);
    // Closing the server takes its 2 s input grace and 1 s after SIGTERM: the 0.8 s watchdog came first.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    std::vector<pid_t> left;
    for (int i = 0; i < 50; ++i) {
      left = liveInGroup(*group);
      if (left.empty()) break;
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(left.empty());
    for (pid_t pid : left) kill(pid, SIGKILL);
  }
}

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
