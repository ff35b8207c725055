// Line copies without a call, for the push stream's cutter and reader: exact ones, and ones that may run past
// the line where the bytes after it, in the text and in the room, are there to be written over.
#pragma once

#include <cstddef>
#include <cstring>

namespace quv::push {

// Copies a short line without a call: 32 bytes a step, the last step overlapping the one before; below 32
// bytes two overlapping moves of the largest size that fits.
[[gnu::always_inline]] inline void copyLine(char* to, const char* from, std::size_t length) {
  if (length < 16) {
    if (length >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + length - 8, from + length - 8, 8);
    } else if (length >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + length - 4, from + length - 4, 4);
    } else if (length > 0) {
      to[0] = from[0];
      to[length / 2] = from[length / 2];
      to[length - 1] = from[length - 1];
    }
    return;
  }
  if (length <= 32) {
    std::memcpy(to, from, 16);
    std::memcpy(to + length - 16, from + length - 16, 16);
    return;
  }
  const char* const last = from + length - 32;
  char* const lastTo = to + length - 32;
  for (; from < last; from += 32, to += 32) std::memcpy(to, from, 32);
  std::memcpy(lastTo, last, 32);
}

// The 32-byte step of copyLineOver on any processor.
struct PlainCopies {
  static void copy32(char* to, const char* from) { std::memcpy(to, from, 32); }
};

// Copies a line 32 bytes a step with `Copies::copy32`, at least one step, so up to 32 bytes past its end are read
// and written too: for a line with that much of its text after it, whose room in the batch has as much after it,
// where the next line writes over them.
template <class Copies = PlainCopies>
[[gnu::always_inline]] inline void copyLineOver(char* to, const char* from, std::size_t length) {
  const char* const end = from + length;
  do {
    Copies::copy32(to, from);
    from += 32;
    to += 32;
  } while (from < end);
}

// The slack that copyLineOver needs behind a line feed.
constexpr std::size_t overCopy = 32;
}  // namespace quv::push
