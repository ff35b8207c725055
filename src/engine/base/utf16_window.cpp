#include "engine/base/utf16_window.h"

#include <algorithm>
#include <optional>

#include "engine/base/text.h"

namespace quv {

void UTF16Window::setText(std::string_view utf8) {
  text_ = utf8;
  held_ = false;
  stretch_ = kFirstStretch;
  cursorByte_ = cursorUnit_ = 0;
}

bool UTF16Window::convert(std::size_t begin, std::size_t end, bool& moved) {
  if (held_ && begin < begin_) stretch_ = kFirstStretch;  // going back: ranges in no order take little each
  const std::size_t last = text::nextScalarBoundary(text_, std::max(end, std::min(text_.size(), begin + stretch_)));
  stretch_ = std::min(2 * stretch_, kLastStretch);
  const std::string_view stretch = text_.substr(begin, last - begin);
  if (stretch.size() > capacity_) {
    capacity_ = std::max(stretch.size(), 2 * capacity_);
    units_ = std::make_unique_for_overwrite<char16_t[]>(capacity_);
  }
  moved = true;
  const std::optional<std::size_t> written = text::wellFormedToUTF16(stretch, units_.get());
  held_ = written.has_value();
  if (!held_) return false;
  unitCount_ = *written;
  begin_ = cursorByte_ = begin;
  end_ = last;
  cursorUnit_ = 0;
  return true;
}

std::size_t UTF16Window::unitAtBeyondASCII(std::size_t offset) {
  if (offset < cursorByte_) {
    cursorByte_ = begin_;
    cursorUnit_ = 0;
  }
  // Every byte that starts a scalar is a unit, and one that starts a four-byte sequence a second one.
  for (; cursorByte_ < offset; ++cursorByte_) {
    const auto byte = static_cast<unsigned char>(text_[cursorByte_]);
    cursorUnit_ += static_cast<std::size_t>((byte & 0xC0) != 0x80) + static_cast<std::size_t>(byte >= 0xF0);
  }
  return cursorUnit_;
}

}  // namespace quv
