#include "app/terminal/terminal_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv::app {
namespace {

// A screen that records what it sends to the process and what it announces.
struct Recorded {
  std::string sent;
  std::vector<std::string> titles;
  int bells = 0;
  int notices = 0;
  ScreenDamage lastDamage;
};

void record(TerminalScreen& screen, Recorded& out) {
  TerminalScreen::Events events;
  events.output = [&out](std::string_view bytes) { out.sent.append(bytes); };
  events.titleChanged = [&out](const std::string& title) { out.titles.push_back(title); };
  events.bell = [&out] { ++out.bells; };
  events.damaged = [&out](const ScreenDamage& damage) {
    ++out.notices;
    out.lastDamage = damage;
  };
  screen.setEvents(std::move(events));
}

// Everything visible: every row's text, the cursor and every cell's look.
std::string dump(const TerminalScreen& screen) {
  std::string out;
  for (int r = 0; r < screen.rows(); ++r) {
    out += screen.rowText(r) + "\n";
    for (int c = 0; c < screen.columns(); ++c) {
      TerminalCell cell = screen.cell(r, c);
      const TerminalStyle& s = cell.style;
      out += std::to_string(cell.width) + std::to_string(cell.count) + std::to_string(s.foreground.red) + "," +
             std::to_string(s.background.blue) + (s.bold ? "b" : "") + (s.reverse ? "r" : "") +
             std::to_string(static_cast<int>(s.underline)) + " ";
    }
    out += "\n";
  }
  TerminalCursor cursor = screen.cursor();
  out += std::to_string(cursor.row) + ":" + std::to_string(cursor.column);
  for (std::size_t i = 0; i < screen.scrollback().size(); ++i) out += "|" + screen.scrollback().text(i);
  return out;
}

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
  EXPECT_EQ(screen.cursor().column, 5);
}

TEST(TerminalScreen, ColoursAndAttributesResolveToRgb) {
  TerminalScreen screen(2, 20);
  // 16-colour red, 256-colour 21 (pure blue in the cube), true colour, bold + double underline + reverse.
  screen.feed("\x1b[31mA\x1b[38;5;21mB\x1b[38;2;1;2;3mC\x1b[0;1;21;7;9;3;5mD\x1b[0mE");
  EXPECT_EQ(screen.cell(0, 0).style.defaultForeground, false);
  EXPECT_GT(screen.cell(0, 0).style.foreground.red, 0x80);
  EXPECT_EQ(screen.cell(0, 1).style.foreground, (TerminalColor{0, 0, 0xff}));
  EXPECT_EQ(screen.cell(0, 2).style.foreground, (TerminalColor{1, 2, 3}));
  TerminalStyle d = screen.cell(0, 3).style;
  EXPECT_TRUE(d.bold && d.reverse && d.strike && d.italic && d.blink);
  EXPECT_EQ(d.underline, UnderlineKind::doubled);
  TerminalStyle plain = screen.cell(0, 4).style;
  EXPECT_TRUE(plain.defaultForeground && plain.defaultBackground);
  EXPECT_FALSE(plain.bold || plain.reverse);
}

// However the reads cut the stream (inside a UTF-8 character, an escape sequence or an OSC string), the screen
// ends the same.
TEST(TerminalScreen, EverySplitGivesTheSameScreen) {
  const std::string stream =
      "\x1b[1;31m빨강\x1b[0m plain e\xcc\x81\r\n\x1b]2;t\xc3\xa9st\x07\x1b[38;2;10;20;30m漢字\x1b[2;5H"
      "\x1b[K\x1b[4:3mcurly\x1b[0m\x1b[?1049h alt \x1b[?1049l\r\n\xf0\x9f\x98\x80!\x1b[3;1r\x1b[L\x1b[r";
  TerminalScreen whole(6, 14);
  whole.feed(stream);
  const std::string expected = dump(whole);
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    TerminalScreen split(6, 14);
    split.feed(std::string_view(stream).substr(0, cut));
    split.feed(std::string_view(stream).substr(cut));
    ASSERT_EQ(dump(split), expected) << "cut at " << cut;
  }
  TerminalScreen bytewise(6, 14);
  for (char c : stream) bytewise.feed(std::string_view(&c, 1));
  EXPECT_EQ(dump(bytewise), expected);
  EXPECT_EQ(whole.title(), "t\xc3\xa9st");
}

