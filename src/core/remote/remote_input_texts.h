// The texts a paired device reads back when its input is refused or queued, the notice shown on the PC once
// a device has sent input, and the pieces of the cut marker of shrunk tool inputs.
#pragma once

#include <string_view>

namespace quv::remote_input_texts {

inline constexpr std::string_view busyApproval = "remote: an approval is open on the PC — answer it there first";
inline constexpr std::string_view queued = "remote: queued — it goes in at the next turn";
inline constexpr std::string_view joined =
    "원격 기기가 입력했습니다. 앱을 끌 때까지 셸·git 명령과 나중에 코드가 실행될 수 있는 쓰기는 이 PC에서 승인해야 "
    "하고, 언어 서버와 자동 메모리는 꺼집니다.";

// Refusals of a slash command: "/" + the command word + one of these.
inline constexpr std::string_view notFromDevice = " is not available from a device; use it on the PC";
inline constexpr std::string_view opensWindowWithArgument =
    " opens a window on the PC; send it with an argument or use the PC";
inline constexpr std::string_view opensWindow = " opens a window on the PC; use the PC";
inline constexpr std::string_view startsBackground = " starts background sessions of its own; use it on the PC";
inline constexpr std::string_view startsRuns = " starts runs of its own; use it on the PC";
inline constexpr std::string_view startNotFromDevice = " start is not available from a device; use it on the PC";

// The reason of an approval denied on the device.
inline constexpr std::string_view deniedReason = "denied from a remote device";
// Follows the kept characters of a cut string, with no space before it.
inline constexpr std::string_view cutMarker = "… (cut)";

}  // namespace quv::remote_input_texts
