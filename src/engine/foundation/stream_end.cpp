/*
 * Converts a stream's ending to text and back; both functions spell the names themselves and must
 * agree.
 */
#include "engine/foundation/stream_end.h"

namespace quv {

std::string_view streamEndText(StreamEnd end) { return end == StreamEnd::truncated ? "truncated" : "idle_timeout"; }

std::optional<StreamEnd> streamEndFromText(std::string_view text) {
  if (text == "truncated") return StreamEnd::truncated;
  if (text == "idle_timeout") return StreamEnd::idleTimeout;
  return std::nullopt;
}

}  // namespace quv
