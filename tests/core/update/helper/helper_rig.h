// Real processes for the update helper's tests: a stand-in app (a sleeping process, one that ignores SIGTERM
// if asked), the helper program started as the app starts it (a session of its own, the app's process
// descriptor as descriptor 3, both outputs appended to a log in a temporary folder), and the log's lines.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/update/helper/update_log.h"
#include "engine/proc/process_fd.h"
#include "engine/proc/process_spawn.h"
#include "support/temp_dir.h"

namespace quv::test {

// A child process of the test; killed and reaped when it goes.
struct Child {
  pid_t pid = -1;
  int fd = -1;  // its process descriptor
  explicit Child(const ProcessSpec& spec) {
    if (auto started = spawnProcess(spec)) {
      pid = *started;
      fd = process_fd::open(pid);
    }
  }
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      (void)exitStatus();
    }
    if (fd >= 0) ::close(fd);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Reaps it; its exit code, or 128 plus the signal that ended it.
  int exitStatus() {
    if (pid <= 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  bool alive() const {
    siginfo_t info{};
    return pid > 0 && ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }
};

// A stand-in app that sleeps until it is ended; `ignoreTerm`: SIGTERM does not end it.
inline ProcessSpec appSpec(bool ignoreTerm = false) {
  const std::string script = ignoreTerm ? "trap '' TERM; exec sleep 60" : "exec sleep 60";
  return ProcessSpec{.argv = {"/bin/sh", "-c", script}};
}

struct HelperRun {
  TempDir dir;
  std::filesystem::path log() const { return dir.path() / "update-relaunch.log"; }

  // Starts the helper with `arguments` for `app`, as the app does; `env`: its environment.
  std::unique_ptr<Child> start(const Child& app, std::vector<std::string> arguments, std::optional<Environment> env = {}) {
    const int logFd = update_log::open(log());
    arguments.insert(arguments.begin(), QUV_UPDATE_HELPER_PATH);
    auto helper = std::make_unique<Child>(ProcessSpec{.argv = std::move(arguments),
                                                      .env = std::move(env),
                                                      .stdoutFd = logFd,
                                                      .stderrFd = logFd,
                                                      .newSession = true,
                                                      .inheritedFd = app.fd});
    ::close(logFd);
    return helper;
  }
  // The log's lines, each without its date; every line must begin with one.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(dir.read("update-relaunch.log"));
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) continue;
      if (!dated(line)) return {"undated: " + line};
      out.push_back(line.substr(24));
    }
    return out;
  }
  static bool dated(const std::string& line) {
    static constexpr std::string_view form = "dddd-dd-dd dd:dd:dd.ddd ";
    if (line.size() < form.size()) return false;
    for (std::size_t i = 0; i < form.size(); ++i) {
      if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != form[i]) return false;
    }
    return true;
  }
};

// Waits (briefly, polling) for a file a detached process writes.
inline bool waitForFile(const std::filesystem::path& file) {
  for (int i = 0; i < 500; ++i) {
    std::error_code ignored;
    if (std::filesystem::file_size(file, ignored) > 0 && !ignored) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace quv::test
