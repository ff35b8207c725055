/*
 * Lets go of the bulky contents of transcript items and reads them back from a spill when needed.
 * Lending writes the whole item to a spill and returns its offset and size; lightening the item in
 * memory is a separate step, which must come after the write. Places are kept in rising id order,
 * which the binary searches and the merge rely on.
 */
#include "core/transcript/lent_items.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <type_traits>
#include <variant>

#include "core/transcript/chat_transcript_codec.h"

namespace quv {

bool LentItems::lendable(const ChatItem& item) {
  if (item.streaming()) return false;
  return std::visit(
      [](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, ChatItem::Tool>) {
          return !kind.card.unfinished();
        } else if constexpr (std::is_same_v<K, ChatItem::Thinking>) {
          return !kind.text.empty();
        } else if constexpr (std::is_same_v<K, ChatItem::Image>) {
          // An image whose data is already gone has nothing left to lend.
          return !kind.image.data.empty();
        } else if constexpr (requires { kind.text; }) {
          // Thinking has a text too, so its own branch has to come before this one, or short
          // thinking would stay in memory.
          return kind.text.size() >= longText;
        } else {
          return false;
        }
      },
      item.kind);
}

void LentItems::lighten(ChatItem& item) {
  std::visit(
      [](auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, ChatItem::Tool>) {
          kind.card.input = JSONValue();
          kind.card.output.reset();
          kind.card.autoNote.reset();
        } else if constexpr (std::is_same_v<K, ChatItem::Image>) {
          // Swapping with an empty string gives up the buffer, whereas clear() may keep its
          // capacity.
          std::string().swap(kind.image.data);
        } else if constexpr (requires { kind.text; }) {
          std::string().swap(kind.text);
        }
      },
      item.kind);
}

std::size_t LentItems::lentCount() const {
  return static_cast<std::size_t>(std::ranges::count_if(places_, [](const Place& place) { return place.lent; }));
}

std::vector<LentItems::Place>::iterator LentItems::from(std::int64_t id) {
  return std::ranges::lower_bound(places_, id, {}, &Place::id);
}

LentItems::Place* LentItems::find(std::int64_t id) {
  const auto found = from(id);
  return found != places_.end() && found->id == id ? &*found : nullptr;
}

const LentItems::Place* LentItems::find(std::int64_t id) const {
  const auto found = std::ranges::lower_bound(places_, id, {}, &Place::id);
  return found != places_.end() && found->id == id ? &*found : nullptr;
}

void LentItems::forget(std::int64_t id) {
  const auto found = from(id);
  if (found != places_.end() && found->id == id) places_.erase(found);
}

std::optional<std::string> LentItems::bytes(const Place& place) const {
  // An offset means something only in the spill it was taken from, so the flag picks which one to
  // read.
  const std::shared_ptr<TranscriptSpill>& spill = place.own ? own_ : spill_;
  std::string out;
  if (!spill || !spill->readAt(place.at, place.size, out)) return std::nullopt;
  return out;
}

void LentItems::merge(std::vector<Place> added) {
  if (added.empty()) return;
  // The usual append needs no merge: places ending at id 40 take new ones from 41 on directly.
  if (places_.empty() || places_.back().id < added.front().id) {
    places_.insert(places_.end(), added.begin(), added.end());
    return;
  }
  std::vector<Place> all;
  all.reserve(places_.size() + added.size());
  std::ranges::merge(places_, added, std::back_inserter(all), {}, &Place::id, &Place::id);
  places_ = std::move(all);
}

std::optional<LentItems::Place> LentItems::lend(const ChatItem& item, const std::filesystem::path& folder) {
  if (!own_) {
    std::optional<TranscriptSpill> made = TranscriptSpill::make(folder);
    if (!made) return std::nullopt;
    own_ = std::make_shared<TranscriptSpill>(std::move(*made));
  }
  // Read afresh for each item, so bytes left by a failed attempt do not shift later places.
  const std::uint64_t at = own_->position();
  if (!ChatTranscriptCodec::writeItem(item, *own_)) return std::nullopt;
  const std::uint64_t size = own_->position() - at;
  // Place holds the size in 32 bits, so a larger item is refused rather than stored with a
  // truncated size.
  if (size > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return Place{item.id, at, static_cast<std::uint32_t>(size), true, true};
}

std::optional<ChatItem> LentItems::item(const Place& place) const {
  const std::optional<std::string> got = bytes(place);
  if (!got) return std::nullopt;
  std::optional<ChatItem> item = ChatTranscriptCodec::readItem(*got);
  // The id was written with the item, so a mismatch shows that the bytes belong to another one.
  if (!item || item->id != place.id) return std::nullopt;
  return item;
}

}  // namespace quv
