// An address or path without the "/" characters it ends with.
#pragma once

#include <string_view>

namespace quv {

constexpr std::string_view withoutTrailingSlashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

}  // namespace quv
