#include "engine/session/transcript_reader.h"

#include "engine/json/json_dom.h"
#include "engine/session/session_decoding.h"
#include "engine/session/session_store.h"
#include "engine/session/transcript_file.h"

namespace quv::transcript_reader {

namespace {

enum class Verdict { event, skipped, malformed };

// One transcript line: an event (added to `out` when given), a line of a kind this version does not know
// (skipped), or malformed.
Verdict classify(json::DOMParser& parser, std::string_view bytes, std::vector<SessionEvent>* out,
                 std::size_t readableAfter = 0) {
  auto root = parser.parse(bytes, readableAfter);
  if (!root) return Verdict::malformed;
  bool unknownKind = false;
  // Made where the list keeps it, and taken back when the line is no event.
  std::optional<SessionEvent> scratch;
  SessionEvent& event = out ? out->emplace_back() : scratch.emplace();
  if (session_decoding::eventInto(event, *root, bytes, &unknownKind)) return Verdict::event;
  if (out) out->pop_back();
  return unknownKind ? Verdict::skipped : Verdict::malformed;
}

// Takes a transcript line by line.
class Decoder {
 public:
  explicit Decoder(const std::string& id) : id_(id) {}

  void line(const transcriptfile::Line& line) {
    switch (classify(parser_, line.bytes, &out_.events, line.readableAfter)) {
      case Verdict::event:
        return;
      case Verdict::skipped:
        return;
      case Verdict::malformed:
        break;
    }
    // The unfinished tail of an append that a crash interrupted: everything before it is whole.
    if (line.unterminated) {
      out_.tornLine = line.number;
    } else {
      out_.skippedLines.push_back(line.number);
    }
  }

  // Makes room at once for the events a file of `size` bytes may hold, judging by the first `consumed`.
  void expect(std::uint64_t size, std::uint64_t consumed) {
    if (consumed == 0 || out_.events.empty()) return;
    const double perByte = static_cast<double>(out_.events.size()) / static_cast<double>(consumed);
    out_.events.reserve(static_cast<std::size_t>(perByte * static_cast<double>(size) * 1.1) + 16);
  }

  std::expected<TranscriptRead, SessionStoreError> finish() {
    if (out_.events.empty() || out_.events.front().type != SessionEvent::Kind::header ||
        !out_.events.front().formatVersion) {
      return std::unexpected(SessionStoreError::missingHeader(id_));
    }
    if (*out_.events.front().formatVersion > SessionStore::formatVersion) {
      return std::unexpected(SessionStoreError::unsupportedFormat(*out_.events.front().formatVersion));
    }
    return std::move(out_);
  }

 private:
  const std::string& id_;
  json::DOMParser parser_;
  TranscriptRead out_;
};

}  // namespace

bool isWhole(std::string_view line) {
  json::DOMParser parser(line.size());
  return classify(parser, line, nullptr) != Verdict::malformed;
}

std::expected<TranscriptRead, SessionStoreError> parse(const std::string& id, std::string_view bytes) {
  Decoder decoder(id);
  for (const auto& line : transcriptfile::lines(bytes)) decoder.line(line);
  return decoder.finish();
}

std::expected<TranscriptRead, SessionStoreError> read(const std::string& id, const std::filesystem::path& path) {
  auto reader = transcriptfile::LineReader::open(path);
  if (!reader) return std::unexpected(SessionStoreError::notFound(id));
  Decoder decoder(id);
  // Once the first megabyte is in, the vector of events gets its likely size, rather than doubling
  // (and holding two copies while it moves) as it fills.
  bool sized = false;
  for (;;) {
    auto line = reader->next();
    if (!line) return std::unexpected(SessionStoreError::notFound(id));
    if (!*line) break;
    decoder.line(**line);
    if (!sized && reader->consumed() >= (1u << 20)) {
      decoder.expect(reader->size(), reader->consumed());
      sized = true;
    }
  }
  return decoder.finish();
}

}  // namespace quv::transcript_reader
