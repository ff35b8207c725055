// UTF16Window: a UTF-16 copy of a stretch of a UTF-8 text, with the text's byte offsets mapped into it.
// ICU's regular expressions search UTF-16 held in one piece several times faster than UTF-8, which they
// read through a small buffer of converted text that is set up anew wherever a search starts.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace quv {

class UTF16Window {
 public:
  // A new text (by reference: it must outlive the window's use); nothing of it is converted yet.
  void setText(std::string_view utf8);

  // Makes the window hold bytes [begin, end) of the text, both at scalar boundaries, converting a
  // stretch from `begin` on when it does not. Each stretch is twice as long as the one before (up to a
  // megabyte, or the range when longer; back to the shortest on going back), so a text taken from start
  // to end is converted in a few steps and one taken in a few places costs little. Sets `moved` when
  // the window's units changed. False, with nothing in the window, when the stretch is ill-formed UTF-8.
  bool cover(std::size_t begin, std::size_t end, bool& moved) {
    moved = false;
    return (held_ && begin >= begin_ && end <= end_) || convert(begin, end, moved);
  }

  // The offset in units, from the window's start, of byte `offset` of the text: a scalar boundary in
  // the window. Quickest for offsets that do not go back.
  std::size_t unitAt(std::size_t offset) {
    return unitCount_ == end_ - begin_ ? offset - begin_ : unitAtBeyondASCII(offset);  // all ASCII: one for one
  }

  const char16_t* units() const { return units_.get(); }
  std::size_t unitCount() const { return unitCount_; }

 private:
  bool convert(std::size_t begin, std::size_t end, bool& moved);
  std::size_t unitAtBeyondASCII(std::size_t offset);

  static constexpr std::size_t kFirstStretch = 8192;
  static constexpr std::size_t kLastStretch = std::size_t{1} << 20;

  std::string_view text_;
  std::unique_ptr<char16_t[]> units_;
  std::size_t capacity_ = 0;
  std::size_t unitCount_ = 0;
  bool held_ = false;                // the window holds bytes [begin_, end_) of the text
  std::size_t begin_ = 0, end_ = 0;
  std::size_t stretch_ = kFirstStretch;
  // Where `unitAt` last was, for a window that holds more than ASCII.
  std::size_t cursorByte_ = 0, cursorUnit_ = 0;
};

}  // namespace quv
