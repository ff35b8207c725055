// Where git and glab are looked for: the process PATH, then the PATH the user's login shell builds, then
// /usr/local/bin and ~/.local/bin. Only absolute folders are searched: an empty or relative PATH entry
// would name the folder quv happens to run in, and a git or glab lying there must not run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quv::workflow::gitlab {

// The non-empty pieces of a PATH value between its ":", in order.
std::vector<std::string> pathPieces(std::string_view path);
// The folders searched after both PATHs: "/usr/local/bin", then ".local/bin" in `home` (left out when
// `home` is not absolute).
std::vector<std::string> userToolDirs(std::string_view home);
// The process PATH's folders, the login PATH's, then userToolDirs, each kept the first time its exact text
// occurs ("/usr/bin" and "/usr/bin/" are two); empty entries dropped. `home` defaults to $HOME, else the
// account's home folder.
std::vector<std::string> searchDirs(std::optional<std::string_view> processPath, std::string_view loginPath);
std::vector<std::string> searchDirs(std::optional<std::string_view> processPath, std::string_view loginPath,
                                    std::string_view home);
// The first `name` in the absolute `folders`, in order, that is a file (links followed) this user may run;
// nothing when there is none. Relative and empty folders are passed over.
std::optional<std::filesystem::path> find(std::string_view name, const std::vector<std::string>& folders);

}  // namespace quv::workflow::gitlab
