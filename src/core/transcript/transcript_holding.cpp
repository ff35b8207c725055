/*
 * Adds up the byte lengths of a transcript's contents in one pass, choosing the counter by the
 * type each item's variant holds. The whole-transcript form passes its items to the span form, and
 * operator+= joins the holdings of several transcripts field by field.
 */
#include "core/transcript/transcript_holding.h"

#include <type_traits>
#include <variant>

namespace quv {

TranscriptHolding TranscriptHolding::of(const ChatTranscript& transcript) { return of(transcript.items()); }

TranscriptHolding TranscriptHolding::of(std::span<const ChatItem> items) {
  TranscriptHolding held;
  held.items = items.size();
  for (const ChatItem& item : items) {
    std::visit(
        [&](const auto& kind) {
          using K = std::decay_t<decltype(kind)>;
          // Thinking is named before the general branch because it has a text member too and would
          // otherwise count into textBytes. A kind that matches no branch adds only to the item
          // count.
          if constexpr (std::is_same_v<K, ChatItem::Tool>) {
            held.toolOutputBytes += kind.card.output ? kind.card.output->size() : 0;
          } else if constexpr (std::is_same_v<K, ChatItem::Thinking>) {
            held.thinkingBytes += kind.text.size();
          } else if constexpr (std::is_same_v<K, ChatItem::Image>) {
            held.imageBytes += kind.image.data.size();
          } else if constexpr (requires { kind.text; }) {
            held.textBytes += kind.text.size();
          }
        },
        item.kind);
  }
  return held;
}

TranscriptHolding& TranscriptHolding::operator+=(const TranscriptHolding& other) {
  items += other.items;
  toolOutputBytes += other.toolOutputBytes;
  thinkingBytes += other.thinkingBytes;
  imageBytes += other.imageBytes;
  textBytes += other.textBytes;
  return *this;
}

}  // namespace quv
