// Decoding a transcript into events. Each line is an event, a line of a kind this version does not know
// (skipped), or unreadable: an unreadable line is skipped and reported, so one damaged line (two writers
// that raced, a disk fault) never costs the rest of the session; when it is the last line and has no line
// feed it is the unfinished tail of an interrupted append. Lines are decoded as transcript_line.h reads
// them, and a file is read a chunk at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session/session_event.h"
#include "engine/session/session_store_error.h"

namespace quv {

// What a transcript read found: the events, and the unreadable lines that were skipped.
struct TranscriptRead {
  std::vector<SessionEvent> events;
  // The numbers of the unreadable lines before the last one (a line keeps its number whatever is skipped).
  std::vector<std::int64_t> skippedLines;
  // The number of the last line when it was the unfinished tail of an interrupted append (no final line
  // feed and not decodable). It is skipped, and cut off before the next append.
  std::optional<std::int64_t> tornLine;
};

namespace transcript_reader {

// Whether one line reads as an event or as a line of a kind this version does not know.
bool isWhole(std::string_view line);

// The transcript in `bytes`; `id` names the session in errors.
std::expected<TranscriptRead, SessionStoreError> parse(const std::string& id, std::string_view bytes);

// The transcript file at `path`; a file that cannot be opened or read is not found.
std::expected<TranscriptRead, SessionStoreError> read(const std::string& id, const std::filesystem::path& path);

// The same, handing each event to `take` as it is decoded instead of keeping it (the read's `events` stay
// empty), so a long file is never held whole. Nothing is handed unless the first event is a header this version
// reads; a read that fails later has handed the events before the failure.
using EventTaker = std::function<void(SessionEvent&&)>;
std::expected<TranscriptRead, SessionStoreError> readEach(const std::string& id, const std::filesystem::path& path,
                                                          const EventTaker& take);

}  // namespace transcript_reader
}  // namespace quv
