// The texts the workgroups topic of the app model says itself: refusals of background members, the resume
// notice, the single orchestrator's refusals and the group label.
#pragma once

#include <string>
#include <string_view>

namespace quv::app::back_member_texts {

// What every runner operation that needs the model answers once it is gone.
inline constexpr std::string_view quitting = "앱이 끝나는 중입니다";

inline constexpr std::string_view bypassForbidden =
    "조직 설정이 yolo(권한 확인 없이 실행)를 막고 있어 담당을 시작할 수 없습니다";
inline constexpr std::string_view noModel = "쓸 수 있는 모델이 없습니다: 로그인해 모델을 받으세요";
inline constexpr std::string_view sessionInUse = "다른 quv-mac이 쓰고 있는 세션입니다";

// Reopening a kept member.
inline constexpr std::string_view noSession = "세션이 없습니다";
inline constexpr std::string_view alreadyOpen = "이미 열려 있습니다";
inline constexpr std::string_view bypassForbiddenShort = "조직 설정이 yolo를 막습니다";
inline constexpr std::string_view sessionInUseShort = "다른 quv-mac이 쓰고 있습니다";
inline constexpr std::string_view resumeFailed = "워크그룹: 백그라운드 담당을 다시 시작하지 못했습니다: ";

// The single orchestrator.
inline constexpr std::string_view soloExtraStart = "quv workgroup create --solo는 담당을 받지 않습니다 (";
inline constexpr std::string_view soloExtraEnd = ") — 담당과 함께 쓰려면 --solo를 빼 주세요";
inline constexpr std::string_view soloNotOrchestrator =
    "quv workgroup create --solo: 이 세션의 역할이 orchestrator가 아닙니다 (/persona orchestrator) — 오케스트레이터 "
    "채널은 그 역할만 받습니다";
inline constexpr std::string_view soloAlready = "quv workgroup create --solo: 이 세션은 이미 오케스트레이터 채널에 있습니다";
inline constexpr std::string_view soloNotKept = "워크그룹: 이 단일 오케스트레이터를 다시 시작에 남기지 못했습니다: ";

// A workgroup as the runner names it to the user.
inline std::string groupLabel(std::string_view myAlias) {
  if (myAlias.empty()) return "워크그룹";
  return "워크그룹(나: " + std::string(myAlias) + ")";
}

}  // namespace quv::app::back_member_texts
