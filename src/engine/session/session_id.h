// The one check every path built from a session id goes through. Ids reach the store from paired
// devices, the local bus and workgroups, so a name that could leave the sessions folder is refused.
#pragma once

#include <string_view>

namespace quv::sessionid {

// True for a name that stays one plain entry inside the sessions folder: not empty, no "/", no NUL,
// and not beginning with "." (so "." and ".." are refused too).
bool usable(std::string_view id);

}  // namespace quv::sessionid
