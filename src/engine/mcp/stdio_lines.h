// Cutting a child's standard output into lines at each line feed, with a ceiling on the length of one line.
// A line that lies whole within one piece is handed out in place; only a line spread over pieces is copied.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace quv {

class StdioLines {
 public:
  explicit StdioLines(std::size_t maxLineBytes) : maxLineBytes_(maxLineBytes) {}

  // Calls `onLine(std::string_view)` for every line that `bytes` completes, without its line feed, in order.
  // Gives false, taking nothing more, once the unfinished line has grown past the ceiling.
  template <class OnLine>
  bool feed(std::string_view bytes, OnLine&& onLine) {
    if (over_) return false;
    const char* at = bytes.data();
    const char* end = at + bytes.size();
    while (at < end) {
      const auto* lineFeed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      if (!lineFeed) {
        if (partial_.size() + static_cast<std::size_t>(end - at) > maxLineBytes_) return overflow();
        partial_.append(at, end);
        return true;
      }
      const auto length = static_cast<std::size_t>(lineFeed - at);
      if (partial_.size() + length > maxLineBytes_) return overflow();
      if (partial_.empty()) {
        onLine(std::string_view(at, length));
      } else {
        partial_.append(at, length);
        onLine(std::string_view(partial_));
        partial_.clear();
        // A transport lives long: one huge line must not pin its memory.
        if (partial_.capacity() > keptCapacity) partial_ = std::string();
      }
      at = lineFeed + 1;
    }
    return true;
  }

  // Bytes of the unfinished line held so far.
  std::size_t pending() const { return partial_.size(); }

 private:
  bool overflow() {
    over_ = true;
    partial_ = std::string();
    return false;
  }

  static constexpr std::size_t keptCapacity = 1 << 20;

  const std::size_t maxLineBytes_;
  std::string partial_;
  bool over_ = false;
};

}  // namespace quv
