/*
 * Checks a cache of split blocks and parsed inline texts through its counters and the identity of
 * the pointers it returns. Since the cache is reached through static calls, its state is shared by
 * all tests in the process. The fixture therefore resets it before and after each test, and the
 * exact counts below rely on that.
 */
#include "app/chat/markdown_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace quv::app {
namespace {

struct CacheTest : ::testing::Test {
  void SetUp() override { MarkdownCache::resetForTesting(); }
  void TearDown() override { MarkdownCache::resetForTesting(); }
};

TEST_F(CacheTest, AFinishedTextSplitsOnceAndAStreamingOneOnEveryCall) {
  const std::string text = "# Title\n\nSome *text*.";
  const auto first = MarkdownCache::blocks(text, false);
  const auto second = MarkdownCache::blocks(text, false);
  EXPECT_EQ(MarkdownCache::splits(), 1u);
  // The same pointer, not just equal contents: the second call returns the stored result.
  EXPECT_EQ(first.get(), second.get());
  ASSERT_EQ(first->size(), 2u);

  const std::string streaming = "Partial *answ";
  MarkdownCache::blocks(streaming, true);
  MarkdownCache::blocks(streaming, true);
  // One split for the finished text and two for the streaming one, which is not stored.
  EXPECT_EQ(MarkdownCache::splits(), 3u);
  EXPECT_FALSE(MarkdownCache::holdsBlocks(streaming));
  // Once the stream ends, the same text splits once more and is kept.
  MarkdownCache::blocks(streaming, false);
  MarkdownCache::blocks(streaming, false);
  EXPECT_EQ(MarkdownCache::splits(), 4u);
  EXPECT_TRUE(MarkdownCache::holdsBlocks(streaming));
}

TEST_F(CacheTest, InlineTextsParseOnce) {
  const auto a = MarkdownCache::inlineText("**bold** and `code`");
  const auto b = MarkdownCache::inlineText("**bold** and `code`");
  EXPECT_EQ(MarkdownCache::inlineParses(), 1u);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->text, "bold and code");
  // Only "bold" and "code" carry a format; the plain " and " between them has none.
  ASSERT_EQ(a->formats.size(), 2);
  EXPECT_EQ(a->formats[0].format.fontWeight(), QFont::Bold);
}

// Filling a cache to its limit and adding one more drops the least recently used entry, not the oldest.
TEST_F(CacheTest, AFullCacheDropsTheLeastRecentlyUsedEntry) {
  const auto key = [](std::size_t i) { return "text " + std::to_string(i); };
  for (std::size_t i = 0; i < MarkdownCache::kBlockEntries; ++i) MarkdownCache::blocks(key(i), false);
  MarkdownCache::blocks(key(0), false);  // used again: the least recent is now entry 1
  MarkdownCache::blocks("one more", false);
  EXPECT_TRUE(MarkdownCache::holdsBlocks(key(0)));
  EXPECT_FALSE(MarkdownCache::holdsBlocks(key(1)));
  EXPECT_TRUE(MarkdownCache::holdsBlocks(key(2)));
  // The entries that filled the cache and "one more" were split once each; the second use of entry
  // 0 was answered from the cache.
  EXPECT_EQ(MarkdownCache::splits(), MarkdownCache::kBlockEntries + 1);

  // The inline cache has its own limit and counter, so the block calls above with the same keys do
  // not count here.
  for (std::size_t i = 0; i < MarkdownCache::kInlineEntries; ++i) MarkdownCache::inlineText(key(i));
  MarkdownCache::inlineText(key(0));
  MarkdownCache::inlineText("one more");
  EXPECT_TRUE(MarkdownCache::holdsInline(key(0)));
  EXPECT_FALSE(MarkdownCache::holdsInline(key(1)));
  EXPECT_EQ(MarkdownCache::inlineParses(), MarkdownCache::kInlineEntries + 1);
}

}  // namespace
}  // namespace quv::app
