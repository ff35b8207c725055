#include "engine/session/transcript_reader.h"

#include "engine/session/session_store.h"
#include "engine/session/transcript_file.h"
#include "engine/session/transcript_line.h"

namespace quv::transcript_reader {

namespace {

using transcript_line::Verdict;

// Takes a transcript line by line.
class Decoder {
 public:
  explicit Decoder(const std::string& id) : id_(id) {}

  void line(const transcriptfile::Line& line) {
    switch (lines_.decode(line.bytes, &out_.events, line.readableAfter)) {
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
  transcript_line::Decoder lines_;
  TranscriptRead out_;
};

}  // namespace

bool isWhole(std::string_view line) {
  transcript_line::Decoder decoder(line.size());
  return decoder.decode(line, nullptr) != Verdict::malformed;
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
