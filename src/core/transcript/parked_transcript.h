// ParkedTranscript: a transcript the app keeps for a session it does not show, written out whole to a spill
// on disk, with the edits made to it since then waiting in memory, in order. Taking it back reads the spill and
// applies the edits, and gives the transcript as it would be had it stayed in memory all along. Once the
// waiting edits reach `foldAfter`, they are applied and the result written out again. Copies share the spill.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/transcript/chat_transcript.h"
#include "core/transcript/transcript_spill.h"
#include "engine/base/clock.h"

namespace quv {

class ParkedTranscript {
 public:
  using Edit = std::function<void(ChatTranscript&)>;
  static constexpr std::size_t foldAfter = 4096;

  // The transcript written out to a new spill in `folder`; nothing when no spill can be made or written there.
  static std::optional<ParkedTranscript> park(const ChatTranscript& transcript, const std::filesystem::path& folder);

  // The same, and the transcript lends its items to the spill from then on, those before the newest
  // `wholeTurns` user turns at once (they are let go in it). A transcript that lent items only to a spill of
  // its own is written after them into that spill, naming them where they lie instead of copying them.
  static std::optional<ParkedTranscript> parkLending(ChatTranscript& transcript, const std::filesystem::path& folder,
                                                     std::int64_t wholeTurns);

  // Keeps the edit for when the transcript is taken back (it must own what it uses); false when folding the
  // waiting edits failed to read or write the spill (the transcript is then lost).
  bool edit(Edit edit, Clock& clock);
  // The transcript with every waiting edit applied; nothing when the spill cannot be read back. The waiting
  // edits are used up: a parked copy that had any is left stale and goes.
  std::optional<ChatTranscript> take(Clock& clock);
  // The same, lending its items to the spill, all but those of the newest `wholeTurns` user turns.
  std::optional<ChatTranscript> takeLending(Clock& clock, std::int64_t wholeTurns);

  std::size_t waitingEdits() const { return edits_.size(); }
  // The spill's size in bytes.
  std::uint64_t spilledBytes() const { return spill_->size(); }

 private:
  ParkedTranscript(std::shared_ptr<TranscriptSpill> spill, std::filesystem::path folder, std::uint64_t from = 0)
      : spill_(std::move(spill)), folder_(std::move(folder)), from_(from) {}

  // Shared by copies (a run seeded from a cached read): written once, then only read, on one thread.
  std::shared_ptr<TranscriptSpill> spill_;
  std::filesystem::path folder_;
  std::uint64_t from_ = 0;  // where the transcript starts in the spill
  std::vector<Edit> edits_;
};

}  // namespace quv
