// The one check every path built from a session id goes through. Ids reach the store from paired
// devices, the local bus and workgroups, so a name that could leave the sessions folder is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quv::sessionid {

// True for a name that stays one plain entry inside the sessions folder: not empty, no "/", no NUL,
// and not beginning with "." (so "." and ".." are refused too).
bool usable(std::string_view id);

// The folder of session `id` in `sessionsFolder`, when the id is usable and no folder on the way from
// `trusted` (a folder above or equal to `sessionsFolder`, not itself checked) down to the session's own is a
// symbolic link or anything but a folder; missing folders are fine. Nothing otherwise, so that no operation
// on a session reads or writes outside the store through a link placed inside it.
std::optional<std::filesystem::path> folder(const std::filesystem::path& sessionsFolder, std::string_view id,
                                            const std::filesystem::path& trusted);

}  // namespace quv::sessionid
