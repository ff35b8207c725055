// The reason every part of a run gives when the user stopped the run: the denial of the approvals still
// waiting, and the end of a hook cut short.
#pragma once

#include <string_view>

namespace quv {

inline constexpr std::string_view runStoppedReason = "the run was stopped";

}  // namespace quv
