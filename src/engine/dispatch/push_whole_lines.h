// The lines that a piece of the push stream ends, cut straight into a batch's room: LF only, one CR before it
// dropped, a line longer than PushLineCutter::maxLine dropped whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quv::push {

// Where cutting the whole lines of a piece left off: the start of its unfinished rest, the bytes of the room in
// use, and whether every byte searched (the rest's among them) is ASCII.
struct WholeLines {
  std::size_t from;
  std::size_t used;
  bool ascii;
};

// Cuts the lines that end inside `bytes`, from `from` on, into `room` after its first `used` bytes (the room
// holds at least as many bytes more as `bytes` has from `from` on) and adds their ends to `ends`.
WholeLines cutWholeLines(std::string_view bytes, std::size_t from, char* room, std::size_t used,
                         std::vector<std::uint32_t>& ends);

// The two ways cutWholeLines takes, with the same results: one for any processor and, on x86-64, one for
// processors that have AVX2, taken where cpu::haveAVX2().
WholeLines cutWholeLinesPlainly(std::string_view bytes, std::size_t from, char* room, std::size_t used,
                                std::vector<std::uint32_t>& ends);
#if defined(__x86_64__)
WholeLines cutWholeLinesWithAVX2(std::string_view bytes, std::size_t from, char* room, std::size_t used,
                                 std::vector<std::uint32_t>& ends);
#endif

}  // namespace quv::push
