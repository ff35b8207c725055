// What the JSON-RPC wrapped CLI sessions (Codex, Copilot) share beside their wire dialects: the session's private
// folder, the error of a CLI whose process ended, and the end of a session, once, with the test of whether it ended.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/agentcli/line_queue.h"
#include "engine/agentcli/wrapper_calls.h"
#include "engine/agentcli/wrapper_error.h"
#include "engine/agentcli/wrapper_process.h"

namespace quv::wrapped_cli {

// A new session's folder: `prefix` and a fresh id under `temporary` (empty: the private temporary folder), made
// with its "home" folder inside, both for the owner only. A failure says why and leaves nothing behind.
std::expected<std::filesystem::path, std::string> makeFolder(std::string_view prefix,
                                                             const std::filesystem::path& temporary);
// Removes a session's folder with everything in it; a failure is ignored.
void removeFolder(const std::filesystem::path& dir);
// A start that failed after its folder was made: removes the folder and gives `error`.
inline std::unexpected<WrapperError> abandon(const std::filesystem::path& dir, WrapperError error) {
  removeFolder(dir);
  return std::unexpected(std::move(error));
}
// The folder the CLI works in: `directory`, else the process's own working folder (empty when it cannot be read).
std::string workingFolder(const std::optional<std::filesystem::path>& directory);

// `head` (such as "codex wrapper: Codex CLI stopped"), then ": " and the tail of the process's error output when it
// wrote any.
inline WrapperError stopped(std::string_view head, const WrapperProcess& proc) {
  std::string text(head);
  if (std::string tail = proc.stderrText(); !tail.empty()) text += ": " + tail;
  return WrapperError::cliStopped(std::move(text));
}

// Marks the session killed under its `lock`; false when it was already.
inline bool markKilled(std::mutex& lock, bool& killed) {
  std::lock_guard guard(lock);
  if (killed) return false;
  killed = true;
  return true;
}

// Whether the session was killed or its process ended.
inline bool dead(std::mutex& lock, const bool& killed, const WrapperProcess& proc) {
  {
    std::lock_guard guard(lock);
    if (killed) return true;
  }
  return proc.finished();
}

// Ends a session just marked killed: stops the process (its whole group when `group`), ends the events, fails every
// waiting and later call with the stopped error of `head` and removes the session folder.
template <class Id>
void end(const std::shared_ptr<WrapperProcess>& proc, bool group, LineQueue& events, WrapperCalls<Id>& waiting,
         std::string_view head, const std::filesystem::path& dir) {
  proc->stop(group);
  events.end();
  waiting.close([proc, head = std::string(head)] { return stopped(head, *proc); });
  removeFolder(dir);
}

}  // namespace quv::wrapped_cli
