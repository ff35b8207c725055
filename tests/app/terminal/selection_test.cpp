// The selection over the scroll-back and the screen, by cell, word and line, and the text it copies.
#include "app/terminal/terminal_selection.h"

#include <gtest/gtest.h>

#include "app/terminal/terminal_screen.h"

namespace quv::app {
namespace {

TEST(TerminalSelection, SpansTheScrollbackAndTheScreen) {
  TerminalScreen screen(3, 10, 100);
  screen.feed("one two\r\n\xea\xb0\x80\xeb\x82\x98 x   \r\n0123456789abc\r\nlast");
  // The first line went into the scroll-back; the wrapped row and its rest are on the screen.
  const TerminalLines lines(screen);
  ASSERT_EQ(screen.scrollback().size(), 2u);
  const std::int64_t first = lines.first();
  TerminalSelection selection;

  selection.start({first, 0}, TerminalSelection::Unit::cell, lines);
  selection.extend({first + 1, 10}, lines);
  EXPECT_EQ(selection.text(lines), "one two\n\xea\xb0\x80\xeb\x82\x98 x");

  selection.start({first + 2, 8}, TerminalSelection::Unit::cell, lines);
  selection.extend({first + 3, 2}, lines);
  EXPECT_EQ(selection.text(lines), "89ab");  // a soft-wrapped row joins the next

  selection.start({first, 5}, TerminalSelection::Unit::word, lines);
  EXPECT_EQ(selection.text(lines), "two");
  selection.extend({first + 1, 1}, lines);  // onto a wide character's right half: its whole word
  EXPECT_EQ(selection.text(lines), "two\n\xea\xb0\x80\xeb\x82\x98");

  selection.start({first + 4, 1}, TerminalSelection::Unit::line, lines);
  EXPECT_EQ(selection.text(lines), "last");
  EXPECT_TRUE(selection.contains(first + 4, 9));
  EXPECT_FALSE(selection.contains(first + 3, 9));
}

TEST(TerminalSelection, LinesThatLeftTheScrollbackAreSkipped) {
  TerminalScreen screen(2, 10, 2);
  screen.feed("a\r\nb\r\n");
  const TerminalLines lines(screen);
  TerminalSelection selection;
  selection.start({lines.first(), 0}, TerminalSelection::Unit::line, lines);
  selection.extend({lines.first() + 1, 0}, lines);
  screen.feed("c\r\nd\r\ne\r\n");  // a and b leave the ring
  EXPECT_EQ(lines.first(), 2);
  EXPECT_EQ(selection.text(lines), "");
  EXPECT_EQ(screen.scrollback().text(0), "c");
}

}  // namespace
}  // namespace quv::app
