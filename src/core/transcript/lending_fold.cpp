#include "core/transcript/lending_fold.h"

#include <utility>

#include "core/transcript/chat_window.h"

namespace quv {

LendingFold::LendingFold(std::optional<std::filesystem::path> folder, std::int64_t wholeTurns, Clock& clock)
    : transcript_(clock), folder_(std::move(folder)), wholeTurns_(wholeTurns) {}

void LendingFold::add(SessionEvent&& event) {
  transcript_.fold(std::move(event));
  if (folder_ && ++events_ % lendEvery == 0) lendOld();
}

void LendingFold::lendOld() {
  const std::size_t from = chat_window::firstItem(transcript_.items(), wholeTurns_);
  // An item offered before stays as it was then: whole when it could not be lent (a card still open, a write
  // that failed), and it is written out whole with the rest when the transcript is parked.
  if (from > offeredTo_) offeredTo_ = transcript_.lendTo(offeredTo_, from, *folder_);
}

ChatTranscript LendingFold::done() && {
  transcript_.foldEnd();
  if (folder_) {
    offeredTo_ = 0;
    lendOld();
  }
  return std::move(transcript_);
}

}  // namespace quv
