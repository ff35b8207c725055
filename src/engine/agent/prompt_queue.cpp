/*
 * A first-in, first-out list of strings behind one mutex; every method locks for its whole body
 * and hands out copies or moved values, so no caller holds a reference into the list.
 */
#include "engine/agent/prompt_queue.h"

namespace quv {

std::vector<std::string> PromptQueue::snapshot() const {
  std::lock_guard g(lock);
  return items_;
}

void PromptQueue::append(std::string text) {
  std::lock_guard g(lock);
  items_.push_back(std::move(text));
}

std::optional<std::string> PromptQueue::pop() {
  std::lock_guard g(lock);
  if (items_.empty()) return std::nullopt;
  std::string first = std::move(items_.front());
  items_.erase(items_.begin());
  return first;
}

std::vector<std::string> PromptQueue::takeAll() {
  std::lock_guard g(lock);
  return std::exchange(items_, {});
}

void PromptQueue::set(std::vector<std::string> items) {
  std::lock_guard g(lock);
  items_ = std::move(items);
}

}  // namespace quv
