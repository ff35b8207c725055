// How the workgroup files name a project folder: the lexical normal form of its path and the folder key, the first
// 16 hexadecimal digits of the SHA-256 of that form, which the lock and handover files carry in their names.
#pragma once

#include <string>
#include <string_view>

namespace quv::workgroup_folder {

// Purely lexical: "." pieces and empty pieces go, ".." removes the piece before it (at the root it is dropped,
// in a relative path it stays when nothing is left to remove); no links are resolved and "~" stays as it is.
// An empty path gives ".".
std::string clean(std::string_view path);
// 16 lower-case hexadecimal digits.
std::string key(std::string_view folder);

}  // namespace quv::workgroup_folder
