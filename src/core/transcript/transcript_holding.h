// TranscriptHolding: what a transcript keeps in memory, by kind of content: the items, and the bytes of tool
// outputs, thinking, images and every other text. What the app holds for a session it does not show is
// measured with it.
#pragma once

#include <cstddef>
#include <span>

#include "core/transcript/chat_transcript.h"

namespace quv {

struct TranscriptHolding {
  std::size_t items = 0;
  std::size_t toolOutputBytes = 0;
  std::size_t thinkingBytes = 0;
  std::size_t imageBytes = 0;
  std::size_t textBytes = 0;  // user, answer, notice, task, goal and attached texts

  static TranscriptHolding of(const ChatTranscript& transcript);
  static TranscriptHolding of(std::span<const ChatItem> items);
  TranscriptHolding& operator+=(const TranscriptHolding& other);
  friend bool operator==(const TranscriptHolding&, const TranscriptHolding&) = default;
};

}  // namespace quv
