// The texts the loops-and-workgroups topic says itself about restarts, orchestrator ticks and workgroup
// requests run by themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/korean_particles.h"

namespace quv::app::coordination_texts {

// Before a restart, in the shown session; the loop phrase follows.
inline constexpr std::string_view restarting = "↻ 다시 시작합니다 — 이 세션을 다시 엽니다…";
// A loop file that could not be read back after the restart; the error's description follows.
inline constexpr std::string_view loopsNotResumed = "loop: the loops could not go on after the restart: ";

// A tick whose send was refused: the reason the send gave follows, or `tickCannotTake`.
inline constexpr std::string_view tickNotSent = "워크그룹: 오케스트레이터 회차를 보내지 못했습니다 — ";
inline constexpr std::string_view tickCannotTake = "세션이 지금 메시지를 받을 수 없습니다";

// Automatic handling switched off, as the reason a pushed request did not run, and its told-once key.
inline constexpr std::string_view autoOff = "이 세션의 자동 처리가 꺼져 있습니다 (/workgroup start)";
inline std::string autoOffKey() { return "wait:" + std::string(autoOff); }
// A found request whose send was refused.
inline std::string requestNotRun(std::string_view id) {
  return "워크그룹: 요청 " + korean::withParticle(id, korean::Particle::object) + " 실행하지 못했습니다";
}
// The warning line of a request that runs although its end-to-end check warned.
inline constexpr std::string_view warningHead = "워크그룹: ";

// The orchestrator channel's own notices (English, as the rest of the channel's).
inline constexpr std::string_view orchNotRunNow = "orchestrator channel: the request could not run now";
inline std::string orchLookFailed(std::string_view why, std::int64_t every) {
  return "orchestrator channel: could not look for requests — " + std::string(why) + "; tried again in " +
         std::to_string(every) + " s";
}
inline std::string orchReadFailed(std::string_view why) {
  return "orchestrator channel: could not read a request — " + std::string(why) + "; tried again at the next look";
}

}  // namespace quv::app::coordination_texts
