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

// Everything visible: every row's text, the cursor, the title and every cell's look.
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
  out += std::to_string(cursor.row) + ":" + std::to_string(cursor.column) + " title " + screen.title();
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

// The screen after `stream`, checked to be the same however the reads cut it: in two at every point, and a
// byte at a time.
std::string sameHoweverSplit(const std::string& stream, int rows, int columns) {
  TerminalScreen whole(rows, columns);
  whole.feed(stream);
  const std::string expected = dump(whole);
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    TerminalScreen split(rows, columns);
    split.feed(std::string_view(stream).substr(0, cut));
    split.feed(std::string_view(stream).substr(cut));
    EXPECT_EQ(dump(split), expected) << "cut at " << cut;
    if (dump(split) != expected) break;
  }
  TerminalScreen bytewise(rows, columns);
  for (char c : stream) bytewise.feed(std::string_view(&c, 1));
  EXPECT_EQ(dump(bytewise), expected);
  return expected;
}

// However the reads cut the stream (inside a UTF-8 character, an escape sequence or an OSC string), the screen
// ends the same.
TEST(TerminalScreen, EverySplitGivesTheSameScreen) {
  const std::string stream =
      "\x1b[1;31m빨강\x1b[0m plain e\xcc\x81\r\n\x1b]2;t\xc3\xa9st\x07\x1b[38;2;10;20;30m漢字\x1b[2;5H"
      "\x1b[K\x1b[4:3mcurly\x1b[0m\x1b[?1049h alt \x1b[?1049l\r\n\xf0\x9f\x98\x80!\x1b[3;1r\x1b[L\x1b[r"
      "\x1b[3;1H\x1b[32m=\x1b[4b\xea\xb0\x80\x1b[2b\x1b]7;file://h/x\x1b\\";
  sameHoweverSplit(stream, 6, 14);
  TerminalScreen whole(6, 14);
  whole.feed(stream);
  EXPECT_EQ(whole.title(), "t\xc3\xa9st");
  EXPECT_EQ(whole.rowText(2), "=====\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80");
}

// The repeat control prints the character before it again, within the row, in the current colours. With no
// printable character before it (none yet, a lone combining mark) the emulator would loop for ever, and with
// a wide character and an odd number of columns left it would write past the row: there the control does
// nothing, or repeats what fits.
TEST(TerminalScreen, RepeatPrintsThePreviousCharacterWithinTheRow) {
  struct Case {
    int columns;
    std::string stream;
    std::string row0;  // empty: the control does nothing, the screen is as without it
    std::string row1;
  };
  const Case cases[] = {
      {10, "a\x1b[3b", "aaaa", ""},
      {10, "ab\x1b[1;31m\x1b[2b", "abbb", ""},
      {10, "a\x1b[100bz", "aaaaaaaaaa", "z"},
      {10, "\x1b]2;x\x1b\\a\x1b[b", "aa", ""},
      {10, "e\xcc\x81\x1b[2b", "e\xcc\x81" "e\xcc\x81" "e\xcc\x81", ""},
      {5, "\xe6\xbc\xa2\x1b[5b", "\xe6\xbc\xa2\xe6\xbc\xa2", ""},
      {10, "\x1b[5bx", "", ""},
      {10, "\xcc\x81\x1b[5bx", "", ""},
      {10, "a\xc2\x85\x1b[5bz", "aaaaaaz", ""},  // a C1 control in UTF-8 is left out
      {10, "ab\x1b[?5b\x1b[5 b", "", ""},  // with a leader or an intermediate it is another control
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.stream));
    const std::string screen = sameHoweverSplit(c.stream, 3, c.columns);
    if (c.row0.empty()) {
      std::string without = c.stream;
      for (std::string_view control : {"\x1b[5b", "\x1b[?5b", "\x1b[5 b"})
        if (std::size_t at = without.find(control); at != std::string::npos) without.erase(at, control.size());
      TerminalScreen plain(3, c.columns);
      plain.feed(without);
      EXPECT_EQ(screen, dump(plain));
      continue;
    }
    TerminalScreen fed(3, c.columns);
    fed.feed(c.stream);
    EXPECT_EQ(fed.rowText(0), c.row0);
    EXPECT_EQ(fed.rowText(1), c.row1);
  }
  TerminalScreen coloured(2, 10);
  coloured.feed("ab\x1b[1;31m\x1b[2b");
  EXPECT_TRUE(coloured.cell(0, 1).style.defaultForeground);
  EXPECT_TRUE(coloured.cell(0, 3).style.bold);
  EXPECT_FALSE(coloured.cell(0, 3).style.defaultForeground);
}

