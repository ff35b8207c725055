#include "engine/session/transcript_line.h"

#include "engine/session/session_decoding.h"

namespace quv::transcript_line {

namespace {

// The event of a line whose root is `root`, decoded into `event`.
template <typename View>
Verdict decodeRoot(const View& root, std::string_view bytes, SessionEvent& event) {
  bool unknownKind = false;
  if (session_decoding::eventInto(event, root, bytes, &unknownKind)) return Verdict::event;
  return unknownKind ? Verdict::skipped : Verdict::malformed;
}

// The same, added to `out` when given: made where the list keeps it, and taken back when the line is no event.
template <typename View>
Verdict decodeRoot(const View& root, std::string_view bytes, std::vector<SessionEvent>* out) {
  if (!out) {
    SessionEvent event;
    return decodeRoot(root, bytes, event);
  }
  const Verdict verdict = decodeRoot(root, bytes, out->emplace_back());
  if (verdict != Verdict::event) out->pop_back();
  return verdict;
}

}  // namespace

Verdict Decoder::decode(std::string_view bytes, std::vector<SessionEvent>* out, std::size_t readableAfter) {
  if (bytes.size() <= kScannedUpTo) {
    if (auto verdict = scanned(bytes, out)) return *verdict;
  }
  return parsed(bytes, out, readableAfter);
}

Verdict Decoder::parsed(std::string_view bytes, std::vector<SessionEvent>* out, std::size_t readableAfter) {
  auto root = parser_.parse(bytes, readableAfter);
  if (!root) return Verdict::malformed;
  return decodeRoot(*root, bytes, out);
}

std::optional<Verdict> Decoder::scanned(std::string_view bytes, std::vector<SessionEvent>* out) {
  auto root = scan_.read(bytes);
  if (!root) return std::nullopt;
  return decodeRoot(*root, bytes, out);
}

}  // namespace quv::transcript_line
