/*
 * Turns Qt key presses into calls on the screen, which encodes them for the program. A press is
 * tried as a named key, then as Ctrl with a letter, then as plain text, and the first match wins.
 * The shortcut check sends nothing and shares only the modifier and letter helpers.
 */
#include "app/terminal/terminal_keys.h"

#include <QtGui/QKeyEvent>

#include <optional>
#include <string>

#include "app/terminal/terminal_screen.h"

namespace quv::app {

namespace {

std::optional<TerminalKey> terminalKey(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return TerminalKey::enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return TerminalKey::tab;
    case Qt::Key_Backspace: return TerminalKey::backspace;
    case Qt::Key_Escape: return TerminalKey::escape;
    case Qt::Key_Up: return TerminalKey::up;
    case Qt::Key_Down: return TerminalKey::down;
    case Qt::Key_Left: return TerminalKey::left;
    case Qt::Key_Right: return TerminalKey::right;
    case Qt::Key_Insert: return TerminalKey::insert;
    case Qt::Key_Delete: return TerminalKey::del;
    case Qt::Key_Home: return TerminalKey::home;
    case Qt::Key_End: return TerminalKey::end;
    case Qt::Key_PageUp: return TerminalKey::pageUp;
    case Qt::Key_PageDown: return TerminalKey::pageDown;
    default: break;
  }
  // Relies on TerminalKey listing f1 to f12 in a row, as Qt does: F5 is f1 + 4.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
    return static_cast<TerminalKey>(static_cast<int>(TerminalKey::f1) + (key - Qt::Key_F1));
  return std::nullopt;
}

std::uint8_t modifiersOf(const QKeyEvent& event) {
  const Qt::KeyboardModifiers m = event.modifiers();
  std::uint8_t out = modNone;
  if (m & Qt::ShiftModifier) out |= modShift;
  if (m & Qt::AltModifier) out |= modAlt;
  if (m & Qt::ControlModifier) out |= modCtrl;
  return out;
}

bool isLetter(int key) { return key >= Qt::Key_A && key <= Qt::Key_Z; }

}  // namespace

bool terminalClaimsShortcut(const QKeyEvent& event) {
  const std::uint8_t mods = modifiersOf(event);
  // Keypad presses pass as unmodified, since modifiersOf leaves out Qt's keypad flag.
  if ((mods & ~modShift) == 0) return true;
  return mods == modCtrl && isLetter(event.key());
}

bool sendKeyPress(TerminalScreen& screen, const QKeyEvent& event) {
  std::uint8_t mods = modifiersOf(event);
  // Backtab and Tab share one TerminalKey, so Shift is what tells them apart.
  if (event.key() == Qt::Key_Backtab) mods |= modShift;
  if (std::optional<TerminalKey> key = terminalKey(event.key())) {
    screen.key(*key, mods);
    return true;
  }
  // Has to come before the text check, which would refuse Ctrl+C for its 0x03; here it goes as 'c'
  // with modCtrl.
  if ((mods & modCtrl) && isLetter(event.key())) {  // the text of a Ctrl press is a control code already
    const char letter = static_cast<char>('a' + (event.key() - Qt::Key_A));
    screen.text(std::string_view(&letter, 1), mods);
    return true;
  }
  const std::string text = event.text().toStdString();
  if (text.empty()) return false;
  // One control byte refuses the whole text; read as unsigned, UTF-8 bytes from 0x80 up pass.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return false;
  screen.text(text, mods);
  return true;
}

}  // namespace quv::app
