/*
 * Builds the display strings for sub-agents from session events, notification text and live runs.
 * line and delivered also act as filters, giving nothing for input that is not theirs.
 * Descriptions and failure reasons go through firstLine, so long or multi-line text stays within
 * one row, and liveRow takes its time column from elapsed.
 */
#include "core/transcript/subagent_text.h"

#include <chrono>
#include <cmath>

#include "core/status/status_line.h"
#include "core/transcript/chat_texts.h"
#include "engine/base/text.h"
#include "engine/goals/subagent_tasks.h"
#include "engine/goals/subagent_turn_limit.h"

namespace quv::subagent_text {
namespace {

constexpr std::size_t kDescriptionChars = 80;
constexpr std::size_t kReasonChars = 120;
constexpr std::size_t kLiveDescriptionChars = 60;
constexpr std::string_view kTaskIDKey = "task_id=";

// The runner stores "completed"; "complete" is read as the same status.
bool isComplete(std::string_view status) { return status == "completed" || status == "complete"; }

}  // namespace

std::optional<Line> line(const SessionEvent& event) {
  using Kind = SessionEvent::Kind;
  // The task is checked here because it is dereferenced right after.
  if (!event.task || (event.type != Kind::taskStarted && event.type != Kind::taskUpdated)) return std::nullopt;
  const TaskEventInfo& task = *event.task;
  const std::string who = task.subagent.empty() ? std::string() : " (" + task.subagent + ")";
  namespace texts = chat_texts;
  if (event.type == Kind::taskStarted) {
    std::string out = std::string(texts::taskStarted) + task.taskID + who;
    if (task.description && !task.description->empty()) out += " — " + firstLine(*task.description, kDescriptionChars);
    return Line{std::move(out)};
  }
  // A missing status becomes empty and, like every status other than the two complete words, falls
  // through to the failed line at the end.
  const std::string status = task.status.value_or("");
  if (isComplete(status)) {
    // A run stopped by its turn limit is stored as complete, so it is told apart by its stop
    // reason. Its line says the result is partial but is not marked failed.
    if (task.stopReason == goals::subagent_turn_limit::stopMaxTurns) {
      // The count is left out when it is absent or below 1.
      const std::string limit = task.maxTurns && *task.maxTurns >= 1
                                    ? "(" + std::to_string(*task.maxTurns) + std::string(texts::taskTurns)
                                    : "";
      return Line{std::string(texts::taskCutOff) + task.taskID + who + std::string(texts::taskTurnLimit) + limit +
                  std::string(texts::taskPartial)};
    }
    return Line{std::string(texts::taskDone) + task.taskID + who + std::string(texts::taskComplete)};
  }
  std::string out = std::string(texts::taskFailed) + task.taskID + who + " " +
                    std::string(status == "cancelled" ? texts::taskCancelledWord : texts::taskFailedWord);
  if (task.reason && !task.reason->empty()) out += ": " + firstLine(*task.reason, kReasonChars);
  return Line{std::move(out), true};
}

std::optional<std::string> delivered(std::string_view text) {
  constexpr std::string_view prefix = goals::SubagentTasks::notificationPrefix;
  if (!text.starts_with(prefix)) return std::nullopt;
  std::string out(chat_texts::tasksDelivered);
  bool first = true;
  for (std::string_view piece : text::splitLines(text, text::LineBreaks::everyLineFeed, text::EmptyPieces::drop)) {
    // Only lines that start with the prefix are searched, so a task_id= inside other lines of the
    // text is not listed. Two such lines with task_id=a1 and task_id=b2 add "a1, b2" to the
    // notice.
    if (!piece.starts_with(prefix)) continue;
    const std::size_t at = piece.find(kTaskIDKey);
    if (at == std::string_view::npos) continue;
    std::string_view id = piece.substr(at + kTaskIDKey.size());
    // The id ends at the first white space, or at the line's end when there is none.
    for (std::size_t i = 0; i < id.size();) {
      const text::ScalarAt s = text::scalarAt(id, i);
      if (text::isWhiteSpace(s.scalar)) {
        id = id.substr(0, i);
        break;
      }
      i += s.length;
    }
    if (!first) out += ", ";
    out += id;
    // Cleared only once an id is written, so skipped lines leave no stray comma.
    first = false;
  }
  return out;
}

std::string liveRow(const goals::LiveRun& run, WallTime now) {
  namespace texts = chat_texts;
  std::string out = std::string(texts::liveRunMark) + run.name;
  if (run.background) out += texts::liveRunBackground;
  // Trimmed first, so a description of nothing but spaces adds no empty column.
  const std::string_view description = text::trim(run.description, text::TrimSet::whitespacesAndNewlines);
  if (!description.empty()) out += " · " + firstLine(description, kLiveDescriptionChars);
  out += " · " + (run.tool ? *run.tool : std::string(texts::liveRunThinking));
  out += " · " + StatusLine::compact(run.tokens) + std::string(texts::liveRunTokens);
  out += " · " + elapsed(std::chrono::duration<double>(now - run.start).count());
  return out;
}

std::string elapsed(double seconds) {
  // NaN fails the comparison and counts as 0, as negatives do. The cap keeps the cast within 64
  // bits, and fractions are dropped, so 59.9 shows as 59.
  const std::int64_t s = seconds > 0 ? static_cast<std::int64_t>(std::min(seconds, 9.0e15)) : 0;
  namespace texts = chat_texts;
  if (s <= 59) return std::to_string(s) + std::string(texts::seconds);
  if (s < 3600) {
    return std::to_string(s / 60) + std::string(texts::minutesAnd) + std::to_string(s % 60) +
           std::string(texts::seconds);
  }
  // From an hour on the seconds are dropped: 3,725 gives 1 hour and 125 / 60 = 2 minutes.
  return std::to_string(s / 3600) + std::string(texts::hoursAnd) + std::to_string((s % 3600) / 60) +
         std::string(texts::minutes);
}

std::string firstLine(std::string_view text, std::size_t max) {
  return text::ellipsized(text::firstNonEmptyLine(text), max);
}

}  // namespace quv::subagent_text
