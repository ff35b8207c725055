// ChatTranscriptCodec: a transcript written whole into a spill and read back equal, with every item, the id and
// shell counters, thinking times, the open thinking period and where the walks start. The form is private to
// one process: no version, no byte-order care, read back only by the build that wrote it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/transcript/chat_transcript.h"
#include "core/transcript/lent_items.h"
#include "core/transcript/transcript_spill.h"
#include "engine/base/clock.h"

namespace quv {

struct ChatTranscriptCodec {
  // Appends the transcript to the spill and flushes it (a lent item as its own spill holds it, so what is
  // written is the whole transcript); false when a write or a read of a lent item failed.
  static bool write(const ChatTranscript& transcript, TranscriptSpill& spill);
  // The same, and from then on the transcript's items worth lending are placed in this spill, those before
  // `lendBefore` lent (an item lent already stays lent).
  static bool writeLending(ChatTranscript& transcript, const std::shared_ptr<TranscriptSpill>& spill,
                           std::size_t lendBefore);
  // The spill a transcript that lent items only to a spill of its own lent them to, when it can be written on
  // there (no copy shares it): writing the transcript after them then names those items where they lie instead
  // of copying them. Null otherwise.
  static std::shared_ptr<TranscriptSpill> appendableSpill(const ChatTranscript& transcript);
  // The transcript the spill holds from byte `from` on, with `clock` as its clock; nothing when the bytes are
  // short or do not parse.
  static std::optional<ChatTranscript> read(TranscriptSpill& spill, Clock& clock, std::uint64_t from = 0);
  // The same with every item worth lending lent from the spill.
  static std::optional<ChatTranscript> readLending(const std::shared_ptr<TranscriptSpill>& spill, Clock& clock,
                                                   std::uint64_t from = 0);
  // Appends one item as it is written among a transcript's; false when a write failed.
  static bool writeItem(const ChatItem& item, TranscriptSpill& spill);
  // One item as written among a transcript's; nothing when the bytes do not parse.
  static std::optional<ChatItem> readItem(std::string_view bytes);

 private:
  // The items lent are let go in `items` (the transcript's own).
  static bool write(const ChatTranscript& transcript, TranscriptSpill& spill, LentItems* placed,
                    std::size_t lendBefore, std::vector<ChatItem>* items);
  static std::optional<ChatTranscript> read(TranscriptSpill& spill, Clock& clock, LentItems* lent, std::uint64_t from);
};

}  // namespace quv
