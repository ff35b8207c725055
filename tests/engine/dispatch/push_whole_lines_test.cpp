// Cutting a piece's whole lines gives the lines and the rest of a plain model of the cut, and the AVX2 way gives
// the same room, ends and rest as the plain way on the same text.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/base/cpu_features.h"
#include "engine/dispatch/push_lines.h"
#include "engine/dispatch/push_whole_lines.h"

namespace quv::push {
namespace {

struct Cut {
  WholeLines whole;
  std::string room;
  std::vector<std::uint32_t> ends;
};

// Cuts `text` from `from` into a room of exactly the size it may use after `base` bytes already there, so that
// a write past it is out of bounds.
template <class Cutter>
Cut cutInto(Cutter cutter, const std::string& text, std::size_t from, std::size_t base) {
  std::vector<char> room(base + (text.size() - from), 'r');
  std::vector<std::uint32_t> ends{7};  // an end already there stays first
  const WholeLines whole = cutter(text, from, room.data(), base, ends);
  return {whole, std::string(room.data(), whole.used), ends};
}

// The lines of `text` from `from` that a line feed ends, one CR before it dropped, those longer than the limit
// left out; and where the unfinished rest starts.
struct Model {
  std::vector<std::string> lines;
  std::size_t rest;
};

Model modelCut(const std::string& text, std::size_t from) {
  Model model{{}, from};
  for (std::size_t lf = text.find('\n', from); lf != std::string::npos; lf = text.find('\n', model.rest)) {
    std::string line = text.substr(model.rest, lf - model.rest);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() <= PushLineCutter::maxLine) model.lines.push_back(line);
    model.rest = lf + 1;
  }
  return model;
}

// The lines a cut wrote after the room's first `base` bytes and the end that was there.
std::vector<std::string> linesOf(const Cut& cut, std::size_t base) {
  std::vector<std::string> lines;
  for (std::size_t i = 1, begin = base; i < cut.ends.size(); begin = cut.ends[i++]) {
    lines.push_back(cut.room.substr(begin, cut.ends[i] - begin));
  }
  return lines;
}

// Random texts from short lines to lines past the limit, with CRs, line feeds next to the ends of the 64-byte
// blocks and 2 KiB windows, and bytes that are not ASCII (or none), cut from a line's start.
TEST(PushWholeLines, BothWaysCutAsThePlainModelDoes) {
  std::mt19937 random(47);
  const std::string alphabet[] = {"a", "\n", "\r\n", "\r", " ", "\xc3\xa9", "\xff"};
  for (int round = 0; round < 300; ++round) {
    const bool ascii = round % 3 == 0;
    std::string text;
    const std::size_t size = round % 50 == 49 ? 200'000 : random() % 9'000;
    while (text.size() < size) {
      const unsigned pick = random() % 100;
      if (pick < 1) {
        text += std::string(PushLineCutter::maxLine - 1 + random() % 3, 'L') + (random() % 2 ? "\r\n" : "\n");
      } else if (pick < 30) {
        text += std::string(random() % 130, 'x') + "\n";
      } else {
        text += alphabet[random() % (ascii ? 5 : std::size(alphabet))];
      }
    }
    std::size_t from = 0;
    if (round % 2 == 1) {  // just after a line feed, as after an unfinished line of the piece before
      const std::size_t lf = text.find('\n', random() % (text.size() + 1));
      from = lf == std::string::npos ? text.size() : lf + 1;
    }
    const std::size_t base = random() % 100;
    const Cut plain = cutInto(cutWholeLinesPlainly, text, from, base);
    const Model model = modelCut(text, from);
    ASSERT_EQ(plain.whole.from, model.rest) << round;
    ASSERT_EQ(linesOf(plain, base), model.lines) << round;
    const bool allASCII = std::ranges::all_of(text.substr(from), [](char c) { return (c & 0x80) == 0; });
    EXPECT_EQ(plain.whole.ascii, allASCII) << round;
#if defined(__x86_64__)
    if (!cpu::haveAVX2()) continue;
    const Cut avx2 = cutInto(cutWholeLinesWithAVX2, text, from, base);
    ASSERT_EQ(avx2.whole.from, plain.whole.from) << round;
    ASSERT_EQ(avx2.whole.used, plain.whole.used) << round;
    ASSERT_EQ(avx2.whole.ascii, plain.whole.ascii) << round;
    ASSERT_EQ(avx2.ends, plain.ends) << round;
    ASSERT_EQ(avx2.room.substr(base), plain.room.substr(base)) << round;
#endif
  }
}

}  // namespace
}  // namespace quv::push
