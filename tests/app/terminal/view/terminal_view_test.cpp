// The painted terminal view: keys, the input method, selection and paste, the scroll-back, resizing,
// re-parenting and what it paints, over real bash where a program is needed.
#include "app/terminal/terminal_view.h"

#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

#include <string>
#include <vector>

#include "../bash_view.h"
#include "app/platform/fonts.h"
#include "engine/base/text.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;

// The text of viewport row `row`.
std::string shownRow(const TerminalView& view, int row) {
  // Line numbers here run through the scroll-back and the screen as one sequence, so the row of
  // the viewport is added to the line at its top.
  TerminalLines lines(view.screen());
  std::vector<TerminalCell> cells;
  lines.cells(view.topLine() + row, cells);
  std::string out;
  for (const TerminalCell& cell : cells) {
    // A cell of width 0 is the right half of a wide character. Its text was already added from the
    // left half, and a blank here would split Korean words.
    if (cell.width == 0) continue;
    if (cell.count == 0) out.push_back(' ');
    for (int k = 0; k < cell.count; ++k) text::appendScalar(out, cell.codePoints[k]);
  }
  // On a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
  // is an empty string.
  return out.substr(0, out.find_last_not_of(' ') + 1);
}

// Until the cursor's row is a fresh prompt with nothing typed after it.
bool waitForEmptyPrompt(BashView& shell) {
  return test::pumpUntil(
      [&] {
        const TerminalScreen& screen = shell.view->screen();
        const TerminalCursor cursor = screen.cursor();
        // Both conditions must hold at once: the row text shows that the prompt is whole, and
        // column 4 that the cursor stands where typing begins. After 60 seconds the wait gives up
        // with false, which the caller has to assert.
        return screen.rowText(cursor.row) == bashPrompt && cursor.column == 4;
      },
      60s);
}

// A window with actions on Ctrl+C and Ctrl+Shift+B around the view, active, with the view focused.
struct Window {
  explicit Window(TerminalView& view) {
    window.setCentralWidget(&view);
    copy = new QAction(&window);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    window.addAction(copy);
    QObject::connect(copy, &QAction::triggered, [this] { ++copies; });
    other = new QAction(&window);
    other->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    window.addAction(other);
    QObject::connect(other, &QAction::triggered, [this] { ++others; });
    window.resize(700, 500);
    window.show();
    // Window shortcuts and key focus both depend on the window being active, and activation may
    // come later, so tests still wait for it before sending keys.
    QApplication::setActiveWindow(&window);
    view.setFocus();
  }
  // setCentralWidget() made the window the owner of the view, which already belongs to the test or
  // to its BashView. Without taking it back, the window would delete it and it would be destroyed
  // a second time.
  ~Window() { window.takeCentralWidget(); }
  QMainWindow window;
  QAction* copy;
  QAction* other;
  int copies = 0;
  int others = 0;
};

// Each part has a shell of its own: bash can miss a Ctrl+C that arrives while it is still sorting out escape
// sequences, and would then leave the line and the terminal as they were.
TEST(TerminalView, KeysReachBashAsTerminalProgramsExpect) {
  BashView shell;
  Window window(*shell.view);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window));
  ASSERT_TRUE(shell.startShell()) << shell.text();
  TerminalView& view = *shell.view;
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // An empty string means that the key must not reach the program at all.
    std::string bytes;
  };
  // The Alt+b literal is in two pieces because b is a hexadecimal digit: written together, the
  // compiler would read \x1bb as a single escape.
  const Case cases[] = {
      {"Up", Qt::Key_Up, Qt::NoModifier, "\x1b[A"},
      {"Alt+b", Qt::Key_B, Qt::AltModifier, "\x1b" "b"},
      {"F5", Qt::Key_F5, Qt::NoModifier, "\x1b[15~"},
      {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "\x1b[Z"},
      {"Home", Qt::Key_Home, Qt::NoModifier, "\x1b[H"},
      {"Ctrl+Shift+B, the app's", Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, ""},
  };
  for (const Case& c : cases) {
    // sent collects everything typed so far, so it is emptied to compare the bytes of one key
    // only.
    shell.sent.clear();
    QTest::keyClick(&view, c.key, c.modifiers);
    EXPECT_EQ(shell.sent, c.bytes) << c.name;
  }
  // Empty bytes alone could also mean that the key was lost. The count shows that the window's
  // action received it, and received it once.
  EXPECT_EQ(window.others, 1);
}

