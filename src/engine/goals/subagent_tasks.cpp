/*
 * Keeps background tasks from registration until their result is delivered. start() enters a task
 * as running, attach() adds the handle that can stop it, settle() fixes its outcome once, and
 * drainNotifications() hands that outcome to the parent session. Cancelling is a request: the task
 * counts as running until its runner calls settle(). `entries_` finds tasks by id and `order_`
 * keeps the sequence of registration, so both must hold the same ids.
 */
#include "engine/goals/subagent_tasks.h"

#include <array>

#include "engine/base/ids.h"
#include "engine/base/text.h"

namespace quv::goals {
namespace {

// Limits the result inside a notification; the stored task keeps the full text, which get() and
// list() return.
constexpr std::size_t resultBytes = 4000;

std::uint32_t kernelRandom() {
  std::array<std::uint8_t, 4> bytes{};
  ids::randomBytes(bytes);
  // The first byte becomes the highest: 12 34 56 78 in hexadecimal give 0x12345678. Widening to 32
  // unsigned bits before the shift keeps a high first byte out of a signed int's sign bit.
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

std::string hex8(std::uint32_t value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(8, '0');
  // Fills from the right, one hexadecimal digit for four bits, so small values keep leading zeros:
  // 0x1A2B gives "00001a2b".
  for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = digits[value & 0xF];
  return out;
}

// Without a parent, tasks of all sessions match.
bool belongs(const SubagentTask& task, const std::optional<std::string>& parent) {
  return !parent || task.parentSessionID == *parent;
}

// Also used for a task of another session, so the caller cannot tell that such an id exists.
SubagentTaskError unknownTask(const std::string& id) { return {"subagent: unknown task \"" + id + "\""}; }

}  // namespace

std::string_view taskStatusText(SubagentTaskStatus status) {
  switch (status) {
    case SubagentTaskStatus::running:
      return "running";
    case SubagentTaskStatus::completed:
      return "completed";
    case SubagentTaskStatus::failed:
      return "failed";
    case SubagentTaskStatus::cancelled:
      return "cancelled";
  }
  return "running";
}

std::optional<SubagentTaskStatus> taskStatusFromText(std::string_view text) {
  // Compares with taskStatusText, so the spelling lives in one place; a new status must be added
  // to this list too. The match is exact, and other text gives nullopt.
  for (auto status : {SubagentTaskStatus::running, SubagentTaskStatus::completed, SubagentTaskStatus::failed,
                      SubagentTaskStatus::cancelled}) {
    if (taskStatusText(status) == text) return status;
  }
  return std::nullopt;
}

SubagentTasks::SubagentTasks(Clock& clock, RandomSource random)
    : clock_(clock), random_(random ? std::move(random) : RandomSource(kernelRandom)) {}

std::expected<SubagentTask, SubagentTaskError> SubagentTasks::start(const std::string& parentSessionID,
                                                                    const std::string& subagent,
                                                                    const std::string& description) {
  std::lock_guard guard(lock);
  std::size_t running = 0;
  // Counted here because runningCount() takes the same mutex, which is not recursive. Check and
  // insertion share one lock, so two concurrent starts cannot both take the last slot.
  for (const auto& [id, entry] : entries_) running += entry.task.status == SubagentTaskStatus::running;
  if (running >= maxRunning) {
    return std::unexpected(
        SubagentTaskError{"subagent: background task cap reached (" + std::to_string(maxRunning) + " running)"});
  }
  // Draws again while the id is taken, ended tasks included. The source runs under the lock, so it
  // must not call the registry.
  std::string id = hex8(random_());
  while (entries_.contains(id)) id = hex8(random_());
  SubagentTask task;
  task.id = id;
  task.parentSessionID = parentSessionID;
  task.subagent = subagent;
  task.description = description;
  task.started = clock_.now();
  // The entry stores a copy; the task returned below is a snapshot that later changes do not
  // reach.
  entries_.emplace(id, Entry{task, std::nullopt, false, false});
  order_.push_back(id);
  return task;
}

void SubagentTasks::attach(const std::string& id, std::stop_source handle) {
  bool cancelNow = false;
  {
    std::lock_guard guard(lock);
    auto found = entries_.find(id);
    if (found == entries_.end()) return;
    found->second.handle = handle;
    // A cancel that found no handle left this flag behind. The stop itself waits until the lock is
    // released, because request_stop runs the registered callbacks on this thread.
    cancelNow = found->second.cancelRequested;
  }
  if (cancelNow) handle.request_stop();
}

void SubagentTasks::incTurn(const std::string& id) {
  std::lock_guard guard(lock);
  if (auto found = entries_.find(id); found != entries_.end()) ++found->second.task.turns;
}

void SubagentTasks::setTranscript(const std::string& id, const std::string& path) {
  std::lock_guard guard(lock);
  if (auto found = entries_.find(id); found != entries_.end()) found->second.task.transcript = path;
}

bool SubagentTasks::settle(const std::string& id, SubagentSettlement settlement) {
  std::lock_guard guard(lock);
  auto found = entries_.find(id);
  // The first settlement wins; a later one changes neither result nor end time.
  if (found == entries_.end() || found->second.task.status != SubagentTaskStatus::running) return false;
  SubagentTask& task = found->second.task;
  task.stopReason = std::move(settlement.stopReason);
  task.maxTurns = settlement.maxTurns;
  task.status = settlement.status;
  task.result = std::move(settlement.result);
  task.ended = clock_.now();
  found->second.handle.reset();
  return true;
}

std::expected<bool, SubagentTaskError> SubagentTasks::cancel(const std::string& id,
                                                             const std::optional<std::string>& parent) {
  std::optional<std::stop_source> handle;
  {
    std::lock_guard guard(lock);
    auto found = entries_.find(id);
    if (found == entries_.end() || !belongs(found->second.task, parent)) return std::unexpected(unknownTask(id));
    if (found->second.task.status != SubagentTaskStatus::running) return false;
    // Set even when a handle exists, since attach() may not have run yet and reads this flag.
    found->second.cancelRequested = true;
    handle = found->second.handle;
  }
  if (handle) handle->request_stop();
  return true;
}

// Collects the handles under the lock and stops them after it. Tasks without a handle are just
// flagged, and attach() stops them later.
void SubagentTasks::cancelAll() {
  std::vector<std::stop_source> handles;
  {
    std::lock_guard guard(lock);
    for (const std::string& id : order_) {
      Entry& entry = entries_.at(id);
      if (entry.task.status != SubagentTaskStatus::running) continue;
      entry.cancelRequested = true;
      if (entry.handle) handles.push_back(*entry.handle);
    }
  }
  for (auto& handle : handles) handle.request_stop();
}

std::optional<SubagentTask> SubagentTasks::get(const std::string& id, const std::optional<std::string>& parent) const {
  std::lock_guard guard(lock);
  auto found = entries_.find(id);
  if (found == entries_.end() || !belongs(found->second.task, parent)) return std::nullopt;
  return found->second.task;
}

std::vector<SubagentTask> SubagentTasks::list(const std::optional<std::string>& parent) const {
  std::lock_guard guard(lock);
  std::vector<SubagentTask> out;
  for (const std::string& id : order_) {
    auto found = entries_.find(id);
    if (found != entries_.end() && belongs(found->second.task, parent)) out.push_back(found->second.task);
  }
  return out;
}

std::size_t SubagentTasks::runningCount(const std::optional<std::string>& parent) const {
  std::size_t count = 0;
  for (const SubagentTask& task : list(parent)) count += task.status == SubagentTaskStatus::running;
  // list() does the locking, so this method must not lock as well.
  return count;
}

std::optional<std::string> SubagentTasks::drainNotifications(const std::string& parent) {
  std::lock_guard guard(lock);
  std::string out;
  std::vector<std::string> running;
  bool any = false;
  for (const std::string& id : order_) {
    Entry& entry = entries_.at(id);
    if (entry.task.parentSessionID != parent) continue;
    if (entry.task.status == SubagentTaskStatus::running) {
      running.push_back(id);
      continue;
    }
    if (entry.notified) continue;
    // Marked while the lock is held, so two drains cannot both hand out the same task.
    entry.notified = true;
    if (any) out += "\n\n";
    out += notification(entry.task);
    any = true;
  }
  // Running tasks alone produce no message. With one task ended and two running, the text holds
  // that task's notification and then a line naming the two ids.
  if (!any) return std::nullopt;
  if (!running.empty()) {
    out += "\n\n" + std::to_string(running.size()) + " other task(s) still running (ids: ";
    for (std::size_t i = 0; i < running.size(); ++i) out += (i ? ", " : "") + running[i];
    out += ") \u2014 do not assume their results.";
  }
  return out;
}

std::string SubagentTasks::notification(const SubagentTask& task) {
  std::string out = std::string(notificationPrefix) + " task_id=" + task.id + " subagent=" + task.subagent +
                    " status=" + std::string(taskStatusText(task.status));
  if (task.stopReason) out += " stop_reason=" + *task.stopReason;
  out += "\n";
  // A result of exactly 4000 bytes goes out whole; one of 4001 is cut and marked as truncated.
  if (task.result.size() > resultBytes) {
    out += text::bytePrefix(task.result, resultBytes);
    out += "\u2026 (truncated)";
  } else {
    out += task.result;
  }
  return out;
}

}  // namespace quv::goals
