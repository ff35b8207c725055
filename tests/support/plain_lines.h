// The lines of a well-formed body found byte by byte, the plain way: the reference the line splitter's tests and
// fuzz target compare its many-bytes-at-once search with. Breaks are LF, VT, FF, CR, NEL, LS and PS; empty
// lines are left out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quv::test {

inline std::vector<std::string> plainLines(std::string_view body) {
  std::vector<std::string> lines;
  std::string line;
  auto end = [&] {
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
  for (std::size_t i = 0; i < body.size(); ++i) {
    const std::string_view at = body.substr(i);
    if (at[0] >= '\n' && at[0] <= '\r') {
      end();
    } else if (at.starts_with("\xC2\x85")) {
      end();
      i += 1;
    } else if (at.starts_with("\xE2\x80\xA8") || at.starts_with("\xE2\x80\xA9")) {
      end();
      i += 2;
    } else {
      line += at[0];
    }
  }
  end();
  return lines;
}

}  // namespace quv::test