TEST(TerminalView, UpFollowsTheApplicationCursorModeAProgramSets) {
  BashView shell;
  Window window(*shell.view);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window));
  ASSERT_TRUE(shell.startShell()) << shell.text();
  shell.type("printf '\\e[?1h'; echo MO''DE");
  // Output arrives in order, so once MODE is on the screen the mode sequence printed before it has
  // been handled as well.
  ASSERT_TRUE(shell.waitForText("MODE\n")) << shell.text();
  ASSERT_TRUE(waitForEmptyPrompt(shell)) << shell.text();
  shell.sent.clear();
  QTest::keyClick(shell.view.get(), Qt::Key_Up);
  // With application cursor keys on, Up is ESC O A instead of the ESC [ A it sends in normal mode.
  EXPECT_EQ(shell.sent, "\x1bOA");
}

TEST(TerminalView, CtrlCReachesTheForegroundProgramThoughAWindowActionHasIt) {
  BashView shell;
  Window window(*shell.view);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window));
  ASSERT_TRUE(shell.startShell()) << shell.text();
  // The inner bash sets its trap before it prints LOOPING, so seeing that word means an interrupt
  // will be caught. The typed line shows LOOP''ING and CAUG\HT, which keeps both waits from
  // matching the echo of the command.
  shell.type("bash -c 'trap \"echo CAUG\\HT; exit\" INT; echo LOOP''ING; while :; do sleep 0.1; done'");
  ASSERT_TRUE(shell.waitForText("LOOPING\n")) << shell.text();
  shell.sent.clear();
  QTest::keyClick(shell.view.get(), Qt::Key_C, Qt::ControlModifier);
  // Ctrl+C is the single byte 3. The pseudo-terminal turns it into SIGINT for the foreground
  // program, which is how the trap comes to run.
  EXPECT_EQ(shell.sent, "\x03");
  EXPECT_TRUE(shell.waitForText("CAUGHT")) << shell.text();
  EXPECT_EQ(window.copies, 0);
}

TEST(TerminalView, InputMethodPreeditIsDrawnAndCommitsAreTyped) {
  BashView shell;
  Window window(*shell.view);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window));
  ASSERT_TRUE(shell.startShell()) << shell.text();
  TerminalView& view = *shell.view;
  EXPECT_TRUE(view.testAttribute(Qt::WA_InputMethodEnabled));
  view.feed("\x1b[?25l");  // no blinking cursor in the pictures
  test::pumpTurns(5);
  const QImage before = view.viewport()->grab().toImage();

  shell.sent.clear();
  QInputMethodEvent compose(QStringLiteral("ㅎ"), {});
  QApplication::sendEvent(&view, &compose);
  // Text still being composed belongs to the view: it is drawn at the cursor, but the program gets
  // no bytes until the input method commits.
  EXPECT_EQ(shell.sent, "");
  EXPECT_EQ(view.preedit(), QStringLiteral("ㅎ"));
  EXPECT_NE(view.viewport()->grab().toImage(), before);

  // The input method is told where the cursor cell is.
  const TerminalCursor cursor = view.screen().cursor();
  const QRect cell = view.inputMethodQuery(Qt::ImCursorRectangle).toRect();
  const QSizeF size = view.cellSize();
  // The rectangle is in the view's coordinates, not the viewport's, hence the viewport offset. One
  // pixel of tolerance covers the rounding of fractional cell widths: column 4 at 8.4 pixels is
  // 33.6, which rounds to 34.
  EXPECT_NEAR(cell.left(), view.viewport()->x() + cursor.column * size.width(), 1.0);
  EXPECT_NEAR(cell.height(), size.height(), 1.0);

  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("한글"));
  QApplication::sendEvent(&view, &commit);
  EXPECT_EQ(shell.sent, "\xed\x95\x9c\xea\xb8\x80");
  EXPECT_TRUE(view.preedit().isEmpty());
  // The syllables appear after the prompt only because bash echoes them, so this covers the way to
  // the program and back.
  ASSERT_TRUE(shell.waitForText(std::string(bashPrompt) + "\xed\x95\x9c\xea\xb8\x80")) << shell.text();
  const TerminalScreen& screen = view.screen();
  const int row = screen.cursor().row;
  // The byte length serves as a column number, which holds only while the prompt consists of
  // one-byte characters that are one column wide.
  const int column = static_cast<int>(std::string_view(bashPrompt).size());
  EXPECT_EQ(screen.cell(row, column).width, 2);
  EXPECT_EQ(screen.cell(row, column).codePoints[0], U'한');
  EXPECT_EQ(screen.cell(row, column + 2).width, 2);
  EXPECT_EQ(screen.cell(row, column + 2).codePoints[0], U'글');
  // Two syllables of two columns each put the cursor four columns past the prompt.
  EXPECT_EQ(screen.cursor().column, column + 4);
}

