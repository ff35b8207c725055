// The control sequences of a program's output that libvterm 0.1.4 must not see as they are, found however the
// reads cut them:
// - the repeat control (CSI n b: print the last character n more times): the emulator's loop never ends when
//   no printable character came before it (or only a combining mark or a C1 code point did), and it writes
//   past the end of the row when the character is wide and one column is left. The screen prints the repeats
//   as text instead, so the filter also keeps the character it repeats.
// - a control sequence with more than 16 parameters: the emulator stores every parameter into a fixed array
//   of 16 and overwrites what follows it. The excess from the 16th separator on never reaches it: the screen
//   cancels the sequence there (CAN) and drops the rest of it, while controls inside it still pass. The same
//   from the digit on that would take a parameter past the emulator's long integer, which it would overflow.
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
// - characters left unfinished in text: the emulator's UTF-8 decoder keeps waiting for the rest of a character
//   across controls, escapes and writes, and text after that which ends in a byte that cannot continue it is
//   decoded into a buffer one code point too small (a write past its end, on the stack). The screen keeps the
//   bytes of a character at the end of a piece until the next piece finishes it, and a character that any
//   other byte cuts short becomes U+FFFD where it stands, before that byte, as the emulator shows it when
//   printable text cuts it and as other terminals show it after a control.
// - C1 controls written as UTF-8 (U+0080 to U+009F) in text: the emulator prints them as characters one column
//   wide to the left, so that a few of them take the cursor past the first column, where tab stops are then
//   read and written before their array. The screen leaves them out (in UTF-8 the emulator does not run them
//   as controls either).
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
    breakCharacter,  // a byte that cuts a character in text short: U+FFFD instead of the character's bytes
                     // (brokenLength() of them), then the byte is looked at again (the next scan starts at it)
    dropCharacter,   // the last byte of a C1 control written as UTF-8 in text: its bytes (brokenLength()) are
                     // dropped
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
  // How many bytes of a character in text the scan has read without its end (this piece's and earlier ones');
  // they come last in what was scanned.
  std::size_t unfinished() const { return need_ > 0 ? have_ : 0; }
  // The unfinished character is to be read again from its first byte, at the head of the next piece.
  void rereadUnfinished() { need_ = have_ = 0; }
  // For breakCharacter and dropCharacter: how many bytes the character had.
  std::size_t brokenLength() const { return broken_; }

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
  std::size_t decodeText(std::string_view bytes, std::size_t from, std::size_t to);
  void endCharacter(Action action);
  void noteText(std::string_view text);
  void takeMarks(std::string_view text, std::size_t from);

  State state_ = State::ground;
  Action action_ = Action::repeat;
  bool plain_ = false;     // a control sequence without leader or intermediate bytes so far
  bool decPrivate_ = false;  // its leader is a lone question mark, and no intermediate byte came yet
  Action followUp_ = Action::cancelString;
  int separators_ = 0;     // of its parameters
  long firstValue_ = -1;   // its first parameter, -1 while missing
  long value_ = -1;        // the parameter under way, -1 while missing
  std::uint8_t need_ = 0;    // continuation bytes the character under way in text still needs, as the
                             // emulator's decoder counts them (up to five)
  std::uint8_t have_ = 0;    // the bytes of it read so far
  std::uint8_t lead_ = 0;    // its first byte
  std::uint8_t broken_ = 0;  // the bytes of the character last cut short or dropped
  int count_ = 1;
  char32_t character_[maxCodePoints]{};
  int length_ = 0;
  int width_ = 1;
};

}  // namespace quv::app
