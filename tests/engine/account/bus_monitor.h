// What goes over this process's D-Bus session bus while a test runs: dbus-monitor on the bus, its output in a
// file of its own. members() names the methods called and the signals sent so far, in order (the service's
// "CreateCollection", "Prompt", "Unlock"...). Stopped, and its process reaped, when it goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/clock.h"
#include "engine/proc/process_spawn.h"
#include "support/temp_dir.h"

namespace quv::test {

class BusMonitor {
 public:
  BusMonitor() {
    const int out = ::open(file().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return;
    auto started = spawnProcess({.argv = {"/usr/bin/dbus-monitor", "--session"}, .stdoutFd = out});
    ::close(out);
    if (!started) return;
    pid_ = *started;
    // The monitor says so on the bus once it listens: its own name arrives first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && text().find("NameAcquired") == std::string::npos) {
      quv::sleepFor(std::chrono::milliseconds(10), {});
    }
  }
  ~BusMonitor() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  BusMonitor(const BusMonitor&) = delete;
  BusMonitor& operator=(const BusMonitor&) = delete;

  bool listening() const { return pid_ > 0 && text().find("NameAcquired") != std::string::npos; }

  std::vector<std::string> members() const {
    std::vector<std::string> names;
    const std::string all = text();
    for (std::size_t at = all.find("member="); at != std::string::npos; at = all.find("member=", at + 1)) {
      const std::size_t start = at + 7, end = all.find_first_of(" \n", start);
      names.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return names;
  }
  bool saw(const std::string& member) const {
    for (const std::string& name : members()) {
      if (name == member) return true;
    }
    return false;
  }

 private:
  std::filesystem::path file() const { return folder_.path() / "bus.log"; }
  std::string text() const {
    std::ifstream in(file());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempDir folder_;
  pid_t pid_ = -1;
};

}  // namespace quv::test
