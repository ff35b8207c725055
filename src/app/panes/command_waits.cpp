/*
 * Passes one result to a blocked thread: the first resolve() stores it and wakes the waiter, while
 * the registry shares ownership of the open waits so that closing can answer them.
 */
#include "app/panes/command_waits.h"

#include <algorithm>

namespace quv::app {

bool CommandWait::resolve(CommandResult result) {
  {
    std::lock_guard guard(lock);
    if (result_) return false;
    result_ = std::move(result);
  }
  answered_.notify_all();
  return true;
}

bool CommandWait::resolved() const {
  std::lock_guard guard(lock);
  return result_.has_value();
}

CommandResult CommandWait::wait() {
  std::unique_lock guard(lock);
  // The predicate also covers an answer given before the wait began, and spurious wake-ups.
  answered_.wait(guard, [this] { return result_.has_value(); });
  return *result_;
}

bool CommandWaits::add(const std::shared_ptr<CommandWait>& wait) {
  std::lock_guard guard(lock);
  if (closed_) return false;
  open_.push_back(wait);
  return true;
}

void CommandWaits::remove(const CommandWait* wait) {
  std::lock_guard guard(lock);
  std::erase_if(open_, [wait](const std::shared_ptr<CommandWait>& w) { return w.get() == wait; });
}

void CommandWaits::cancelAllAndClose() {
  std::vector<std::shared_ptr<CommandWait>> open;
  {
    std::lock_guard guard(lock);
    // Closing and taking the list share one lock: a wait added earlier is answered below, a later
    // one is refused.
    closed_ = true;
    open.swap(open_);
  }
  for (const auto& wait : open) wait->resolve(CommandResult{"", outcome::Cancelled{}});
}

bool CommandWaits::closed() const {
  std::lock_guard guard(lock);
  return closed_;
}

}  // namespace quv::app
