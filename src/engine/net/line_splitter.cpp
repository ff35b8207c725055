#include "engine/net/line_splitter.h"

#include <array>

#include "engine/base/text.h"

namespace quv::net {

namespace {

// Bytes that are a break or may start one.
constexpr std::array<bool, 256> breakStarts = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {0x0A, 0x0B, 0x0C, 0x0D, 0xC2, 0xE2}) t[c] = true;
  return t;
}();

}  // namespace

void LineSplitter::emit(std::size_t begin, std::size_t end, std::vector<std::string>& lines) {
  if (end <= begin) return;
  std::string_view line(pending_.data() + begin, end - begin);
  lines.push_back(text::isValidUTF8(line) ? std::string(line) : text::repairUTF8(line));
}

void LineSplitter::feed(std::string_view bytes, std::vector<std::string>& lines) {
  pending_.append(bytes);
  const auto* data = reinterpret_cast<const unsigned char*>(pending_.data());
  const std::size_t size = pending_.size();
  std::size_t lineStart = 0;
  std::size_t i = scanned_;
  while (i < size) {
    unsigned char c = data[i];
    if (!breakStarts[c]) {
      ++i;
      continue;
    }
    std::size_t breakLength = 0;
    if (c <= 0x0D) {
      breakLength = 1;  // CR LF gives an empty line between the two, which is never delivered
    } else if (c == 0xC2) {
      if (i + 1 >= size) break;  // wait for the next byte
      breakLength = data[i + 1] == 0x85 ? 2 : 0;
    } else {  // 0xE2
      if (i + 1 >= size || (data[i + 1] == 0x80 && i + 2 >= size)) break;
      breakLength = (data[i + 1] == 0x80 && (data[i + 2] == 0xA8 || data[i + 2] == 0xA9)) ? 3 : 0;
    }
    if (breakLength == 0) {
      ++i;
      continue;
    }
    emit(lineStart, i, lines);
    i += breakLength;
    lineStart = i;
  }
  pending_.erase(0, lineStart);
  scanned_ = i - lineStart;
}

void LineSplitter::finish(std::vector<std::string>& lines) {
  emit(0, pending_.size(), lines);
  pending_.clear();
  scanned_ = 0;
}

}  // namespace quv::net
