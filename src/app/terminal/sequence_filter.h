// The control sequences of a program's output that libvterm 0.1.4 must not see as they are, found however the
// reads cut them:
// - the repeat control (CSI n b: print the last character n more times): the emulator's loop never ends when
//   no printable character came before it (or only a combining mark or a C1 code point did), and it writes
//   past the end of the row when the character is wide and one column is left. The screen prints the repeats
//   as text instead, so the filter also keeps the character it repeats.
// - a control sequence with more than 16 parameters: the emulator stores every parameter into a fixed array
//   of 16 and overwrites what follows it. The excess from the 16th separator on never reaches it: the screen
//   cancels the sequence there (CAN) and drops the rest of it, while controls inside it still pass.
// - OSC and DCS strings: the emulator loses a string that comes in more than one write, so the screen gathers
//   each and passes it on whole. And an escape inside a string, when anything but the backslash (of ESC \)
//   comes in the next write or a control comes between the two, makes the emulator take the string's length
//   as -1 and read far past the input: the escape is held back, and ESC \ reaches the emulator as BEL, which
//   ends a string the same way.
// - the cursor restores (ESC 8, and the private mode resets 1048 and 1049, which restore it too): the emulator
//   puts the cursor back where it was saved even when a resize has since taken that row or column away. After
//   ESC 8 it leaves it there, and its line information is then read and written past its end; after the mode
//   resets it bounds the cursor again but does not report where it went. The screen brings the cursor back
//   onto the screen right after a restore, before the emulator reads anything more, and takes its place anew.
// The filter follows the emulator's parser in everything that decides where a sequence starts and ends (C0
// controls inside sequences, CAN and SUB, escapes inside strings, leader and intermediate bytes), so what it
// finds is exactly what the emulator would have run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quv::app {

class SequenceFilter {
 public:
  static constexpr std::size_t none = std::string_view::npos;
  static constexpr int maxCodePoints = 6;  // a base character and up to five combining marks, as a cell holds
  static constexpr int maxCount = 65'535;
  static constexpr int maxSeparators = 15;  // 16 parameters, all the emulator has room for

  // What the screen does with the byte found: the emulator gets the bytes before it as they are, then
  enum class Action : std::uint8_t {
    repeat,        // a repeat control's final byte: CAN instead, and the repeats as text
    drop,          // a byte of a sequence too long: CAN instead
    openString,    // the byte that opens an OSC or DCS string: the byte, then the string is gathered
    closeString,   // the byte that ends a string (BEL, CAN, SUB): the gathered string with the byte
    hold,          // an escape inside a string: nothing yet
    endString,     // the backslash after a held escape: the gathered string with BEL instead
    cancelString,  // another byte after a held escape: the gathered string, CAN and the escape, then the byte
                   // as what it does after that escape (followUp)
    restoreCursor, // the final byte of a cursor restore: the byte, then the cursor is kept on the screen
  };

  // The index of the next byte in `bytes` at or after `from` that needs an action, or `none`. The state
  // carries over to the next call, with the same or the next piece of output.
  std::size_t next(std::string_view bytes, std::size_t from);
  Action action() const { return action_; }
  // Whether no sequence is under way, so that the emulator's parser is where it starts.
  bool idle() const { return state_ == State::ground; }
  // For cancelString, what the byte found does after the escape before it: open a new string (openString), end a
  // cursor restore (restoreCursor), or nothing of either (cancelString).
  Action followUp() const { return followUp_; }
  // Back to the start, as the emulator is after a CAN: the sequence under way is dropped.
  void cancel() { state_ = State::ground; }

  // The repeat count of the control last found: its first parameter, 1 when missing or 0, at most maxCount.
  int count() const { return count_; }
  // The last printable character before it; empty when there was none.
  std::u32string_view character() const { return {character_, static_cast<std::size_t>(length_)}; }
  // Its width in columns, 1 or 2.
  int width() const { return width_; }

 private:
  enum class State : std::uint8_t {
    ground, escape, escapeIntermediate, csiLeader, csiArguments, csiIntermediate, csiDiscardArguments,
    csiDiscardIntermediate, string, stringEscape
  };
  bool step(unsigned char c);
  void noteText(std::string_view text);
  void takeMarks(std::string_view text, std::size_t from);

  State state_ = State::ground;
  Action action_ = Action::repeat;
  bool plain_ = false;     // a control sequence without leader or intermediate bytes so far
  bool decPrivate_ = false;  // its leader is a lone question mark, and no intermediate byte came yet
  Action followUp_ = Action::cancelString;
  int separators_ = 0;     // of its parameters
  long firstValue_ = -1;   // its first parameter, -1 while missing
  int count_ = 1;
  char32_t character_[maxCodePoints]{};
  int length_ = 0;
  int width_ = 1;
};

}  // namespace quv::app
