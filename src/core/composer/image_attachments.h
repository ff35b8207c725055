// Images attached to a draft, and the texts around them.
#pragma once

#include <string>
#include <string_view>

namespace quv {

struct ImageAttachments {
  // The transcript's row for an image of a format ("png"): one a tool showed to the model, or one the user
  // attached.
  static std::string line(std::string_view format, bool fromTool);
};

}  // namespace quv
