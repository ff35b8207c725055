#include "core/composer/pasted_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv {
namespace {

TEST(PastedTexts, CleaningRemovesEscapesAndControls) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"\x1b[31mred\x1b[0m", "red"},
      {"a\x1b[?25lb", "ab"},                           // private parameters
      {"\x1b]0;title\x07text", "text"},                // OSC ended by BEL
      {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"},  // OSC ended by ESC backslash
      {"a\x1b" "Mb\x1b=c", "ab=c"},  // a two-character escape; "=" is outside the set, so only ESC goes
      {"line\r\nnext\rlast", "line\nnext\nlast"},
      {"\tx", "    x"},
      {"a\u202Eb\u2066c\u200Fd", "abcd"},
      {std::string("bell\x07 nul\0x", 11), "bell nulx"},
      {"\u0085next", "next"},  // C1 controls are Cc too
      {"emoji 🙂 한글", "emoji 🙂 한글"},
  };
  for (const Case& c : cases) EXPECT_EQ(PastedTexts::clean(c.in), c.out) << c.in;
  // An escape the patterns do not know leaves its ESC to the control filter and keeps the rest.
  EXPECT_EQ(PastedTexts::clean("\x1b[ é"), "[ é");
}

TEST(PastedTexts, ShortPastesGoInAndLongOnesBecomePlaceholders) {
  PastedTexts pasted;
  const std::string twoLines = std::string(50, 'a') + "\n" + std::string(49, 'b');
  EXPECT_EQ(pasted.add(twoLines), twoLines);
  EXPECT_EQ(pasted.add(std::string(498, 'x') + "\n\n"), std::string(498, 'x') + "\n\n");  // 500 scalars, 2 breaks
  EXPECT_EQ(pasted.add(std::string(500, 'x')), std::string(500, 'x'));
  EXPECT_EQ(pasted.seq(), 0u);
  EXPECT_TRUE(pasted.texts().empty());

  EXPECT_EQ(pasted.add("1\n2\n3\n4"), "[Pasted text #1 +3 lines]");
  EXPECT_EQ(pasted.add(std::string(501, 'y')), "[Pasted text #2]");
  // Scalars, not bytes: 500 Hangul syllables are 1500 bytes and still short.
  const std::string hangul = [] {
    std::string s;
    for (int i = 0; i < 500; ++i) s += "가";
    return s;
  }();
  EXPECT_EQ(pasted.add(hangul), hangul);
  // Line breaks are counted after cleaning: CR LF pairs are one break each.
  EXPECT_EQ(pasted.add("a\r\nb\r\nc\r\nd"), "[Pasted text #3 +3 lines]");
  EXPECT_EQ(pasted.texts().at("[Pasted text #3 +3 lines]"), "a\nb\nc\nd");

  pasted.clear();
  EXPECT_TRUE(pasted.texts().empty());
  EXPECT_EQ(pasted.add(std::string(600, 'z')), "[Pasted text #4]");
}

TEST(PastedTexts, ExpandReplacesStoredPlaceholdersInOnePass) {
  PastedTexts pasted;
  const std::string first = pasted.add("1\n2\n3\n4");
  ASSERT_EQ(first, "[Pasted text #1 +3 lines]");
  // The second paste holds the first one's placeholder text; it must come out as pasted.
  const std::string second = pasted.add("see [Pasted text #1 +3 lines]\nb\nc\nd");
  ASSERT_EQ(second, "[Pasted text #2 +3 lines]");
  EXPECT_EQ(pasted.expand("A " + second + " B " + first),
            "A see [Pasted text #1 +3 lines]\nb\nc\nd B 1\n2\n3\n4");
  EXPECT_EQ(pasted.expand(first + first), "1\n2\n3\n41\n2\n3\n4");
  // Edited and unknown placeholders stay as typed; a "[" that opens no placeholder does not stop the scan.
  EXPECT_EQ(pasted.expand("[Pasted text #1 +3 line] [Pasted text #9] [[Pasted text #1 +3 lines]"),
            "[Pasted text #1 +3 line] [Pasted text #9] [1\n2\n3\n4");
  EXPECT_EQ(pasted.expand("no placeholder ["), "no placeholder [");
}

TEST(PastedTexts, DeleteFindsAStoredPlaceholderAsOneUnit) {
  PastedTexts pasted;
  const std::string mark = pasted.add(std::string(501, 'x'));  // "[Pasted text #1]", 16 units
  const auto known = [&](std::string_view text) { return pasted.known(text); };
  const std::string text = "🙂 " + mark + " [note] end";  // the emoji takes two units
  struct Case {
    std::ptrdiff_t caret;
    bool back;
    std::optional<UTF16Range> range;
  };
  const std::vector<Case> cases = {
      {19, true, UTF16Range{3, 16}},   // right after the placeholder's "]"
      {3, false, UTF16Range{3, 16}},   // right before its "["
      {18, true, std::nullopt},        // not after a "]"
      {26, true, std::nullopt},        // after "[note]", which is not stored
      {20, false, std::nullopt},       // "[note" begins here but is not stored
      {-1, true, std::nullopt},
      {31, false, std::nullopt},       // past the end
      {30, true, std::nullopt},        // at the end, after "d"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PastedTexts::token(text, c.caret, c.back, known), c.range) << c.caret << (c.back ? " back" : " fwd");
  }
  EXPECT_EQ(PastedTexts::token("x]", 2, true, known), std::nullopt);  // no "[" before
  EXPECT_EQ(PastedTexts::token("[x", 0, false, known), std::nullopt);  // no "]" after
}

}  // namespace
}  // namespace quv