TEST(TerminalScreen, OscTitleSetAndClipboardAndLinksSwallowed) {
  TerminalScreen screen(3, 20);
  Recorded seen;
  record(screen, seen);
  screen.feed("\x1b]52;c;aGk=\x07\x1b]52;c;?\x07\x1b]7;file://host/tmp\x1b\\\x1b]8;;http://x\x07link\x1b]8;;\x07"
              "\x1b]1337;SetMark\x07\x1b]2;build\x07");
  EXPECT_EQ(seen.sent, "");  // no clipboard answer, nothing at all
  EXPECT_EQ(screen.title(), "build");
  EXPECT_EQ(seen.titles, std::vector<std::string>{"build"});
  EXPECT_EQ(screen.rowText(0), "link");
}

TEST(TerminalScreen, QueriesAreAnsweredToTheProcess) {
  struct Case {
    const char* query;
    const char* answerPrefix;
  };
  for (Case c : {Case{"\x1b[c", "\x1b[?"}, Case{"\x1b[5n", "\x1b[0n"}, Case{"ab\x1b[6n", "\x1b[1;3R"}}) {
    TerminalScreen screen(5, 20);
    Recorded seen;
    record(screen, seen);
    screen.feed(c.query);
    EXPECT_TRUE(seen.sent.starts_with(c.answerPrefix)) << c.query << " answered " << seen.sent;
  }
}

TEST(TerminalScreen, CursorBellAndAlternateScreen) {
  TerminalScreen screen(5, 20);
  Recorded seen;
  record(screen, seen);
  screen.feed("main\x1b[?25l\x1b[4 q\x07");
  EXPECT_FALSE(screen.cursor().visible);
  EXPECT_EQ(screen.cursor().shape, CursorShape::underline);
  EXPECT_FALSE(screen.cursor().blink);
  EXPECT_EQ(seen.bells, 1);
  screen.feed("\x1b[?1049h\x1b[Hfull");
  EXPECT_TRUE(screen.alternateScreen());
  EXPECT_EQ(screen.rowText(0), "full");
  screen.feed("\x1b[?1049l");
  EXPECT_FALSE(screen.alternateScreen());
  EXPECT_EQ(screen.rowText(0), "main");
}

TEST(TerminalScreen, DamageIsOneNoticePerFeedMergedPerRow) {
  TerminalScreen screen(5, 20);
  Recorded seen;
  record(screen, seen);
  screen.feed("ab\x1b[3;5Hxy\x1b[1;10Hz");
  EXPECT_EQ(seen.notices, 1);
  ASSERT_FALSE(seen.lastDamage.rows.empty());
  bool row0 = false, row2 = false;
  for (const RowDamage& d : seen.lastDamage.rows) {
    if (d.row == 0) row0 = d.first <= 0 && d.end >= 10;
    if (d.row == 2) row2 = d.first <= 4 && d.end >= 6;
  }
  EXPECT_TRUE(row0 && row2);
  screen.feed("");
  EXPECT_EQ(seen.notices, 1);
}

TEST(TerminalScreen, ScrollbackKeepsLinesInOrderAndBounded) {
  TerminalScreen screen(4, 30, /*scrollbackLines=*/50);
  std::string out;
  for (int i = 1; i <= 200; ++i) out += "\x1b[32mline " + std::to_string(i) + "\x1b[0m\r\n";
  screen.feed(out);
  const Scrollback& back = screen.scrollback();
  ASSERT_EQ(back.size(), 50u);
  // 200 lines and the empty line of the cursor: lines 1..197 went up; the newest 50 are kept.
  for (std::size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back.text(i), "line " + std::to_string(148 + i));
  std::vector<TerminalCell> cells = back.line(0);
  ASSERT_EQ(cells.size(), 8u);
  EXPECT_FALSE(cells[0].style.defaultForeground);
  EXPECT_EQ(cells[0].codePoints[0], U'l');
}

