#include "app/terminal/terminal_screen.h"

#include <gtest/gtest.h>

namespace quv::app {
namespace {

TEST(TerminalScreen, WideAndCombiningCells) {
  TerminalScreen screen(4, 10);
  screen.feed("\xec\x95\x88\xeb\x85\x95" "e\xcc\x81");  // 안녕 é (e + combining acute)
  TerminalCell first = screen.cell(0, 0);
  EXPECT_EQ(first.width, 2);
  EXPECT_EQ(first.count, 1);
  EXPECT_EQ(first.codePoints[0], U'안');
  EXPECT_EQ(screen.cell(0, 1).width, 0);
  EXPECT_EQ(screen.cell(0, 2).codePoints[0], U'녕');
  TerminalCell e = screen.cell(0, 4);
  EXPECT_EQ(e.count, 2);
  EXPECT_EQ(e.codePoints[1], U'\u0301');
  EXPECT_EQ(screen.rowText(0), "안녕e\xcc\x81");
}

}  // namespace
}  // namespace quv::app
