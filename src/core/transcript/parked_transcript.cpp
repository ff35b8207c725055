/*
 * Moves a chat transcript between memory and an on-disk spill by way of ChatTranscriptCodec. A
 * parked value holds a shared spill, the offset where its transcript starts and a list of edits;
 * taking it back decodes from that offset and replays the edits in order. A failed disk step comes
 * out as an empty optional or false.
 */
#include "core/transcript/parked_transcript.h"

#include <utility>

#include "core/transcript/chat_transcript_codec.h"
#include "core/transcript/chat_window.h"

namespace quv {

std::optional<ParkedTranscript> ParkedTranscript::park(const ChatTranscript& transcript,
                                                       const std::filesystem::path& folder) {
  std::optional<TranscriptSpill> spill = TranscriptSpill::make(folder);
  if (!spill || !ChatTranscriptCodec::write(transcript, *spill)) return std::nullopt;
  return ParkedTranscript(std::make_shared<TranscriptSpill>(std::move(*spill)), folder);
}

std::optional<ParkedTranscript> ParkedTranscript::parkLending(ChatTranscript& transcript,
                                                              const std::filesystem::path& folder,
                                                              std::int64_t wholeTurns) {
  std::shared_ptr<TranscriptSpill> spill = ChatTranscriptCodec::appendableSpill(transcript);
  if (!spill) {
    std::optional<TranscriptSpill> made = TranscriptSpill::make(folder);
    if (!made) return std::nullopt;
    spill = std::make_shared<TranscriptSpill>(std::move(*made));
  }
  // Noted before writing, because a reused spill already holds earlier bytes and reads must start
  // where this transcript begins.
  const std::uint64_t from = spill->position();
  if (!ChatTranscriptCodec::writeLending(transcript, spill, chat_window::firstItem(transcript.items(), wholeTurns))) {
    return std::nullopt;
  }
  return ParkedTranscript(std::move(spill), folder, from);
}

bool ParkedTranscript::edit(Edit edit, Clock& clock) {
  edits_.push_back(std::move(edit));
  // With foldAfter at 4096, the 4095th waiting edit still returns here and the 4096th is folded
  // in.
  if (edits_.size() < foldAfter) return true;
  std::optional<ChatTranscript> folded = take(clock);
  if (!folded) return false;
  // The fold goes to a fresh spill, so copies sharing the old one are untouched.
  std::optional<ParkedTranscript> again = park(*folded, folder_);
  if (!again) return false;
  *this = std::move(*again);
  return true;
}

std::optional<ChatTranscript> ParkedTranscript::take(Clock& clock) {
  std::optional<ChatTranscript> transcript = ChatTranscriptCodec::read(*spill_, clock, from_);
  if (!transcript) return std::nullopt;
  for (const Edit& edit : std::exchange(edits_, {})) edit(*transcript);
  return transcript;
}

std::optional<ChatTranscript> ParkedTranscript::takeLending(Clock& clock, std::int64_t wholeTurns) {
  std::optional<ChatTranscript> transcript = ChatTranscriptCodec::readLending(spill_, clock, from_);
  if (!transcript) return std::nullopt;
  for (const Edit& edit : std::exchange(edits_, {})) edit(*transcript);
  // Worked out after the replay, since edits can add items and so move the start of the newest
  // turns.
  if (!transcript->keepWhole(chat_window::firstItem(transcript->items(), wholeTurns))) return std::nullopt;
  return transcript;
}

}  // namespace quv