// Presses at the left edge of cell (row, column) and drags to the left edge of (toRow, toColumn).
void drag(TerminalView& view, int row, int column, int toRow, int toColumn) {
  const QSizeF cell = view.cellSize();
  // One pixel is added so that cutting off the fraction cannot land in the cell before. With cells
  // 8.4 pixels wide, column 3 starts at 25.2 and the point is x = 26. Vertically the point is the
  // middle of the row.
  auto at = [&](int r, int c) { return QPoint(static_cast<int>(c * cell.width() + 1), static_cast<int>((r + 0.5) * cell.height())); };
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(row, column));
  // The move is built by hand so that it names the left button as held down, which is what makes
  // it a drag. Like the press and release, it goes to the viewport.
  QMouseEvent move(QEvent::MouseMove, at(toRow, toColumn), view.viewport()->mapToGlobal(at(toRow, toColumn)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &move);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(toRow, toColumn));
}

TEST(TerminalView, SelectionCopiesTheTextAsShown) {
  TerminalView view;
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // The width is read from the shown view, so the long row below wraps whatever font and window
  // size the machine gives.
  const int columns = view.columns();
  // Korean with trailing blanks, a row that wraps into the next, and words.
  view.feed("\xea\xb0\x80\xeb\x82\x98 \xeb\x8b\xa4   \r\n");
  // The x characters fill row 1 exactly and yz wraps into row 2, so the line with cd starts on row
  // 3.
  view.feed(std::string(static_cast<std::size_t>(columns), 'x') + "yz\r\n");
  view.feed("cd /tmp/some-folder && ls\r\n");

  struct Case {
    const char* name;
    int row, column, toRow, toColumn;
    std::string text;
  };
  // In row 0 the first two syllables take columns 0 to 3, a blank column 4 and the last syllable
  // columns 5 and 6. A drag from column 1 to 2 therefore touches only the right half of the first
  // syllable and still copies all of it. A wrapped row adds no newline, while a real line end
  // does.
  const Case cases[] = {
      {"Korean, trailing blanks dropped", 0, 0, 0, columns, "\xea\xb0\x80\xeb\x82\x98 \xeb\x8b\xa4"},
      {"from the right half of a wide character", 0, 1, 0, 2, "\xea\xb0\x80"},
      {"a wrapped row joined", 1, columns - 2, 2, 2, "xxyz"},
      {"over two rows", 0, 5, 3, 2, "\xeb\x8b\xa4\n" + std::string(static_cast<std::size_t>(columns), 'x') + "yz\ncd"},
  };
  for (const Case& c : cases) {
    drag(view, c.row, c.column, c.toRow, c.toColumn);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.text) << c.name;
  }

  const QSizeF cell = view.cellSize();
  // The point is the middle of column 8 on row 3, the s of some-folder. The word found there
  // reaches back over the slashes to column 3 and on across the hyphen.
  const QPoint onFolder(static_cast<int>(8.5 * cell.width()), static_cast<int>(3.5 * cell.height()));
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onFolder);
  EXPECT_EQ(view.selectedText(), QStringLiteral("/tmp/some-folder"));
  // A further press on the same spot right after the double-click widens the selection from the
  // word to the whole line.
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, onFolder);  // the third click
  EXPECT_EQ(view.selectedText(), QStringLiteral("cd /tmp/some-folder && ls"));
}

TEST(TerminalView, PastesAreBracketedWhenTheProgramAsks) {
  TerminalView view;
  std::string sent;
  QObject::connect(&view, &TerminalView::typed, [&](const QByteArray& bytes) { sent += bytes.toStdString(); });
  QGuiApplication::clipboard()->setText(QString::fromUtf8("ls\n\xed\x95\x9c"));
  QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  // A pasted newline is sent as a carriage return, the byte the Enter key produces, and the Korean
  // text goes out as UTF-8.
  EXPECT_EQ(sent, "ls\r\xed\x95\x9c");
  sent.clear();
  view.feed("\x1b[?2004h");
  QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  // Mode 2004 wraps the paste in start and end markers, and the newline is still converted between
  // them.
  EXPECT_EQ(sent, "\x1b[200~ls\r\xed\x95\x9c\x1b[201~");
}

