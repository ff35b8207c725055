/*
 * Turns goal events, automatic goal prompts and goal snapshots into the short Korean texts shown
 * to the user. An event goes through line and a prompt through prompt, while badge and rows
 * describe the current snapshot and both get their running time from elapsed. Cause names pass
 * through one table for event lines and the status row alike. No state is kept between calls, and
 * a missing snapshot or record gives no badge, no rows and zero elapsed time.
 */
#include "core/status/goal_text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "core/status/status_line.h"
#include "engine/base/text.h"
#include "engine/goals/goal_events.h"
#include "engine/goals/goal_prompts.h"
#include "engine/json/json_members.h"
#include "engine/json/json_value.h"
#include "engine/session/session_text.h"
#include "engine/tools/wait_poll.h"

namespace quv::goal_text {
namespace {

// Applied through text::ellipsized, while the three limits below cut with text::graphemePrefix,
// which counts whole user-perceived characters.
constexpr std::size_t kReasonChars = 160;
constexpr std::size_t kFeedbackChars = 200;
constexpr std::size_t kLastReasonChars = 200;
constexpr std::size_t kLastVerdictChars = 300;
// Shared with the goal prompts, so the line that prompt looks for keeps matching when the wording
// changes there.
constexpr std::string_view kFeedbackPrefix = goals::verifierFeedback;
constexpr std::string_view kNoLimit = " (상한 없음)";
// Used for display only. The label of "no_progress" in cause spells out its own 3, so both have to
// change together.
constexpr std::int64_t kNoProgressLimit = 3;

// A string member of the payload; empty when missing or of another kind.
std::string member(const JSONValue& payload, std::string_view key) {
  return std::string(json_members::stringOrEmpty(payload, key));
}

// " (" + the first 200 characters of the last reason + ")" after a failed verification; else nothing.
std::string lastReason(const JSONValue& payload) {
  if (member(payload, "cause") != "verifier_failed") return {};
  const std::string reason = member(payload, "last_reason");
  if (reason.empty()) return {};
  return " (" + std::string(text::graphemePrefix(reason, kLastReasonChars)) + ")";
}

// A missing or unknown decision reads as not yet met, and only an impossible goal marks the line
// as failed.
Line verdictLine(const JSONValue& payload) {
  const std::string decision = member(payload, "decision");
  Line out;
  if (decision == goals::GoalVerdict::met) {
    out.text = "검증: 달성";
  } else if (decision == goals::GoalVerdict::impossible) {
    out.text = "검증: 이룰 수 없음";
    out.failed = true;
  } else if (decision == goals::GoalVerdict::waiting) {
    out.text = "검증: 사용자 답 대기";
  } else {
    out.text = "검증: 아직 아님";
  }
  const std::string reason = verdictReason(member(payload, "reason"));
  if (!reason.empty()) out.text += " — " + reason;
  return out;
}

// Claims that are missing or not an array count as 0, so a checkpoint line can still be written.
std::size_t claimCount(const JSONValue& payload) {
  const JSONValue* claims = payload.find("claims");
  const JSONArray* list = claims ? claims->asArray() : nullptr;
  return list ? list->size() : 0;
}

// Whole seconds, cut toward zero, never below 0.
std::int64_t wholeSeconds(double seconds) { return std::max<std::int64_t>(0, json::saturatingInt(seconds)); }

// " (상한 없음)" without a budget, else " / " and the budget.
std::string budgetSuffix(std::int64_t budget, const std::string& shown) {
  // With 12 used, a budget of 20 gives "12 / 20" and a budget of 0 gives "12 (상한 없음)". Callers
  // format the budget before the call, even when it is then dropped.
  return budget < 1 ? std::string(kNoLimit) : " / " + shown;
}

// The record must be present, as it is dereferenced unchecked; rows tests it first.
std::string statusValue(const goals::GoalSnapshot& snapshot) {
  const goals::GoalRecord& record = *snapshot.record;
  std::string out(status(record.status));
  // Causes that only say the goal was set or replaced add nothing to the status. A paused goal
  // whose cause text is "pause" reads "멈춤 (사용자가 멈춤)".
  if (record.cause != goals::GoalCause::set && record.cause != goals::GoalCause::replace) {
    out += " (" + cause(goals::causeText(record.cause)) + ")";
  }
  if (record.windDown) out += ", 인계 턴";
  if (record.status == goals::GoalStatus::blocked && !snapshot.blockerKind.empty()) {
    out += ", " + snapshot.blockerKind;
  }
  return out;
}

}  // namespace

// Gives nothing for other kinds of event, for a goal event without payload and for an action not
// listed here, so callers must expect events that have no line.
std::optional<Line> line(const SessionEvent& event) {
  if (event.type != SessionEvent::Kind::goal || !event.payload) return std::nullopt;
  const JSONValue payload = event.payload->value();
  namespace action = goals::action;
  const std::string act = member(payload, "action");
  const std::string causeLabel = cause(member(payload, "cause"));
  if (act == action::set) return Line{"목표를 정했습니다: " + member(payload, "objective")};
  if (act == action::approve) return Line{"제안된 목표를 승인했습니다"};
  if (act == action::reject) return Line{"제안된 목표를 거절했습니다"};
  if (act == action::proposal) return Line{"모델이 목표를 제안했습니다: " + member(payload, "objective")};
  if (act == action::verdict) return verdictLine(payload);
  if (act == action::complete) return Line{"목표를 달성했습니다 (검증됨)"};
  if (act == action::impossible) return Line{"목표를 이룰 수 없어 끝냈습니다", true};
  if (act == action::pause) {
    // Waiting for the user's answer is the one pause not marked as failed. Any other pause is, and
    // reads for example "목표를 멈췄습니다: 검증하지 못함 (reason)" when the verifier failed and left a reason.
    if (member(payload, "cause") == "awaiting_user") {
      return Line{"목표를 멈췄습니다: 사용자 답 대기 — 답을 보내면 다시 이어 갑니다"};
    }
    return Line{"목표를 멈췄습니다: " + causeLabel + lastReason(payload), true};
  }
  if (act == action::resume) return Line{"목표를 다시 시작했습니다"};
  if (act == action::clear) return Line{"목표를 지웠습니다"};
  if (act == action::windDown) return Line{"예산을 다 써서 인계 요약을 한 번 받습니다: " + causeLabel, true};
  if (act == action::stop) return Line{"목표를 멈췄습니다: " + causeLabel, true};
  if (act == action::terminalProposal) {
    // Any status other than "complete" is worded as a blocked proposal.
    const bool complete = member(payload, "status") == "complete";
    return Line{std::string("모델이 목표 ") + (complete ? "완료" : "막힘") + "를 제안했습니다. 검증기가 판단합니다"};
  }
  if (act == action::blocked) return Line{"목표가 막혔습니다 (" + member(payload, "blocker_kind") + ")", true};
  if (act == action::checkpoint) {
    return Line{"목표 증거를 요약했습니다 (" + std::to_string(claimCount(payload)) + "개)"};
  }
  return std::nullopt;
}

// Text that goals::promptKind does not recognise, or a kind not handled here, gives nothing; it is
// then not one of the automatic prompts this function can summarise.
std::optional<std::string> prompt(std::string_view text) {
  const std::optional<std::string_view> kind = goals::promptKind(text);
  if (!kind) return std::nullopt;
  if (*kind == "initial") return "목표 자율 실행을 시작합니다";
  if (*kind == "wind_down") return "예산을 다 써서 인계 요약을 요청합니다";
  if (*kind != "continue") return std::nullopt;
  std::string out = "목표를 아직 이루지 못해 자율로 계속합니다";
  // Only the first line with the feedback prefix is used, and only what follows the prefix on that
  // line. Without such a line the summary stands alone.
  for (std::string_view piece : text::splitLines(text, text::LineBreaks::everyLineFeed, text::EmptyPieces::keep)) {
    if (!piece.starts_with(kFeedbackPrefix)) continue;
    out += " — ";
    out += text::graphemePrefix(piece.substr(kFeedbackPrefix.size()), kFeedbackChars);
    break;
  }
  return out;
}

std::string_view status(goals::GoalStatus status) {
  // There is no default case, so a compiler that checks enum switches can report a newly added
  // status. The empty text after the switch covers values outside the enum.
  switch (status) {
    case goals::GoalStatus::active:
      return "진행 중";
    case goals::GoalStatus::paused:
      return "멈춤";
    case goals::GoalStatus::complete:
      return "달성";
    case goals::GoalStatus::impossible:
      return "이룰 수 없음";
    case goals::GoalStatus::blocked:
      return "막힘";
  }
  return "";
}

// A cause missing from the table is returned as it came, so a new one appears untranslated rather
// than vanishing. The array size has to grow with each added pair.
std::string cause(std::string_view raw) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> labels{{
      {"turn_budget", "턴 예산을 다 씀"},
      {"token_budget", "토큰 예산을 다 씀"},
      {"active_time_budget", "시간 예산을 다 씀"},
      {"no_progress", "도구 작업 없이 3턴"},
      {"verifier_failed", "검증하지 못함"},
      {"interrupt", "실행을 멈춤"},
      {"pause", "사용자가 멈춤"},
      {"awaiting_user", "사용자 답 대기"},
      {"checkpoint_stalled", "증거 요약이 3번 실패함"},
      {"met", "검증됨"},
      {"impossible", "이룰 수 없음"},
      {"blocked", "막힘"},
      {"set", "설정"},
      {"replace", "설정"},
      {"resume", "다시 시작"},
      {"clear", "지움"},
  }};
  for (const auto& [key, label] : labels) {
    if (key == raw) return std::string(label);
  }
  return std::string(raw);
}

