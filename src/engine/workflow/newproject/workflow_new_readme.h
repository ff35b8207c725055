// The lines shown before a new project is made, and its README.md.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/files.h"
#include "engine/workflow/newproject/workflow_new_place.h"

namespace quv::workflow::workflow_new_core {

// Five lines, each starting with two spaces: the project, where it goes, the folder, the git steps and the
// GitLab settings.
std::vector<std::string> preview(const Place& place, std::string_view name, const Me& me, bool subdir,
                                 std::string_view installVar);
// The README's short description: the goal cut to 60 characters (grapheme clusters) and "…".
std::string readmePreview(std::string_view goal);
// README.md: the name, the goal (kept as written, or a placeholder line) and the direction and scope sections.
std::string readme(std::string_view name, std::string_view goal);
// Creates dir/README.md with `readme(name, goal)`; false, writing nothing, when anything is already there
// (a dangling link too). The file is never opened through a link.
std::expected<bool, files::FileError> writeReadme(const std::filesystem::path& dir, std::string_view name,
                                                  std::string_view goal);

}  // namespace quv::workflow::workflow_new_core
