// The line splitter gives the same non-empty, valid UTF-8 lines however the body is cut into pieces, and for a
// well-formed body the lines a plain byte-by-byte search gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/text.h"
#include "engine/net/line_splitter.h"
#include "../support/plain_lines.h"

using quv::test::plainLines;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the piece size (small, or up to past the 64 bytes searched at once), the rest is the body.
  const std::size_t step = data[0] < 128 ? 1 + data[0] % 16 : 1 + data[0] % 160;
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::string> whole, pieces;
  quv::net::LineSplitter a, b;
  a.feed(body, whole);
  a.finish(whole);
  for (std::size_t at = 0; at < body.size(); at += step) b.feed(body.substr(at, step), pieces);
  b.finish(pieces);

  if (whole != pieces) std::abort();
  if (quv::text::isValidUTF8(body) && whole != plainLines(body)) std::abort();
  for (const auto& line : whole) {
    if (line.empty() || !quv::text::isValidUTF8(line)) std::abort();
    if (line.find_first_of("\n\r\v\f") != std::string::npos) std::abort();
    if (line.find("\xC2\x85") != std::string::npos || line.find("\xE2\x80\xA8") != std::string::npos ||
        line.find("\xE2\x80\xA9") != std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