std::string verdictReason(std::string_view text) {
  // White space is collapsed before the text is shortened, so runs of blanks and line breaks do
  // not use up the limit and the reason stays on one line.
  return text::ellipsized(sessiontext::collapseWhitespace(text), kReasonChars);
}

// Units are cut, not rounded: 59.9 gives "59s", 3599 gives "59m" and 3725 gives "1h02m".
std::string shortDuration(double seconds) {
  const std::int64_t s = wholeSeconds(seconds);
  if (s < 60) return std::to_string(s) + "s";
  if (s < 3600) return std::to_string(s / 60) + "m";
  return fmt::format("{}h{:02}m", s / 3600, s % 3600 / 60);
}

std::string goDuration(double seconds) {
  // The fraction is dropped first, so the shared formatter receives whole seconds, never negative
  // ones.
  return bash_wait::goDuration(static_cast<double>(wholeSeconds(seconds)));
}

std::string activeValue(double seconds, std::int64_t budgetMS) {
  // Whether there is a limit is decided on the milliseconds, but the limit is shown in whole
  // seconds: 90500 is shown as 90 seconds.
  return goDuration(seconds) + budgetSuffix(budgetMS, goDuration(static_cast<double>(budgetMS / 1000)));
}

double elapsed(const goals::GoalSnapshot* snapshot, WallTime now, std::optional<WallTime> runStart) {
  if (!snapshot || !snapshot->record) return 0;
  const goals::GoalRecord& record = *snapshot->record;
  double seconds = static_cast<double>(record.activeTimeMS) / 1000;
  if (record.status == goals::GoalStatus::active && runStart) {
    // Counts from the later of the goal's activation and the run's start, so time before either is
    // left out. With 90 stored seconds, activation at 10:00:00, a run from 10:00:30 and now
    // 10:01:00, the result is 120.
    const WallTime start = std::max(snapshot->activeSince.value_or(*runStart), *runStart);
    // If the wall clock was set back behind the start, the stored time is returned without a
    // negative part.
    if (now > start) seconds += std::chrono::duration<double>(now - start).count();
  }
  return seconds;
}