// A sequence with more parameters than the emulator has room for (16) would overwrite its memory: it ends
// unrun at the 17th, the rest of it is dropped, and controls inside it and the text after it still count.
TEST(TerminalScreen, SequenceWithTooManyParametersEndsUnrun) {
  std::string stream = "ab\x1b[4";
  for (int i = 0; i < 40; ++i) stream += ";1";
  stream += "\r\nH\x1b[31mx";
  const std::string screen = sameHoweverSplit(stream, 3, 10);
  TerminalScreen fed(3, 10);
  fed.feed(stream);
  EXPECT_EQ(fed.rowText(0), "ab");
  EXPECT_EQ(fed.rowText(1), "x");
  EXPECT_FALSE(fed.cell(1, 0).style.defaultForeground);
  std::string sixteen = "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;2Hz";  // the most it takes, still run
  TerminalScreen full(3, 10);
  full.feed(sixteen);
  EXPECT_EQ(full.rowText(0), "z");
  // A parameter past the emulator's long integer (which it would overflow) ends the sequence unrun too; a
  // small one written with many leading zeros is still run.
  const std::string huge = "ab\x1b[18446744073709551617Dc";  // 2^64 + 1, which overflowed to 1
  sameHoweverSplit(huge, 3, 10);
  TerminalScreen big(3, 10);
  big.feed(huge);
  EXPECT_EQ(big.rowText(0), "abc");
  TerminalScreen zeros(3, 10);
  zeros.feed("ab\x1b[" + std::string(30, '0') + "1Dc");
  EXPECT_EQ(zeros.rowText(0), "ac");
}

// An escape inside an OSC string with a control after it (or cut from its backslash by a read) made the
// emulator read far past its input; the string still ends as it should, and an escape that starts something
// else still abandons the string (and a new string it starts is whole however the reads cut it).
TEST(TerminalScreen, EscapesInsideStringsEndThemSafely) {
  using namespace std::string_literals;
  const std::string stream = "a\x1b]2;abc\x1b\x08\\b\x1b]2;de\x1b\x00\\\x1b]2;zz\x1b[31my\x1b]2;q\x1b]2;title\x07"s;
  sameHoweverSplit(stream, 3, 10);
  TerminalScreen screen(3, 10);
  screen.feed(stream);
  EXPECT_EQ(screen.title(), "title");
  EXPECT_EQ(screen.rowText(0), "by");  // the backspace inside the first string ran
  EXPECT_FALSE(screen.cell(0, 1).style.defaultForeground);
}

