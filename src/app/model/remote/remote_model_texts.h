// The texts the paired-device topic sends back to a device, and the reasons it gives the engine.
#pragma once

#include <string_view>

#include "app/model/sessions/state/model_texts.h"
#include "core/settings/approval_center.h"
#include "engine/goals/loop_text.h"

namespace quv::app::remote_model_texts {

// A message the session did not take: the prefix, then the reason the app gave, or the fallback.
inline constexpr std::string_view notSent = "remote: not sent — ";
inline constexpr std::string_view cannotTake = loop_text::cannotTake;
inline constexpr std::string_view shownOnly = "remote: this command works on the session shown on the PC; open it there first";
inline constexpr std::string_view cannotCompact = "remote: the conversation cannot be compacted now";
inline constexpr std::string_view notAvailable = "remote: not available from a device";
inline constexpr std::string_view statusHead = "원격 제어: ";
inline constexpr std::string_view dispatchHead = "dispatch: ";
inline constexpr std::string_view interrupted = ApprovalCenter::remoteInterrupt;

// A "!" line typed on a device: it waits for the person at the PC, who is asked as for a tool call.
inline constexpr std::string_view shellWaits = "remote: the shell line waits for approval on the PC";
inline constexpr std::string_view shellNotRun = "remote: the shell line was not run";
inline constexpr std::string_view shellReason = "a paired device asked to run this shell command";
inline constexpr std::string_view shellDescription = model_texts::userShellDescription;

// Who answered an approval on the PC, for the device.
inline constexpr std::string_view byPC = "tui";
inline constexpr std::string_view byDevice = "device";

}  // namespace quv::app::remote_model_texts