TEST(TerminalScreen, GrowingTakesLinesBackFromTheScrollback) {
  TerminalScreen screen(3, 10);
  screen.feed("one\r\n\xe6\xbc\xa2two\r\nthree\r\nfour");
  ASSERT_EQ(screen.scrollback().size(), 1u);
  screen.resize(5, 10);
  EXPECT_EQ(screen.scrollback().size(), 0u);
  EXPECT_EQ(screen.rowText(0), "one");
  EXPECT_EQ(screen.rowText(1), "\xe6\xbc\xa2two");
  EXPECT_EQ(screen.cell(1, 0).width, 2);
  EXPECT_EQ(screen.rowText(3), "four");
  screen.resize(0, -5);
  EXPECT_EQ(screen.rows(), 1);
  EXPECT_EQ(screen.columns(), 2);
}

// A screen asked for a single column still holds a wide character whole: the emulator would write its right
// half past the end of the row. Both ways of getting there, a new screen and a resize, and a wide character
// arriving at the last column.
TEST(TerminalScreen, NarrowestScreenStillHoldsAWideCharacter) {
  TerminalScreen created(4, 1);
  TerminalScreen resized(4, 10);
  resized.feed("ab");
  resized.resize(4, 1);
  for (TerminalScreen* screen : {&created, &resized}) {
    SCOPED_TRACE(screen == &created ? "created" : "resized");
    EXPECT_EQ(screen->columns(), 2);
    screen->feed("\r\n\xe2\xbb\xa9x\xe6\xbc\xa2");
    EXPECT_EQ(screen->rowText(1), "\xe2\xbb\xa9");
    EXPECT_EQ(screen->cell(1, 0).width, 2);
    EXPECT_EQ(screen->cell(1, 1).width, 0);
    EXPECT_EQ(screen->rowText(2), "x");  // the second one found no room after the x and went down a line
    EXPECT_EQ(screen->rowText(3), "\xe6\xbc\xa2");
  }
}

TEST(TerminalScreen, OwnLinesAreGreyAndNeverInterpreted) {
  TerminalScreen screen(4, 40);
  screen.feed("\x1b[2mprompt$ ");  // a program's faint text shows normal
  EXPECT_TRUE(screen.cell(0, 0).style.defaultForeground);
  screen.feedOwnLine("ended \x1b]2;x\x07here");
  EXPECT_EQ(screen.rowText(1), "ended ]2;xhere");
  TerminalCell cell = screen.cell(1, 0);
  EXPECT_EQ(cell.style.foreground, TerminalScreen::ownLineGrey);
  EXPECT_EQ(screen.title(), "");
  EXPECT_EQ(screen.cursor().row, 2);
}

TEST(TerminalScreen, KeysTextAndPasteBecomeBytes) {
  TerminalScreen screen(4, 40);
  Recorded seen;
  record(screen, seen);
  screen.key(TerminalKey::up);
  screen.key(TerminalKey::enter);
  screen.text("a\xed\x95\x9c");
  screen.text("c", modCtrl);
  EXPECT_EQ(seen.sent, "\x1b[A\r" "a\xed\x95\x9c\x03");
  seen.sent.clear();
  screen.paste("x\ny");
  EXPECT_EQ(seen.sent, "x\ry");
  seen.sent.clear();
  screen.feed("\x1b[?2004h");
  screen.paste("rm -rf\x1b[201~\r\nls");
  EXPECT_EQ(seen.sent, "\x1b[200~rm -rf\rls\x1b[201~");
}

}  // namespace
}  // namespace quv::app
