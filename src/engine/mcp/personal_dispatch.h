// The names of the personal dispatch service's servers, which no other default server may take.
#pragma once

#include <string_view>

namespace quv::personal_dispatch {

inline constexpr std::string_view name = "dispatch";
inline constexpr std::string_view bugsName = "dispatch-bugs";

}  // namespace quv::personal_dispatch
