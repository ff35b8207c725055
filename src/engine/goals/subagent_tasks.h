// SubagentTasks: the registry of background subagent tasks of every session: short ids, the cap on tasks
// running at once, each task's status, result and counters, cancellation, and the completion notifications
// a parent session's agent drains at its next turn boundary. One mutex guards it; a task's handle is always
// stopped after that mutex has been released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"

namespace quv::goals {

enum class SubagentTaskStatus { running, completed, failed, cancelled };
std::string_view taskStatusText(SubagentTaskStatus status);
std::optional<SubagentTaskStatus> taskStatusFromText(std::string_view text);

struct SubagentTask {
  std::string id;  // eight lower-case hexadecimal digits
  std::string parentSessionID;
  std::string subagent;
  std::string description;
  SubagentTaskStatus status = SubagentTaskStatus::running;
  std::string result;      // empty while running
  std::string transcript;  // the child's transcript file, once the child session exists
  std::int64_t turns = 0;  // assistant messages of the child run so far
  WallTime started{};
  std::optional<WallTime> ended;
  std::optional<std::string> stopReason;  // "max_turns" for a run cut off at its limit with a result
  std::optional<std::int64_t> maxTurns;   // set with `stopReason`

  friend bool operator==(const SubagentTask&, const SubagentTask&) = default;
};

struct SubagentTaskError {
  std::string message;
  const std::string& describe() const { return message; }
  friend bool operator==(const SubagentTaskError&, const SubagentTaskError&) = default;
};

// How a task's run ended.
struct SubagentSettlement {
  SubagentTaskStatus status = SubagentTaskStatus::completed;
  std::string result;
  std::optional<std::string> stopReason;
  std::optional<std::int64_t> maxTurns;
};

class SubagentTasks {
 public:
  static constexpr std::size_t maxRunning = 20;
  static constexpr std::string_view notificationPrefix = "[background task notification]";
  // The random 32-bit numbers task ids are made of.
  using RandomSource = std::function<std::uint32_t()>;

  explicit SubagentTasks(Clock& clock = Clock::system(), RandomSource random = {});
  SubagentTasks(const SubagentTasks&) = delete;
  SubagentTasks& operator=(const SubagentTasks&) = delete;

  // Registers a running task; fails when `maxRunning` tasks of all sessions run.
  std::expected<SubagentTask, SubagentTaskError> start(const std::string& parentSessionID, const std::string& subagent,
                                                       const std::string& description);
  // Keeps the handle of the task's run; stops it at once when a cancel was requested before.
  void attach(const std::string& id, std::stop_source handle);
  void incTurn(const std::string& id);
  void setTranscript(const std::string& id, const std::string& path);
  // Ends a running task (a task that has ended already is left alone) and drops its handle; gives whether
  // it was running.
  bool settle(const std::string& id, SubagentSettlement settlement);

  // Asks a running task to stop: true when it was running, false when it had ended. An unknown id, or one
  // of another session when `parent` is given, fails.
  std::expected<bool, SubagentTaskError> cancel(const std::string& id,
                                                const std::optional<std::string>& parent = std::nullopt);
  void cancelAll();

  std::optional<SubagentTask> get(const std::string& id, const std::optional<std::string>& parent = std::nullopt) const;
  // In registration order; only `parent`'s tasks when given.
  std::vector<SubagentTask> list(const std::optional<std::string>& parent = std::nullopt) const;
  std::size_t runningCount(const std::optional<std::string>& parent = std::nullopt) const;
  // The notifications of the parent's tasks that ended since the last drain, each handed out once, and a
  // line about the parent's tasks still running; nothing when none ended.
  std::optional<std::string> drainNotifications(const std::string& parent);

  static std::string notification(const SubagentTask& task);

 private:
  struct Entry {
    SubagentTask task;
    std::optional<std::stop_source> handle;
    bool cancelRequested = false;
    bool notified = false;
  };

  Clock& clock_;
  RandomSource random_;
  mutable std::mutex lock;
  std::map<std::string, Entry, std::less<>> entries_;
  std::vector<std::string> order_;
};

}  // namespace quv::goals