void wheel(TerminalView& view, int notches) {
  const QPointF at(10, 10);
  // One notch is 120 units of angle. A positive value scrolls towards earlier lines.
  QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.viewport(), &event);
}

TEST(TerminalView, TheScrollbackStaysWhereTheUserScrolled) {
  BashView shell;
  Window window(*shell.view);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window));
  ASSERT_TRUE(shell.startShell());
  TerminalView& view = *shell.view;
  shell.type("seq 1 500");
  ASSERT_TRUE(shell.waitForText("\n500\n" + std::string(bashPrompt)));
  ASSERT_TRUE(view.atBottom());
  const std::string bottomRow = shownRow(view, 0);

  wheel(view, 10);
  EXPECT_FALSE(view.atBottom());
  // seq puts one number on each row, so scrolling back by n rows lowers the number in the top row
  // by n. If wheelLines were 3 and the top row showed 480, ten notches would lead to 450.
  const int earlier = std::stoi(bottomRow) - 10 * TerminalView::wheelLines;
  EXPECT_EQ(shownRow(view, 0), std::to_string(earlier));

  // Output goes on below: the rows shown stay.
  for (int i = 0; i < 200; ++i) view.feed("more " + std::to_string(i) + "\r\n");
  test::pumpTurns(5);
  EXPECT_EQ(shownRow(view, 0), std::to_string(earlier));
  EXPECT_FALSE(view.atBottom());

  // Typing brings the view back to the live screen, so its top line is then the first line after
  // the scroll-back.
  QTest::keyClick(&view, Qt::Key_A);
  EXPECT_TRUE(view.atBottom());
  EXPECT_EQ(view.topLine(), TerminalLines(view.screen()).screenTop());
}

TEST(TerminalView, OnlyChangedRowsArePainted) {
  TerminalView view;
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.feed("\x1b[?25l");  // no cursor
  // The condition is never true, so this is a plain wait with the event loop running. It lets the
  // paints from show() and from hiding the cursor finish before the recorder starts.
  test::pumpUntil([] { return false; }, 50ms);
  struct Recorder : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
      // Returning false passes the event on, so the viewport still paints as usual while the
      // region is noted.
      return false;
    }
    std::vector<QRegion> regions;
  } recorder;
  view.viewport()->installEventFilter(&recorder);
  // The position in the escape sequence counts from 1, so row 6 is row 5 here, and its top edge
  // lies five cell heights down.
  view.feed("\x1b[6;3Hchanged");
  ASSERT_TRUE(test::pumpUntil([&] { return !recorder.regions.empty(); }, 10s));
  // This wait gives a second, unwanted paint time to arrive. Without it the count of one would
  // prove little.
  test::pumpUntil([] { return false; }, 50ms);
  ASSERT_EQ(recorder.regions.size(), 1u);
  const QRect painted = recorder.regions[0].boundingRect();
  const QSizeF cell = view.cellSize();
  EXPECT_NEAR(painted.top(), 5 * cell.height(), 1.0);
  EXPECT_LE(painted.height(), cell.height() + 1);
}

TEST(TerminalView, ReparentingKeepsScreenScrollbackAndProcess) {
  // The parents are declared before the shell, so the shell and its view are destroyed first. In
  // the other order a dying parent would delete a view that the shell still owns.
  QWidget left;
  QWidget right;
  BashView shell;
  shell.view->setParent(&left);
  left.show();
  right.show();
  ASSERT_TRUE(shell.startShell());
  const pid_t pid = shell.terminal->process().pid();
  // With a pause of 2 ms each, 100000 rounds take more than 200 seconds, so the loop is still
  // running when the process is checked at the end.
  shell.type("for i in $(seq 1 100000); do echo tick $i; sleep 0.002; done");
  ASSERT_TRUE(shell.waitForText("tick 1\n"));
  const QSizeF cell = shell.view->cellSize();
  const int columns = shell.view->columns();
  for (int round = 0; round < 100; ++round) {
    // The view starts in left and round 0 moves it to right, so each round is a real change of
    // parent. setParent() hides a widget, which is why show() follows.
    shell.view->setParent(round % 2 ? &left : &right);
    shell.view->show();
    test::pumpTurns(3);
  }
  const std::size_t kept = shell.view->screen().scrollback().size();
  EXPECT_TRUE(shell.waitForText("tick 300\n")) << shell.text();
  EXPECT_GE(shell.view->screen().scrollback().size(), kept);
  EXPECT_NE(shell.text().find("tick 1\n"), std::string::npos);
  EXPECT_EQ(shell.terminal->process().pid(), pid);
  EXPECT_TRUE(shell.terminal->process().running());
  EXPECT_EQ(shell.view->cellSize(), cell);
  EXPECT_EQ(shell.view->columns(), columns);
}

