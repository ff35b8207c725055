// GatheredText: the text of one answer block that a stream parser gathers from its deltas. For a reader that
// takes whole blocks it is kept and closes as the block's text; for one that asked for deltas only it is just
// measured, and the block closes empty and marked, so the parser holds none of the answer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/foundation/model_request.h"
#include "engine/foundation/provider_event.h"

namespace quv {

class GatheredText {
 public:
  explicit GatheredText(BlockText use = BlockText::whole) : keep_(use == BlockText::whole) {}

  void add(std::string_view piece) {
    if (keep_) text_ += piece;
    size_ += piece.size();
  }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  // Back to an earlier size: takes back the pieces of a line that turned out unreadable.
  void truncate(std::size_t size) {
    size_ = size;
    if (keep_) text_.resize(size);
  }
  // The bytes of answer text held.
  std::size_t held() const { return text_.size(); }
  // The closing text block, nothing when no text came; this is empty again after it.
  std::optional<ProviderEvent> close() {
    if (size_ == 0) return std::nullopt;
    size_ = 0;
    if (!keep_) return ProviderEvent::textLeftToDeltas();
    return ProviderEvent::block(TextBlock{std::exchange(text_, {})});
  }

 private:
  std::string text_;
  std::size_t size_ = 0;
  bool keep_;
};

}  // namespace quv