// A UTF-8 character cut short. The emulator's decoder waited for the rest across controls, escapes and reads,
// and text after that ending in a byte that cannot continue it was decoded past the end of its buffer (on the
// stack). Cut by a control, an escape, NUL, DEL or a byte that never belongs to UTF-8, the character shows as
// U+FFFD where it stood, as other terminals show it; cut by printable text or another character, as the
// emulator shows it itself; a character cut only by a read is whole. The same however the reads cut the stream.
TEST(TerminalScreen, ACharacterCutShortShowsAsTheReplacementWhereItStood) {
  using namespace std::string_literals;
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string stream;
    std::string row0;
    std::string row1;
  };
  const Case cases[] = {
      {"ab\xe2\x82\r\nc", "ab" + fffd, "c"},
      {"\xe2\n\xc3" "A", fffd, " " + fffd + "A"},  // the one that wrote past the decoder's buffer
      {"x\xe2\x1b[1mz", "x" + fffd + "z", ""},
      {"q\xf0\x9f\xfe", "q" + fffd + fffd, ""},
      {"n\xe2\x00\x82\x7f" "d"s, "n" + fffd + fffd + "d", ""},
      {"\xf8\x88\r\nk", fffd, "k"},  // the old five-byte form, which the emulator still waits for
      {"\xe2" "A\xe2\xc3\xa9", fffd + "A" + fffd + "\xc3\xa9", ""},
      {"\xe2\x82\xac\xf0\x9f\x98\x80", "\xe2\x82\xac\xf0\x9f\x98\x80", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.stream));
    sameHoweverSplit(c.stream, 3, 12);
    TerminalScreen screen(3, 12);
    screen.feed(c.stream);
    EXPECT_EQ(screen.rowText(0), c.row0);
    EXPECT_EQ(screen.rowText(1), c.row1);
  }
  // A repeat after a character cut short repeats the replacement; one after a character cut by a read only,
  // the character.
  TerminalScreen repeated(2, 12);
  repeated.feed("\xe2\r\x1b[2b");  // back to the first column, where the replacement is printed twice
  repeated.feed("\r\n\xe2\x82");
  repeated.feed("\xac\x1b[2b");
  EXPECT_EQ(repeated.rowText(0), fffd + fffd);
  EXPECT_EQ(repeated.rowText(1), "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac");
}

// C1 controls written as UTF-8 are left out: the emulator printed each as a character one column wide to the
// left, so that a tab after a few of them read its tab stops before their array and a tab stop set there
// was written before it.
TEST(TerminalScreen, C1ControlsInUtf8AreLeftOut) {
  const std::string c1 = "\xc2\x85";
  sameHoweverSplit("ab" + c1 + "\xc2\x9b" + "c", 2, 12);
  TerminalScreen screen(2, 12);
  screen.feed("ab" + c1 + "\xc2\x9b" + "c\r\n" + c1 + c1 + c1 + "\tX\x1bH");
  EXPECT_EQ(screen.rowText(0), "abc");
  EXPECT_EQ(screen.rowText(1), "        X");
  EXPECT_EQ(screen.cursor().column, 9);
}

// Inputs the fuzzer found, each of which once hung or crashed the screen, run as the fuzz target runs them:
// the first byte gives the size, the second the piece length, and the screen is resized every few pieces.
TEST(TerminalScreen, FuzzerFindingsStayFixed) {
  const char* findings[] = {
      // A repeat control after escapes only: the emulator's repeat loop never ended.
      "1b1b1b085b631b331b1bff1b1b1b5b621b331b1b5d1b1bff1b1b1b085b631b331b1b1b1bff0a0a",
      // A repeat control on the alternate screen after resizes, where the emulator's line information is stale.
      "3f000800a5efefefefefefefefefefef1919151b402900efe31b1b1b1b337eff1919a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0"
      "a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0"
      "a0a0a0a0a0a0a0a0a0a0a0a01919190a5b631b381b1b1b1bbf1b1b1b085b000000efe31b341bfc1bff1bf11b5b1b1b1b1b085b62"
      "1bff1b1b00605000001b1b5dff01311b1bff1b1b1b085b631b1bff1b1b1b1b1bb10000085b62ff1b1b1b1b085b300a2d621b5b62"
      "1b1b1b5d1b07073f3f3f3f3f3f3f3f3f3f3f3f3f3f3f1b1b1bff0a0a202020202020201919ef3f3f3f3f3f3fef3f3f",
      // A sequence of a hundred parameters: the emulator overwrote its own callbacks and crashed.
      "310000000000000000000000000000000000310904001b5b323636363b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b"
      "3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b"
      "3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b36363603323031000000008c37317e37903031",
      // An escape, NULs and the backslash inside an OSC string: the emulator read past the input.
      "0032f8ff1b1b5d1b0000000000000000000000000000000000005cf8ff1b5d1b1b5c231b",
  };
  for (const char* hex : findings) {
    std::string input;
    for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2) input.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    const int rows = 1 + (input[0] & 0x07);
    const int columns = 1 + ((input[0] >> 3) & 0x1F);
    const std::size_t piece = 1 + (input[1] & 0x3F);
    std::string_view stream = std::string_view(input).substr(2);
    TerminalScreen screen(rows, columns, 16);
    int turn = 0;
    for (std::size_t at = 0; at < stream.size(); at += piece, ++turn) {
      screen.feed(stream.substr(at, piece));
      if (turn % 7 == 3) screen.resize(rows + (turn % 3), columns + 1 - (turn % 2));
    }
    EXPECT_LT(screen.cursor().row, screen.rows());
  }
}

