// Decoding a transcript into events. Each line is an event, a line of a kind this version does not know
// (skipped), or malformed, which fails the read unless it is the last line and has no line feed: then it
// is the unfinished tail of an interrupted append, skipped and reported. Lines are decoded straight from
// the JSON parser's document, and a file is read a chunk at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session/session_event.h"
#include "engine/session/session_store_error.h"

namespace quv {

// What a transcript read found: the events, and the line of a torn final append that was skipped.
struct TranscriptRead {
  std::vector<SessionEvent> events;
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

}  // namespace transcript_reader
}  // namespace quv
