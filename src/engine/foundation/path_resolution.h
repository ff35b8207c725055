// How a path written by the model becomes the absolute path it names. The permission gate and every tool
// resolve through these functions, so the path judged is the path used.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quv::path_resolution {

// The home folder of the user running quv: $HOME, else the password database, else "/".
std::string currentHome();
// The home folder of the named user from the password database, or nothing for an unknown user.
std::optional<std::string> homeOf(std::string_view user);

// `path` made absolute without cleaning: "~" and "~/…" in `home`, "~name" and "~name/…" in that user's home
// folder (an unknown user stays as written), a path beginning "/" as it is, anything else joined to `base`.
std::string absolute(std::string_view path, std::string_view base, std::string_view home);

// Removes empty and "." components and resolves ".." against the components before it (".." above the root
// stays at the root). Lexical: links are not looked at. Gives "/" for nothing left.
std::string clean(std::string_view path);

// absolute(), then clean(): the path a tool works on.
std::string resolve(std::string_view path, std::string_view base, std::string_view home);

}  // namespace quv::path_resolution