// A program's scroll region that no longer fits once the screen shrinks: the emulator would scroll a region of
// negative height at the next line feed. The region goes back to the whole screen and the cursor stays; a
// sequence cut by the resize is dropped.
TEST(TerminalScreen, ShrinkingUnderAScrollRegionGivesTheWholeScreenBack) {
  for (const char* cut : {"", "\x1b[3", "\x1b]2;ti"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(cut)));
    TerminalScreen screen(10, 10);
    screen.feed("\x1b[5;7r\x1b[8;3Hx");
    screen.feed(cut);
    screen.resize(3, 10);  // the rows above the x go into the scroll-back
    EXPECT_EQ(screen.cursor().row, 2);
    EXPECT_EQ(screen.cursor().column, 3);
    screen.feed("\n\ny");
    EXPECT_EQ(screen.rowText(0), "  x");
    EXPECT_EQ(screen.rowText(2), "   y");
    EXPECT_EQ(screen.title(), "");
  }
}

// Left and right margins a program set that no longer fit once the screen gets narrower: every edit that
// works inside the margins (text, line feeds at the bottom, inserting and deleting characters and lines,
// scrolling) must stay inside the rows that exist.
TEST(TerminalScreen, NarrowingUnderLeftAndRightMarginsStaysOnTheScreen) {
  const char* edits[] = {"xyzxyzxyzxyzxyz", "\n\n\n\n\n\n", "\x1b[4@", "\x1b[4P", "\x1b[2L", "\x1b[2M",
                         "\x1b[3S",          "\x1b[3T",       "\x1b[3X", "\x1b[K",  "\x1b[2'}", "\x1b[2'~",
                         "\x1b[20C\x1b[5b"};
  for (const char* edit : edits) {
    SCOPED_TRACE(testing::PrintToString(std::string(edit)));
    TerminalScreen screen(6, 20);
    screen.feed("\x1b[?69h\x1b[2;5r\x1b[5;18s\x1b[3;16Hab");
    screen.resize(6, 8);
    screen.feed(edit);
    screen.feed("\x1b[4;7Hcd\n\n\n");
    EXPECT_LT(screen.cursor().row, screen.rows());
    EXPECT_LT(screen.cursor().column, screen.columns() + 1);
    for (int row = 0; row < screen.rows(); ++row) EXPECT_LE(screen.rowText(row).size(), 8u * 4);
  }
}

// Shrinking pushes the rows above the last written one into the scroll-back, and the cursor goes up with them,
// but never above the top: a cursor left above the screen made the next line-size control reach for a row
// that does not exist.
TEST(TerminalScreen, ShrinkingKeepsTheCursorOnTheScreen) {
  TerminalScreen screen(9, 9);
  screen.feed("\x1b[9;9H#\x1b[H");  // text on the last row, the cursor at the top
  screen.resize(6, 9);
  EXPECT_EQ(screen.scrollback().size(), 3u);
  EXPECT_EQ(screen.rowText(5), "        #");
  EXPECT_EQ(screen.cursor().row, 0);
  screen.feed("\x1b#3x");
  EXPECT_EQ(screen.cursor().row, 0);
  EXPECT_EQ(screen.rowText(0), "x");
}

