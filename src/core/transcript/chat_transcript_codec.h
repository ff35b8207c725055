// ChatTranscriptCodec: a transcript written whole into a spill and read back equal, with every item, the id and
// shell counters, thinking times, the open thinking period and where the walks start. The form is private to
// one process: no version, no byte-order care, read back only by the build that wrote it.
#pragma once

#include <optional>

#include "core/transcript/chat_transcript.h"
#include "core/transcript/transcript_spill.h"
#include "engine/base/clock.h"

namespace quv {

struct ChatTranscriptCodec {
  // Appends the transcript to the spill and flushes it; false when a write failed.
  static bool write(const ChatTranscript& transcript, TranscriptSpill& spill);
  // The transcript the spill holds from its first byte, with `clock` as its clock; nothing when the bytes are
  // short or do not parse.
  static std::optional<ChatTranscript> read(TranscriptSpill& spill, Clock& clock);
};

}  // namespace quv
