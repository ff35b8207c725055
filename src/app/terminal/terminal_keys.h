// How a key press in the terminal reaches its program: which presses the terminal takes before the window's
// shortcuts, and the key or text each press sends through the screen.
#pragma once

class QKeyEvent;

namespace quv::app {

class TerminalScreen;

// Whether the terminal takes the press before the window's shortcuts: keys with no modifier but Shift, and
// Ctrl with a letter (Ctrl+C must reach the program even where a window action uses it). Ctrl+Shift and Alt
// combinations stay with the app.
bool terminalClaimsShortcut(const QKeyEvent& event);

// Sends the press to the program through `screen` (arrows follow the application cursor mode the program
// set); false when the press means nothing to a terminal.
bool sendKeyPress(TerminalScreen& screen, const QKeyEvent& event);

}  // namespace quv::app