// A cursor saved low on the screen and restored after the screen shrank: the emulator put it back on a row
// that no longer exists, and the next line-size control wrote past the end of its line information. Each way
// of saving and restoring, with what follows the restore in the same piece, in the next one, and after an
// escape inside a string (which the restore's own escape then is).
TEST(TerminalScreen, ACursorRestoredAfterAShrinkComesBackOntoTheScreen) {
  struct Case {
    const char* save;
    const char* restore;
  };
  const Case cases[] = {
      {"\x1b" "7", "\x1b" "8"},
      {"\x1b[?1048h", "\x1b[?1048l"},
      {"\x1b[?1049h", "\x1b[?1049l"},
      {"\x1b" "7", "\x1b]2;t\x1b" "8"},
  };
  for (const Case& c : cases) {
    for (bool apart : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(std::string(c.restore)) + (apart ? " apart" : ""));
      TerminalScreen screen(8, 12);
      screen.feed(std::string("\x1b[7;11H") + c.save);
      screen.resize(3, 6);
      const std::string after = "\x1b#6x";
      if (apart) {
        screen.feed(c.restore);
        EXPECT_EQ(screen.cursor().row, 2);
        EXPECT_EQ(screen.cursor().column, 5);
        screen.feed(after);
      } else {
        screen.feed(c.restore + after);
      }
      EXPECT_EQ(screen.cursor().row, 2);
      EXPECT_EQ(screen.rowText(2).find('x') != std::string::npos, true) << screen.rowText(2);
      screen.feed("\x1b#3y\r\nz");
      EXPECT_EQ(screen.cursor().row, 2);
      EXPECT_EQ(screen.rowText(2), "z");
    }
  }
  // A cursor saved where the smaller screen still has it is restored as saved.
  TerminalScreen screen(8, 12);
  screen.feed("\x1b[2;3H\x1b" "7\x1b[H");
  screen.resize(3, 6);
  screen.feed("\x1b" "8");
  EXPECT_EQ(screen.cursor().row, 1);
  EXPECT_EQ(screen.cursor().column, 2);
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

// A line leaving the top keeps every cell as the screen showed it: code points, widths and looks, with only
// the blanks at its end that show nothing (no background of their own, not reversed) dropped.
TEST(TerminalScreen, ScrolledOffLinesKeepEveryCellAsShown) {
  constexpr int columns = 12;
  const std::vector<std::string> lines = {
      "ab\x1b[11mcd\x1b[10mef",                          // another font: a new pen, the same look
      "\x1b[1;31mre\x1b[22md\x1b[0m plain",              // looks changing within the line
      "\xe6\xbc\xa2\xe5\xad\x97" "e\xcc\x81 \x1b[7mrv\x1b[27m!",  // wide, combining, reversed
      "x\x1b[44m\x1b[K\x1b[0m",                          // blanks on a background of their own
      "y\x1b[7m\x1b[K\x1b[0m",                           // reversed blanks
      "z\x1b[42m \x1b[0m",                               // a coloured space, then nothing
      "full line!!!",                                     // to the last column
      "0123456789\xe6\xbc\xa2",                           // a wide character ending at the last column
      "",
      "tail   ",                                          // spaces are text
      "\x1b[38;5;208;4:3mcurly\x1b[0m\x1b[38;2;1;2;3m rgb\x1b[0m",
  };
  TerminalScreen screen(2, columns, 100);
  std::vector<std::vector<TerminalCell>> shown;
  std::vector<bool> wrapped;
  for (const std::string& line : lines) {
    screen.feed(line);
    std::vector<TerminalCell> cells;
    screen.rowCells(screen.cursor().row, cells);
    wrapped.push_back(screen.rowWrapped(screen.cursor().row));
    while (!cells.empty() && cells.back().count == 0 && cells.back().width == 1 &&
           cells.back().style.defaultBackground && !cells.back().style.reverse)
      cells.pop_back();
    shown.push_back(cells);
    screen.feed("\r\n");
  }
  screen.feed("\r\n\r\n");
  const Scrollback& back = screen.scrollback();
  ASSERT_GE(back.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    EXPECT_EQ(back.line(i), shown[i]);
    EXPECT_EQ(back.wrapped(i), wrapped[i]);
  }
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
