// Creating a missing settings file for the user to fill in: its folder and any missing parents first (mode
// 0700; a failure there is left to the create to report), then the file itself holding `text` ("{}" and a line
// feed unless told otherwise), mode 0600. The create is exclusive and follows no symbolic link, so a link planted at the path is never
// written through and a file that appeared in the meantime is never truncated.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "engine/base/files.h"

namespace quv::settings_file_create {

inline constexpr std::string_view emptyText = "{}\n";

std::expected<void, files::FileError> create(const std::filesystem::path& file, std::string_view text = emptyText);

}  // namespace quv::settings_file_create
