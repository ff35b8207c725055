// The long workgroup texts kept as files under texts/ and built into the program byte for byte.
#pragma once

#include <string_view>

namespace quv::workgroup_files {

// The text of texts/<path>, without its final line feed; the empty text when there is no such file.
std::string_view get(std::string_view path);

}  // namespace quv::workgroup_files
