/*
 * Pins the text shown for messages that wait to be sent, and the one text they become when sent at
 * once together with the draft. QueuePreview::of shortens: a header with the full count, at most
 * three lines and a note of how many are left out. merged works on the full texts instead, so what
 * the preview hides is still sent.
 */
#include "core/composer/queue_preview.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quv {
namespace {

TEST(QueuePreview, HeaderMoreAndCounts) {
  EXPECT_EQ(QueuePreview::of({}), std::nullopt);

  const auto three = QueuePreview::of({"a", "b", "c"});
  ASSERT_TRUE(three);
  EXPECT_EQ(*three, (QueuePreview{"대기 중 3개 (↑ 고치기 · Ctrl+↩ 바로 보내기)", {"a", "b", "c"}, std::nullopt}));

  const auto four = QueuePreview::of({"a", "b", "c", "d"});
  ASSERT_TRUE(four);
  EXPECT_EQ(four->lines, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(four->more, "… +1개 더");

  const auto twelve = QueuePreview::of(std::vector<std::string>(12, "x"));
  ASSERT_TRUE(twelve);
  EXPECT_EQ(twelve->header, "대기 중 12개 (↑ 고치기 · Ctrl+↩ 바로 보내기)");
  EXPECT_EQ(twelve->more, "… +9개 더");
}

TEST(QueuePreview, EachLineIsTheFirstLineMarkedWhenMoreFollows) {
  struct Case {
    std::string text;
    std::string line;
  };
  const std::string longLine(300, 'w');
  // Empty lines at the start are skipped, but a line of blanks counts as the first line: "
  // \nbody" gives its two blanks plus " …". Blanks further down earn no mark, as "only line  \n
  // \t\n" shows.
  for (const Case& c : std::vector<Case>{
           {"fix the build", "fix the build"},
           {"first\nsecond", "first …"},
           {"\n\nfirst non-empty\n", "first non-empty"},
           {"only line  \n \t\n", "only line  "},
           {longLine, longLine},  // never shortened otherwise
           {"", ""},
           {"\n\n", "\n\n"},
           // A CR LF pair is one character, not a line feed: it splits nothing.
           {"one\r\ntwo", "one\r\ntwo"},
           {"one\r\ntwo\nthree", "one\r\ntwo …"},
           {"  \nbody", "   …"},
       }) {
    const auto preview = QueuePreview::of({c.text});
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->lines, (std::vector<std::string>{c.line})) << c.text;
  }
}

TEST(QueuePreview, MergedSendNowText) {
  EXPECT_EQ(QueuePreview::merged({}, "   "), std::nullopt);
  EXPECT_EQ(QueuePreview::merged({}, ""), std::nullopt);
  EXPECT_EQ(QueuePreview::merged({}, "  word \n"), "word");
  EXPECT_EQ(QueuePreview::merged({"first", "second"}, ""), "first\n\nsecond");
  // Only the draft is trimmed. The line feed that ends " first\n" stays and adds to the two of the
  // separator, which makes three in a row.
  EXPECT_EQ(QueuePreview::merged({" first\n", "second"}, "\tdraft "), " first\n\n\nsecond\n\ndraft");
}

}  // namespace
}  // namespace quv