// Pixels: a reverse cell, the block cursor, a Hangul glyph in two cells that does not reach a third.
TEST(TerminalView, PaintsReverseCellsTheCursorAndWideGlyphs) {
  TerminalView view;
  const QColor text(0xF0, 0xF0, 0xF0);
  const QColor background(0x10, 0x20, 0x30);
  view.setColors(TerminalColors{text, background, terminalPalette(ColorScheme::dark)});
  view.setTerminalFont(TerminalView::terminalFont({}, 16));
  Window window(view);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window));
  ASSERT_TRUE(view.hasFocus());
  // The reverse blanks are columns 0 and 1 of row 0, the syllable is on row 1, and the second line
  // end leaves the cursor at the start of row 2. The checks below depend on this layout.
  view.feed("\x1b[7m  \x1b[0m\r\n\xed\x95\x9c\r\n\x1b[2 q");  // reverse blanks; Hangul; a steady block cursor
  test::pumpUntil([] { return false; }, 100ms);
  const QImage image = view.viewport()->grab().toImage();
  const QSizeF cell = view.cellSize();
  auto centre = [&](int row, int column) {
    // Cell positions are used directly as image pixels, which presumes a picture with one pixel
    // per logical unit.
    return image.pixelColor(static_cast<int>((column + 0.5) * cell.width()), static_cast<int>((row + 0.5) * cell.height()));
  };
  EXPECT_EQ(centre(0, 0), text);        // reverse: the text colour behind
  EXPECT_EQ(centre(0, 3), background);
  EXPECT_EQ(centre(2, 0), text);        // the block cursor
  // Ink of the glyph in both of its cells and none in the third.
  auto inked = [&](int row, int column) {
    int count = 0;
    // A pixel is left out on both sides of the column so that a smoothed edge from the neighbour
    // does not count. With cells 8 pixels wide, column 2 is searched from x = 17 to 22.
    for (int x = static_cast<int>(column * cell.width()) + 1; x < static_cast<int>((column + 1) * cell.width()) - 1; ++x)
      for (int y = static_cast<int>(row * cell.height()); y < static_cast<int>((row + 1) * cell.height()); ++y)
        if (image.pixelColor(x, y) != background) ++count;
    return count;
  };
  EXPECT_GT(inked(1, 0), 0);
  EXPECT_GT(inked(1, 1), 0);
  EXPECT_EQ(inked(1, 2), 0);
}

TEST(TerminalView, IndexedColoursFollowTheAppearance) {
  Appearance appearance(ColorScheme::light);
  TerminalView view;
  view.followAppearance(appearance);
  view.feed("\x1b[31mred\x1b[0m");
  EXPECT_EQ(view.screen().cell(0, 0).style.foreground, terminalPalette(ColorScheme::light)[1]);
  appearance.report(ColorScheme::dark);
  // Nothing is fed again between the two checks, so a cell already on the screen must change its
  // colour together with the palette.
  EXPECT_EQ(view.screen().cell(0, 0).style.foreground, terminalPalette(ColorScheme::dark)[1]);
  EXPECT_EQ(view.colors().foreground, view.palette().color(QPalette::Text));
  EXPECT_EQ(view.colors().background, view.palette().color(QPalette::Base));
}

TEST(TerminalView, FirstFrameAndFonts) {
  TerminalView view;
  // The view has not been shown, so this is the size it gives itself when constructed.
  EXPECT_EQ(view.size(), TerminalView::firstFrame);
  EXPECT_GT(view.columns(), 40);
  EXPECT_GT(view.rows(), 10);
  const QFont missing = TerminalView::terminalFont(QStringLiteral("No Such Family Anywhere"), 14);
  EXPECT_EQ(missing.pixelSize(), 14);
  EXPECT_NE(missing.family(), QStringLiteral("No Such Family Anywhere"));
  // The probed fixed-pitch face, whose letters are all one column wide (a CJK monospace face declares "dual"
  // spacing, which the toolkit does not call fixed pitch).
  EXPECT_EQ(missing.families().value(0), Fonts::systemFixedFace());
  const QFontMetricsF metrics(missing);
  // A narrow and a wide letter have equal advances only in a fixed-pitch face, so this tests the
  // font actually used and not just its name.
  EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('M')));
  EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('.')), metrics.horizontalAdvance(QLatin1Char('W')));
}

}  // namespace
}  // namespace quv::app
