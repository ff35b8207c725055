// The texts the app model's dispatch side shows the user.
#pragma once

#include <string_view>

namespace quv::app::dispatch_texts {

// Followed by the error's description: the device id file could not be made, so nothing is announced.
inline constexpr std::string_view noDeviceID = "장치 ID를 만들지 못해 quv-dispatch에 알리지 않습니다: ";
// Renaming without a selected session that is announced.
inline constexpr std::string_view noSession = "보고 중인 세션이 없습니다";
// Followed by the naming rule: a refused dispatch name.
inline constexpr std::string_view nameRefused = "이름은 ";

}  // namespace quv::app::dispatch_texts
