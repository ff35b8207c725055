#include "core/status/goal_text.h"

#include <array>
#include <utility>

#include "engine/base/text.h"
#include "engine/goals/goal_events.h"
#include "engine/goals/goal_prompts.h"
#include "engine/json/json_members.h"
#include "engine/session/session_text.h"

namespace quv::goal_text {
namespace {

constexpr std::size_t kReasonChars = 160;
constexpr std::size_t kFeedbackChars = 200;
constexpr std::size_t kLastReasonChars = 200;
constexpr std::string_view kFeedbackPrefix = "Verifier feedback: ";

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

std::size_t claimCount(const JSONValue& payload) {
  const JSONValue* claims = payload.find("claims");
  const JSONArray* list = claims ? claims->asArray() : nullptr;
  return list ? list->size() : 0;
}

}  // namespace

std::optional<Line> line(const SessionEvent& event) {
  if (event.type != SessionEvent::Kind::goal || !event.payload) return std::nullopt;
  const JSONValue& payload = *event.payload;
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
    const bool complete = member(payload, "status") == "complete";
    return Line{std::string("모델이 목표 ") + (complete ? "완료" : "막힘") + "를 제안했습니다. 검증기가 판단합니다"};
  }
  if (act == action::blocked) return Line{"목표가 막혔습니다 (" + member(payload, "blocker_kind") + ")", true};
  if (act == action::checkpoint) {
    return Line{"목표 증거를 요약했습니다 (" + std::to_string(claimCount(payload)) + "개)"};
  }
  return std::nullopt;
}

std::optional<std::string> prompt(std::string_view text) {
  const std::optional<std::string_view> kind = goals::promptKind(text);
  if (!kind) return std::nullopt;
  if (*kind == "initial") return "목표 자율 실행을 시작합니다";
  if (*kind == "wind_down") return "예산을 다 써서 인계 요약을 요청합니다";
  if (*kind != "continue") return std::nullopt;
  std::string out = "목표를 아직 이루지 못해 자율로 계속합니다";
  for (std::string_view piece : text::splitLines(text, text::LineBreaks::everyLineFeed, text::EmptyPieces::keep)) {
    if (!piece.starts_with(kFeedbackPrefix)) continue;
    out += " — ";
    out += text::graphemePrefix(piece.substr(kFeedbackPrefix.size()), kFeedbackChars);
    break;
  }
  return out;
}

std::string_view status(goals::GoalStatus status) {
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
  return text::ellipsized(sessiontext::collapseWhitespace(text), kReasonChars);
}

}  // namespace quv::goal_text
