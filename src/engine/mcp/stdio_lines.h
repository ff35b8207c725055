// Cutting a child's standard output into lines at each line feed, with a ceiling on the length of one line.
// The reader reads straight into the buffer (space, then commit), so a line is never copied on its way in;
// a huge line's buffer grows by reallocation, which the C library does without copying for big blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

namespace quv {

class StdioLines {
 public:
  explicit StdioLines(std::size_t maxLineBytes) : maxLineBytes_(maxLineBytes) {}
  ~StdioLines() { std::free(data_); }
  StdioLines(const StdioLines&) = delete;
  StdioLines& operator=(const StdioLines&) = delete;

  // Room for `count` more bytes after the unfinished line; fill some of it and commit what was filled.
  std::span<char> space(std::size_t count) {
    if (size_ + count > capacity_) grow(size_ + count, count);
    return {data_ + size_, count};
  }

  // Takes `count` bytes written into the space and calls `onLine(std::string_view)` for every line they
  // complete, without its line feed, in order. Gives false, taking nothing more, once a line has grown past
  // the ceiling.
  template <class OnLine>
  bool commit(std::size_t count, OnLine&& onLine) {
    if (over_) return false;
    const std::size_t end = size_ + count;
    std::size_t lineStart = 0;
    std::size_t at = size_;
    while (at < end) {
      const auto* lineFeed = static_cast<const char*>(std::memchr(data_ + at, '\n', end - at));
      if (!lineFeed) break;
      const auto lineEnd = static_cast<std::size_t>(lineFeed - data_);
      if (lineEnd - lineStart > maxLineBytes_) return overflow();
      onLine(std::string_view(data_ + lineStart, lineEnd - lineStart));
      lineStart = lineEnd + 1;
      at = lineStart;
    }
    const std::size_t rest = end - lineStart;
    if (rest > maxLineBytes_) return overflow();
    if (lineStart > 0 && rest > 0) std::memmove(data_, data_ + lineStart, rest);
    size_ = rest;
    // A transport lives long: one huge line must not pin its memory.
    if (size_ <= keptCapacity && capacity_ > keptCapacity) {
      if (auto* smaller = static_cast<char*>(std::realloc(data_, keptCapacity))) {
        data_ = smaller;
        capacity_ = keptCapacity;
      }
    }
    return true;
  }

  // The same for bytes that are already somewhere else.
  template <class OnLine>
  bool feed(std::string_view bytes, OnLine&& onLine) {
    if (over_) return false;
    if (!bytes.empty()) std::memcpy(space(bytes.size()).data(), bytes.data(), bytes.size());
    return commit(bytes.size(), onLine);
  }

  // Bytes of the unfinished line held so far.
  std::size_t pending() const { return size_; }

 private:
  static constexpr std::size_t keptCapacity = 1 << 20;

  void grow(std::size_t needed, std::size_t count) {
    std::size_t capacity = capacity_ ? capacity_ : 64 * 1024;
    while (capacity < needed) capacity *= 2;
    // Never much beyond what the longest line and one read can fill.
    if (capacity > maxLineBytes_ + count) capacity = std::max(needed, maxLineBytes_ + count);
    auto* grown = static_cast<char*>(std::realloc(data_, capacity));
    if (!grown) throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity;
  }

  bool overflow() {
    over_ = true;
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
    return false;
  }

  const std::size_t maxLineBytes_;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool over_ = false;
};

}  // namespace quv
