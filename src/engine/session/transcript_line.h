// One transcript line read as an event, as a line of a kind this version does not know, or as unreadable.
// Most lines are events of a plain form: those are decoded by a direct scan of their text (json/scan_view.h),
// which reads them as the full parse would and decodes a long text's escapes once, straight into the event's
// own string; every other line, and every very long one, goes through the full parse (json/json_dom.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/json/json_dom.h"
#include "engine/json/scan_view.h"
#include "engine/session/session_event.h"

namespace quv::transcript_line {

enum class Verdict { event, skipped, malformed };

class Decoder {
 public:
  // Lines longer than this go to the full parse: the scan keeps room for a value a byte of the longest line.
  static constexpr std::size_t kScannedUpTo = 64 << 10;

  explicit Decoder(std::size_t capacity = 4096) : parser_(capacity) {}

  // The line `bytes`; its event is added to `out` when given. `readableAfter`: how many bytes after the line
  // may be read (json::DOMParser::parse).
  Verdict decode(std::string_view bytes, std::vector<SessionEvent>* out, std::size_t readableAfter = 0);

  // Each way alone, for tests that hold the two to the same answers: the full parse, and the direct scan
  // (nothing when the line is not of the form it reads, whatever its length).
  Verdict parsed(std::string_view bytes, std::vector<SessionEvent>* out, std::size_t readableAfter = 0);
  std::optional<Verdict> scanned(std::string_view bytes, std::vector<SessionEvent>* out);

 private:
  json::DOMParser parser_;
  json::ScanDocument scan_;
};

}  // namespace quv::transcript_line
