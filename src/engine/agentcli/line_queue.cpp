/*
 * Cuts raw output into lines and hands them to a reader that sleeps until one is there. Bytes
 * gather in partial_; feed moves finished lines into lines_, and next takes them from the front.
 * After end, readers still drain the queue before they get nothing. Writers notify after releasing
 * the lock, so a woken reader can take it at once.
 */
#include "engine/agentcli/line_queue.h"

#include <cstring>

namespace quv {

namespace {

// From this length on, a line that starts the buffer takes the buffer with it instead of a copy.
constexpr std::size_t kHandOver = 64 * 1024;

bool hasContent(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> LineQueue::next(std::stop_token stop) {
  std::unique_lock guard(lock);
  // The wait's result is ignored: the queue is checked again, so a line that arrived together with
  // a stop is still returned.
  if (lines_.empty() && !ended_) changed_.wait(guard, stop, [&] { return !lines_.empty() || ended_; });
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

std::optional<std::string> LineQueue::next(std::stop_token stop, MonoTime deadline) {
  std::unique_lock guard(lock);
  if (lines_.empty() && !ended_) changed_.wait_until(guard, stop, deadline, [&] { return !lines_.empty() || ended_; });
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

void LineQueue::feed(std::string_view bytes) {
  bool added = false;
  {
    std::lock_guard guard(lock);
    partial_.append(bytes);
    std::size_t start = 0;
    // With "ab" already kept, feeding "c\nd" searches from 2, queues "abc" and keeps "d" with
    // scanned_ at 1.
    std::size_t from = scanned_;
    while (from < partial_.size()) {
      const char* base = partial_.data();
      const void* hit = std::memchr(base + from, '\n', partial_.size() - from);
      if (!hit) break;
      const std::size_t at = static_cast<const char*>(hit) - base;
      if (start == 0 && at >= kHandOver) {
        // A long first line: hand over the buffer itself and keep only what follows it.
        std::string rest(base + at + 1, partial_.size() - at - 1);
        partial_.resize(at);
        if (hasContent(partial_)) {
          lines_.push_back(std::move(partial_));
          added = true;
        }
        // The tail was copied out first because the cut and the move give the old buffer away;
        // positions now count from the new one.
        partial_ = std::move(rest);
        from = 0;
        continue;
      }
      std::string_view line(base + start, at - start);
      if (hasContent(line)) {
        lines_.emplace_back(line);
        added = true;
      }
      start = at + 1;
      from = start;
    }
    // One erase after the loop, so many short lines cost a single shift.
    if (start > 0) partial_.erase(0, start);
    scanned_ = partial_.size();
  }
  if (added) changed_.notify_all();
}

void LineQueue::push(std::string line) {
  {
    std::lock_guard guard(lock);
    lines_.push_back(std::move(line));
  }
  changed_.notify_all();
}

void LineQueue::end() {
  {
    std::lock_guard guard(lock);
    if (!partial_.empty()) {
      lines_.push_back(std::move(partial_));
      // A moved-from string has no guaranteed content, so it is emptied explicitly; a second call
      // then adds no line.
      partial_.clear();
      scanned_ = 0;
    }
    ended_ = true;
  }
  changed_.notify_all();
}

}  // namespace quv
