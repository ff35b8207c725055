// Stuck-tool reports: a plain-text file beside a session's transcript naming the tool, the time and the
// process tree below this process, written when a tool call overran its own time-out or was left
// running after a stop. StuckOnce makes the watches of one call report it at most once.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/session/session_store.h"

namespace quv {

// Calls its sink with the tool name on the first fire only; the sink runs outside the lock.
class StuckOnce final {
 public:
  explicit StuckOnce(std::function<void(const std::string& tool)> sink) : sink_(std::move(sink)) {}
  void fire(const std::string& tool);

 private:
  std::mutex lock;
  bool fired_ = false;
  std::function<void(const std::string& tool)> sink_;
};

namespace stuck_report {

// Seconds after a tool's own "timeout_ms" before the call counts as stuck.
inline constexpr double extra = 30.0;

// "yyyyMMddTHHmmss" in UTC.
std::string stamp(WallTime t);
// The report for `tool` at `now`, for process `pid` whose tree is `listing` (ending in a line break).
std::string text(std::string_view tool, WallTime now, pid_t pid, std::string_view listing);
// The report for this process.
std::string text(std::string_view tool, WallTime now);
// The processes below `pid` (itself included) as "pid ppid state name" lines, or a note on a line of its own.
std::string childProcesses(pid_t pid);
// The tree below `pid` picked from a process table of "pid ppid state name…" lines, in table order;
// a name given as a path shows its last component. "(none)" when the table does not list the tree.
std::string treeFrom(std::string_view table, pid_t pid);
// This machine's process table from /proc in the same line form, or nothing when /proc cannot be read.
std::optional<std::string> processTable();

// Writes the report into the session's folder as transcript.stuck-<stamp>[-N].txt (created new, 0600,
// never through a link); gives its path, or nothing when no file was written.
std::optional<std::filesystem::path> write(const SessionStore& store, std::string_view sessionID,
                                           std::string_view tool, WallTime now);

// The stuck callback of a run: writes a report stamped with `clock`'s time and hands its path to `hook`
// when one was written. `clock` must outlive the callback.
std::function<void(const std::string& tool)> handler(
    SessionStore store, std::string sessionID,
    std::function<void(const std::string& tool, const std::string& reportPath)> hook, Clock& clock = Clock::system());

}  // namespace stuck_report

}  // namespace quv
