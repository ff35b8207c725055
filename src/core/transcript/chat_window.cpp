/*
 * Finds where drawing starts when only the last few user turns of a chat are shown, and how many
 * turns stay hidden before that point. The searches walk back from the end counting user messages,
 * over segments or over items, and fall back to index 0 when there are too few. With the indexes
 * of the user turns at hand, the same answer is a single lookup.
 */
#include "core/transcript/chat_window.h"

#include <algorithm>

#include "core/transcript/chat_texts.h"

namespace quv::chat_window {

bool isUserTurn(const ChatSegment& segment) {
  const ChatItem* item = segment.item();
  return item && std::holds_alternative<ChatItem::User>(item->kind);
}

std::size_t start(std::span<const ChatSegment> segments, std::int64_t turns) {
  // Clamped before the cast, which would turn a negative count into a huge one.
  const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(turns, 1));
  std::size_t seen = 0;
  for (std::size_t i = segments.size(); i-- > 0;) {
    if (isUserTurn(segments[i]) && ++seen == wanted) return i;
  }
  return 0;
}

std::size_t hiddenTurns(std::span<const ChatSegment> segments, std::size_t start) {
  const std::span<const ChatSegment> before = segments.first(std::min(start, segments.size()));
  return static_cast<std::size_t>(std::ranges::count_if(before, isUserTurn));
}

Shown shown(std::span<const std::size_t> userTurns, std::int64_t turns) {
  const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(turns, 1));
  if (userTurns.size() < wanted) return {};
  // With 25 user turns and 20 wanted, 5 are hidden and drawing starts at userTurns[5].
  const std::size_t hidden = userTurns.size() - wanted;
  return {userTurns[hidden], hidden};
}

std::size_t firstItem(std::span<const ChatItem> items, std::int64_t turns) {
  const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(turns, 1));
  std::size_t seen = 0;
  for (std::size_t i = items.size(); i-- > 0;) {
    if (std::holds_alternative<ChatItem::User>(items[i].kind) && ++seen == wanted) return i;
  }
  return 0;
}

std::string stepHelp() {
  return std::string(chat_texts::earlierTurnsHelpHead) + std::to_string(stepTurns) +
         std::string(chat_texts::earlierTurnsHelpTail);
}

}  // namespace quv::chat_window
