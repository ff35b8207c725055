// How much of a long chat is drawn: the segments of the last few user turns, with a button that unfolds
// more turns at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/transcript/chat_display.h"

namespace quv::chat_window {

inline constexpr std::size_t initialTurns = 20;  // user turns drawn when a chat is opened
inline constexpr std::size_t stepTurns = 20;     // user turns added by each request for earlier turns

// Whether a segment begins a user turn (the user's message).
bool isUserTurn(const ChatSegment& segment);
// The index of the first segment to draw so that `turns` user turns are drawn (at least one); 0 draws all.
std::size_t start(std::span<const ChatSegment> segments, std::int64_t turns);
// The number of user turns before index `start`.
std::size_t hiddenTurns(std::span<const ChatSegment> segments, std::size_t start);

// The same two from the indexes of the segments that begin user turns, in order, without reading the segments.
struct Shown {
  std::size_t start = 0;
  std::size_t hidden = 0;
};
Shown shown(std::span<const std::size_t> userTurns, std::int64_t turns);
// The index of the first item drawn when `turns` user turns are drawn (the first of the user items from the
// end that many back, else 0): the item shown() starts at, found from the items.
std::size_t firstItem(std::span<const ChatItem> items, std::int64_t turns);
// The help text of the button that unfolds earlier turns.
std::string stepHelp();

}  // namespace quv::chat_window
