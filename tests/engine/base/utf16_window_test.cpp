#include "engine/base/utf16_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/text.h"

namespace quv {
namespace {

// Lines of ASCII and of one- to four-byte sequences, some much longer than a stretch.
std::string mixedText(std::size_t lines) {
  std::mt19937 rng(5);
  const char* pieces[] = {"a", "word ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\t"};
  std::string text;
  for (std::size_t line = 0; line < lines; ++line) {
    const std::size_t length = line % 50 == 7 ? 20000 : rng() % 120;
    for (std::size_t i = 0; i < length; ++i) text += pieces[rng() % (line % 3 == 0 ? 2 : 6)];
    text += '\n';
  }
  return text;
}

std::vector<std::pair<std::size_t, std::size_t>> lineRanges(const std::string& text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    out.emplace_back(start, end);
    start = end + 1;
  }
  return out;
}

// Whatever order the ranges come in, the window's units between the mapped ends of a range are the
// range's own UTF-16 form.
TEST(UTF16Window, RangesMapToTheirOwnUnits) {
  const std::string text = mixedText(400);
  std::vector<std::pair<std::size_t, std::size_t>> forward = lineRanges(text);
  auto backward = forward;
  std::reverse(backward.begin(), backward.end());
  auto shuffled = forward;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  auto sparse = forward;
  std::erase_if(sparse, [](const auto& range) { return range.first % 7 != 0; });
  for (const auto* order : {&forward, &backward, &shuffled, &sparse}) {
    UTF16Window window;
    window.setText(text);
    bool moved = false;
    for (const auto& [begin, end] : *order) {
      ASSERT_TRUE(window.cover(begin, end, moved));
      const std::size_t first = window.unitAt(begin), last = window.unitAt(end);
      ASSERT_LE(last, window.unitCount());
      ASSERT_EQ(std::u16string(window.units() + first, last - first), text::toUTF16(text.substr(begin, end - begin)))
          << "bytes " << begin << " to " << end;
    }
  }
}

TEST(UTF16Window, ConvertsAheadAndRefusesIllFormedStretches) {
  const std::string text = std::string(100000, 'a') + "\n\xC3\xA9\n";
  UTF16Window window;
  window.setText(text);
  bool moved = false;
  ASSERT_TRUE(window.cover(0, 10, moved));
  EXPECT_TRUE(moved);
  ASSERT_TRUE(window.cover(10, 4000, moved));
  EXPECT_FALSE(moved);  // the first stretch covers it
  ASSERT_TRUE(window.cover(100001, 100003, moved));
  EXPECT_TRUE(moved);
  EXPECT_EQ(window.unitAt(100003) - window.unitAt(100001), 1u);
  ASSERT_TRUE(window.cover(0, 0, moved));  // back at the start
  EXPECT_TRUE(moved);

  const std::string broken = "ok\nbad \xC3 here\n";
  window.setText(broken);
  EXPECT_FALSE(window.cover(3, 12, moved));
  window.setText("");
  ASSERT_TRUE(window.cover(0, 0, moved));
  EXPECT_EQ(window.unitCount(), 0u);
}

}  // namespace
}  // namespace quv
