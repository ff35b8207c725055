// A folder path as the views show it: the user's home folder at its start becomes "~". Only a whole path
// component counts, so with home /home/ann the folder /home/anna/src stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace quv::home_path {

// "~" for the home folder itself, "~/rest" for a path inside it, the path unchanged otherwise (also when
// `home` is empty or "/"). Trailing slashes of `home` do not count.
std::string abbreviated(std::string_view path, std::string_view home);

}  // namespace quv::home_path
