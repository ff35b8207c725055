#include "engine/base/growing_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quv {
namespace {

// Appending through small and large steps keeps every byte in order and always leaves room ahead.
TEST(GrowingTextTest, KeepsTheTextThroughSmallAndLargeSteps) {
  std::string text = "start:";
  std::string expected = text;
  std::string piece;
  for (std::size_t size : {1u, 100u, 5000u, 3u << 20, 7u << 20, 1u, 11u << 20}) {
    piece.assign(size, static_cast<char>('a' + expected.size() % 26));
    growing_text::reserveFor(text, text.size() + piece.size());
    ASSERT_GE(text.capacity(), text.size() + piece.size());
    const char* before = text.data();
    text += piece;
    EXPECT_EQ(text.data(), before) << "no second allocation after the room was made";
    expected += piece;
  }
  EXPECT_EQ(text, expected);

  // Asking for no more than there is room for changes nothing.
  const char* data = text.data();
  const std::size_t capacity = text.capacity();
  growing_text::reserveFor(text, text.size());
  EXPECT_EQ(text.data(), data);
  EXPECT_EQ(text.capacity(), capacity);
}

}  // namespace
}  // namespace quv
