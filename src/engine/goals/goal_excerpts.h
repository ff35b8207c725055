// Bounded plain-text excerpts of a session transcript, as the goal verifier and the evidence catalogue
// see it: one line per event, the transcript window, the cited records, the proof kind and preview of an
// evidence record, and the two length operations every goal limit uses. Lengths are bytes of UTF-8; a
// cut keeps whole grapheme clusters only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session/session_event.h"

namespace quv::goals {

inline constexpr std::string_view clippedMarker = "\u2026[clipped]";
inline constexpr std::string_view ellipsis = "\u2026";

namespace proof {
inline constexpr std::string_view deliveredOutput = "delivered_output";
inline constexpr std::string_view externalFact = "external_fact";
inline constexpr std::string_view userInput = "user_input";
}  // namespace proof

// The text when it has at most `n` bytes, else its longest run of leading whole characters within `n`.
std::string_view prefix(std::string_view text, std::size_t n);
// The text when it has at most `n` bytes, else prefix(text, n) followed by `marker`.
std::string clip(std::string_view text, std::size_t n, std::string_view marker);

// One event as one line of the transcript window, line break included.
std::string render(const SessionEvent& event);
// The newest events whose lines fit in `cap` bytes together, oldest first (the newest always, cut to
// `cap` when it alone is longer); the walk stops at the first older event that does not fit.
std::string flatten(const std::vector<SessionEvent>& events, std::size_t cap);
// The events whose uuid is among `refs`, in transcript order, each with its uuid, kind and proof kind;
// cut to `cap` bytes as soon as it grows beyond.
std::string flattenCited(const std::vector<SessionEvent>& events, const std::vector<std::string>& refs,
                         std::size_t cap);
// What an event proves when cited: "delivered_output", "external_fact", "user_input" or nothing.
std::optional<std::string_view> proofKind(const SessionEvent& event);
// A short text of the event's text blocks and tool results (about 80 bytes; never cut as a whole).
std::string preview(const SessionEvent& event);

}  // namespace quv::goals