std::optional<std::string> badge(const goals::GoalSnapshot* snapshot, WallTime now,
                                 std::optional<WallTime> runStart) {
  if (!snapshot || !snapshot->record) return std::nullopt;
  const goals::GoalRecord& record = *snapshot->record;
  // Only paused and active goals have a badge; complete, impossible and blocked ones show none.
  switch (record.status) {
    case goals::GoalStatus::paused:
      return record.cause == goals::GoalCause::awaitingUser ? "◎ goal waiting" : "◎ goal paused";
    case goals::GoalStatus::active:
      return "◎ goal " + shortDuration(elapsed(snapshot, now, runStart));
    default:
      return std::nullopt;
  }
}

// The first five rows are there for every record, in this order. Up to three more follow when
// there are turns without tools, a last verification reason or a proposal awaiting the verifier.
std::vector<Row> rows(const goals::GoalSnapshot* snapshot, WallTime now, std::optional<WallTime> runStart) {
  if (!snapshot || !snapshot->record) return {};
  const goals::GoalRecord& record = *snapshot->record;
  std::vector<Row> out{
      {"상태", statusValue(*snapshot)},
      {"목표", record.objective},
      {"턴", std::to_string(record.turnCount) + budgetSuffix(record.turnBudget, std::to_string(record.turnBudget))},
      {"토큰", StatusLine::compact(record.tokensUsed) +
                   budgetSuffix(record.tokenBudget, StatusLine::compact(record.tokenBudget))},
      {"활성 시간", activeValue(elapsed(snapshot, now, runStart), record.activeTimeBudgetMS)},
  };
  if (record.noProgressTurns >= 1) {
    out.push_back({"도구 없는 턴", std::to_string(record.noProgressTurns) + " / " + std::to_string(kNoProgressLimit)});
  }
  if (!record.lastReason.empty()) {
    out.push_back({"마지막 검증", std::string(text::graphemePrefix(record.lastReason, kLastVerdictChars))});
  }
  // A proposed objective gets no row here. Of the remaining kinds, any that is not the complete
  // one is shown as a blocked proposal.
  if (snapshot->pending && snapshot->pending->kind != goals::GoalProposal::objectiveKind) {
    out.push_back({"검증 대기", snapshot->pending->kind == goals::GoalProposal::completeKind ? "완료 제안" : "막힘 제안"});
  }
  return out;
}

}  // namespace quv::goal_text
