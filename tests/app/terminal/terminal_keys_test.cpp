/*
 * Checks the two decisions made about a key press in the terminal: which bytes it sends to the
 * program, and whether the terminal claims it ahead of the application's shortcuts. Synthetic Qt
 * events go straight to the functions under test, with no window or child process. For the bytes,
 * a small TerminalScreen first takes the program's setup sequences, since modes set by them change
 * the encoding, and its output callback collects the result.
 */
#include "app/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>

#include <string>

#include "app/terminal/terminal_screen.h"

namespace quv::app {
namespace {

// Text defaults to empty, as for arrows and function keys; a case for a printing key passes the
// text that Qt would supply.
QKeyEvent press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  return QKeyEvent(QEvent::KeyPress, key, modifiers, text);
}

// The bytes a press sends, the program having sent `setup` first.
std::string sent(const QKeyEvent& event, std::string_view setup = {}) {
  TerminalScreen screen(4, 20);
  std::string out;
  TerminalScreen::Events events;
  events.output = [&out](std::string_view bytes) { out.append(bytes); };
  screen.setEvents(std::move(events));
  screen.feed(setup);
  // Drops whatever the screen answered to the setup, so that only the key's own bytes are
  // compared.
  out.clear();
  EXPECT_TRUE(sendKeyPress(screen, event));
  return out;
}

TEST(TerminalKeys, PressesSendWhatTerminalProgramsExpect) {
  struct Case {
    const char* name;
    QKeyEvent event;
    std::string setup;
    std::string bytes;
  };
  // The key counts as well as the text: Backspace carries \x08 but sends \x7f. In Ctrl+Left the 5
  // is 1 plus 4 for Ctrl, and Alt puts an escape before the letter.
  const Case cases[] = {
      {"Up", press(Qt::Key_Up), "", "\x1b[A"},
      {"Up in application cursor mode", press(Qt::Key_Up), "\x1b[?1h", "\x1bOA"},
      {"Ctrl+C", press(Qt::Key_C, Qt::ControlModifier, "\x03"), "", "\x03"},
      {"Alt+b", press(Qt::Key_B, Qt::AltModifier, "b"), "", "\x1b" "b"},
      {"F5", press(Qt::Key_F5), "", "\x1b[15~"},
      {"F12", press(Qt::Key_F12), "", "\x1b[24~"},
      {"Shift+Tab", press(Qt::Key_Backtab, Qt::ShiftModifier), "", "\x1b[Z"},
      {"Enter", press(Qt::Key_Return, Qt::NoModifier, "\r"), "", "\r"},
      {"Backspace", press(Qt::Key_Backspace, Qt::NoModifier, "\x08"), "", "\x7f"},
      {"Delete", press(Qt::Key_Delete), "", "\x1b[3~"},
      {"Page down", press(Qt::Key_PageDown), "", "\x1b[6~"},
      {"Ctrl+Left", press(Qt::Key_Left, Qt::ControlModifier), "", "\x1b[1;5D"},
      {"A capital", press(Qt::Key_A, Qt::ShiftModifier, "A"), "", "A"},
      {"Hangul text", press(Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("한")), "", "\xed\x95\x9c"},
  };
  for (const Case& c : cases) EXPECT_EQ(sent(c.event, c.setup), c.bytes) << c.name;

  TerminalScreen screen(4, 20);
  // The false result tells the caller that nothing was handled.
  EXPECT_FALSE(sendKeyPress(screen, press(Qt::Key_Shift, Qt::ShiftModifier)));  // a modifier alone
}

TEST(TerminalKeys, ClaimsCtrlLettersAndPlainKeysButLeavesCtrlShiftToTheApp) {
  struct Case {
    const char* name;
    QKeyEvent event;
    bool claimed;
  };
  // Claiming and sending differ: Alt+b has bytes to send, as the test above shows, yet it is not
  // claimed. Adding Shift to Ctrl+C also turns the answer from true to false.
  const Case cases[] = {
      {"Ctrl+C", press(Qt::Key_C, Qt::ControlModifier), true},
      {"a", press(Qt::Key_A, Qt::NoModifier, "a"), true},
      {"Shift+A", press(Qt::Key_A, Qt::ShiftModifier, "A"), true},
      {"Escape", press(Qt::Key_Escape), true},
      {"Ctrl+Shift+B", press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier), false},
      {"Ctrl+Shift+C", press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier), false},
      {"Alt+b", press(Qt::Key_B, Qt::AltModifier, "b"), false},
      {"Ctrl+1", press(Qt::Key_1, Qt::ControlModifier), false},
  };
  for (const Case& c : cases) EXPECT_EQ(terminalClaimsShortcut(c.event), c.claimed) << c.name;
}

}  // namespace
}  // namespace quv::app
