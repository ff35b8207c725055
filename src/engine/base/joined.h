// Texts joined into one with a separator between each two.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quv::text {

inline std::string joined(const std::vector<std::string>& pieces, std::string_view between) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += between;
    out += pieces[i];
  }
  return out;
}

}  // namespace quv::text
