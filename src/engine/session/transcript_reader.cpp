#include "engine/session/transcript_reader.h"

#include <optional>

#include "engine/session/session_store.h"
#include "engine/session/transcript_file.h"
#include "engine/session/transcript_line.h"

namespace quv::transcript_reader {

namespace {

using transcript_line::Verdict;

// Why a transcript whose first event is `first` cannot be read, if it cannot.
std::optional<SessionStoreError> headerError(const std::string& id, const SessionEvent* first) {
  if (first == nullptr || first->type != SessionEvent::Kind::header || !first->formatVersion) {
    return SessionStoreError::missingHeader(id);
  }
  if (*first->formatVersion > SessionStore::formatVersion) return SessionStoreError::unsupportedFormat(*first->formatVersion);
  return std::nullopt;
}

// Takes a transcript line by line, keeping the events or handing each to a taker.
class Decoder {
 public:
  explicit Decoder(const std::string& id, const EventTaker* take = nullptr) : id_(id), take_(take) {}

  void line(const transcriptfile::Line& line) {
    switch (lines_.decode(line.bytes, &out_.events, line.readableAfter)) {
      case Verdict::event:
        hand();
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

  // Whether reading on can change the outcome (a handed read whose header is wrong cannot).
  bool failed() const { return headerChecked_ && error_; }

  // Makes room at once for the events a file of `size` bytes may hold, judging by the first `consumed`.
  void expect(std::uint64_t size, std::uint64_t consumed) {
    if (take_ != nullptr || consumed == 0 || out_.events.empty()) return;
    const double perByte = static_cast<double>(out_.events.size()) / static_cast<double>(consumed);
    out_.events.reserve(static_cast<std::size_t>(perByte * static_cast<double>(size) * 1.1) + 16);
  }

  std::expected<TranscriptRead, SessionStoreError> finish() {
    if (!headerChecked_) error_ = headerError(id_, out_.events.empty() ? nullptr : &out_.events.front());
    if (error_) return std::unexpected(*error_);
    return std::move(out_);
  }

 private:
  // Hands the new events over, once the first showed a header this version reads.
  void hand() {
    if (take_ == nullptr) return;
    if (!headerChecked_) {
      headerChecked_ = true;
      error_ = headerError(id_, &out_.events.front());
    }
    if (!error_) {
      for (SessionEvent& event : out_.events) (*take_)(std::move(event));
    }
    out_.events.clear();
  }

  const std::string& id_;
  const EventTaker* take_;
  transcript_line::Decoder lines_;
  TranscriptRead out_;
  bool headerChecked_ = false;
  std::optional<SessionStoreError> error_;
};

// Reads the file through the decoder.
std::expected<TranscriptRead, SessionStoreError> readThrough(const std::string& id, const std::filesystem::path& path,
                                                             const EventTaker* take) {
  auto reader = transcriptfile::LineReader::open(path);
  if (!reader) return std::unexpected(SessionStoreError::notFound(id));
  Decoder decoder(id, take);
  // Once the first megabyte is in, the vector of events gets its likely size, rather than doubling
  // (and holding two copies while it moves) as it fills.
  bool sized = false;
  while (!decoder.failed()) {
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
  return readThrough(id, path, nullptr);
}

std::expected<TranscriptRead, SessionStoreError> readEach(const std::string& id, const std::filesystem::path& path,
                                                          const EventTaker& take) {
  return readThrough(id, path, &take);
}

}  // namespace quv::transcript_reader
