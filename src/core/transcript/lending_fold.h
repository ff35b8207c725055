// LendingFold: a transcript rebuilt from a session's stored events one at a time that, as it grows, lends the
// items before its newest user turns to a spill of its own, so that a long log is never whole in memory: only
// the turns the chat draws first and the light form of the rest are. Without a folder it only folds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/transcript/chat_transcript.h"
#include "engine/base/clock.h"
#include "engine/session/session_event.h"

namespace quv {

class LendingFold {
 public:
  // Items before the newest turns are offered to the spill after this many events.
  static constexpr std::size_t lendEvery = 64;

  LendingFold(std::optional<std::filesystem::path> folder, std::int64_t wholeTurns, Clock& clock = Clock::system());

  void add(SessionEvent&& event);
  // What it holds so far.
  const ChatTranscript& sofar() const { return transcript_; }
  // The transcript, with every item before its newest `wholeTurns` user turns lent (those the spill could not
  // take whole).
  ChatTranscript done() &&;

 private:
  void lendOld();

  ChatTranscript transcript_;
  std::optional<std::filesystem::path> folder_;
  std::int64_t wholeTurns_;
  std::size_t offeredTo_ = 0;  // the items before it were offered to the spill
  std::size_t events_ = 0;
};

}  // namespace quv
