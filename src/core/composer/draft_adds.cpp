/*
 * Parks finished additions by ticket and runs them from front_ upward until a ticket is still
 * missing.
 */
#include "core/composer/draft_adds.h"

namespace quv {

void DraftAdds::finish(std::uint64_t ticket, Apply apply) {
  if (ticket < front_ || ticket >= next_) return;
  ready_[ticket] = std::move(apply);
  for (auto it = ready_.find(front_); it != ready_.end(); it = ready_.find(front_)) {
    Apply due = std::move(it->second);
    ready_.erase(it);
    // Entry and turn are settled before the call, so due may itself call finish.
    ++front_;
    if (due) due();
  }
}

}  // namespace quv
