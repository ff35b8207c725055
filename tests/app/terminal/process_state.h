// What /proc says of a process, for the tests of programs on a pseudo-terminal.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "engine/base/files.h"
#include "support/app/event_loop.h"

namespace quv::app::test_proc {

// "State" of /proc/<pid>/status, or "" when there is no such process.
inline std::string processState(pid_t pid) {
  // Plain reads: a stream throws when the process goes away under it.
  files::UniqueFd fd(::open(("/proc/" + std::to_string(pid) + "/status").c_str(), O_RDONLY | O_CLOEXEC));
  char buffer[4096];
  ssize_t got = fd ? ::read(fd.get(), buffer, sizeof buffer) : -1;
  if (got <= 0) return "";
  std::string_view text(buffer, static_cast<std::size_t>(got));
  std::size_t at = text.find("State:");
  return at == std::string_view::npos ? "" : std::string(text.substr(at, text.find('\n', at) - at));
}

inline bool processGone(pid_t pid) {
  // A zombie waiting for a parent that is not ours counts as gone.
  return test::pumpUntil(
      [pid] { return processState(pid).empty() || processState(pid).find("Z") != std::string::npos; },
      std::chrono::seconds(60));
}

}  // namespace quv::app::test_proc
