// What the JSON-RPC wrapped CLI sessions (Codex, Copilot) share beside their wire dialects: the session's private
// folder, the error of a CLI whose process ended, the end of a session, once, with the test of whether it ended, and
// WrappedCLISession, the part of a session that holds them with its process, its waiting calls and its events.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/agentcli/codex_cli.h"
#include "engine/agentcli/line_queue.h"
#include "engine/agentcli/wrapper_agent.h"
#include "engine/agentcli/wrapper_calls.h"
#include "engine/agentcli/wrapper_error.h"
#include "engine/agentcli/wrapper_process.h"
#include "engine/base/text.h"
#include "engine/base/timer.h"
#include "engine/foundation/model_request.h"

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

namespace quv {

// The common part of a wrapped CLI session whose requests wait by ids of type `Id`: its folder, its process, the
// calls waiting for a reply, the queue of events one turn or interrupt at a time reads, and the end of it all. The
// session's own state shares `lock`, which is never held while writing to the process, waiting or resuming a caller.
template <class Id>
class WrappedCLISession : public WrapperAgent {
 public:
  // Destroying the session ends nothing: call kill() first.
  ~WrappedCLISession() override = default;

  void kill() final {
    if (wrapped_cli::markKilled(lock, killed_)) wrapped_cli::end(proc_, group_, events_, *waiting_, stoppedHead_, dir_);
  }
  bool isDead() const final { return wrapped_cli::dead(lock, killed_, *proc_); }
  bool setTools(const std::vector<ToolSpec>& tools) final { return codex_cli::toolSet(tools) == toolSet_; }

  const std::filesystem::path& folder() const { return dir_; }
  const WrapperProcess& process() const { return *proc_; }

 protected:
  // `stoppedHead` heads the stopped error (such as "codex wrapper: Codex CLI stopped"); `group`: the end stops the
  // process's whole group.
  WrappedCLISession(std::filesystem::path dir, std::string_view stoppedHead, bool group, const ModelRequest& request,
                    TimerService* timers)
      : dir_(std::move(dir)),
        toolSet_(codex_cli::toolSet(request.tools)),
        waiting_(WrapperCalls<Id>::make(timers)),
        stoppedHead_(stoppedHead),
        group_(group) {}

  WrapperError stopped() const { return wrapped_cli::stopped(stoppedHead_, *proc_); }
  // Fails every waiting call with the stopped error; the output's reader calls it when the process ends.
  void failReplies() {
    waiting_->failAll([this] { return stopped(); });
  }
  // Why the events ended for a reader: the cancellation error on a stop on `stop`, else the stopped error.
  std::unexpected<WrapperError> ended(std::stop_token stop) const {
    if (stop.stop_requested()) return std::unexpected(WrapperError::cancellation());
    return std::unexpected(stopped());
  }
  // The next event, in valid UTF-8, as `parse` reads it (an optional), skipping those it cannot read; nothing at the
  // stop or the end. An event taken is read even when the stop came meanwhile: the queue loses nothing to a stop.
  template <class Parse>
  auto nextParsed(std::stop_token stop, Parse parse) -> decltype(parse(std::string_view())) {
    while (!stop.stop_requested()) {
      auto item = events_.next(stop);
      if (!item) return std::nullopt;
      if (!text::isValidUTF8(*item)) *item = text::repairUTF8(*item);
      if (auto parsed = parse(std::string_view(*item))) return parsed;
    }
    return std::nullopt;
  }

  const std::filesystem::path dir_;
  const std::string toolSet_;
  std::shared_ptr<WrapperProcess> proc_;
  const std::shared_ptr<WrapperCalls<Id>> waiting_;
  LineQueue events_;

  mutable std::mutex lock;  // `killed_` and the session's own state
  bool killed_ = false;

 private:
  const std::string_view stoppedHead_;
  const bool group_;
};

}  // namespace quv
