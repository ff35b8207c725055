// LentItems: where the bytes of a transcript's items lie in the spill it was written out to, so that an item's
// contents (tool inputs and outputs, thinking, images, long texts) can be let go and read back by offset. An
// item is lent while only its light form is in memory, and merely placed while it is whole and the spill still
// holds it as it is. Copies share the spill, which is only read from then on (by offset, on any one thread), and
// a spill of their own for items made after it that were lent later, only appended to (on one thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/transcript/chat_item.h"
#include "core/transcript/transcript_spill.h"

namespace quv {

class LentItems {
 public:
  // Texts of users, answers and notices from this many bytes on are let go; tool, thinking and image contents
  // always.
  static constexpr std::size_t longText = 256;

  struct Place {
    std::int64_t id = 0;
    std::uint64_t at = 0;
    std::uint32_t size = 0;
    bool lent = false;
    bool own = false;  // in the spill of items lent later
  };

  LentItems() = default;
  explicit LentItems(std::shared_ptr<TranscriptSpill> spill) : spill_(std::move(spill)) {}

  // Whether the item has contents worth letting go: never a streaming item or an unfinished card.
  static bool lendable(const ChatItem& item);
  // Lets go of the item's contents, keeping what the segments, the groups and live edits read of it: its id
  // and kind, a card's id, name, status and times, the streaming and failed flags, an image's media type.
  static void lighten(ChatItem& item);

  bool empty() const { return places_.empty(); }
  std::size_t lentCount() const;
  // The place of the item with that id, or nullptr. Places are added in the items' order (ids rise).
  const Place* find(std::int64_t id) const;
  Place* find(std::int64_t id);
  void add(const Place& place) { places_.push_back(place); }
  // Places of other items, in their order, among those held.
  void merge(std::vector<Place> added);
  // Appends the item's bytes to the spill of items lent later (made in `folder` first) and gives its place, lent;
  // nothing when it cannot be written. It can be read back once `flushOwn` is done.
  std::optional<Place> lend(const ChatItem& item, const std::filesystem::path& folder);
  // Writes out what was lent; false when a write failed.
  bool flushOwn() { return !own_ || own_->flush(); }
  // The item changed: the spill no longer holds it as it is.
  void forget(std::int64_t id);
  // The places from the first whose id is at least `id`.
  std::vector<Place>::iterator from(std::int64_t id);
  std::vector<Place>::iterator begin() { return places_.begin(); }
  std::vector<Place>::iterator end() { return places_.end(); }

  // The item's bytes as the spill holds them; nothing when they cannot be read.
  std::optional<std::string> bytes(const Place& place) const;
  // The whole item read back from its place; nothing when it cannot be read or is not that item.
  std::optional<ChatItem> item(const Place& place) const;
  const std::shared_ptr<TranscriptSpill>& spill() const { return spill_; }
  // The spill of items lent later (null before the first).
  const std::shared_ptr<TranscriptSpill>& ownSpill() const { return own_; }

 private:
  std::shared_ptr<TranscriptSpill> spill_;
  std::shared_ptr<TranscriptSpill> own_;
  std::vector<Place> places_;  // by id
};

}  // namespace quv
