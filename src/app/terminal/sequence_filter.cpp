#include "app/terminal/sequence_filter.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "engine/base/text.h"

namespace quv::app {

namespace {

constexpr long valueCeiling = 1'000'000'000;
// The private modes whose reset restores the saved cursor: 1048 restores it alone, 1049 with the main screen.
constexpr long restoringModes[] = {1048, 1049};

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A code point the emulator joins to the character before it (no width of its own): marks, format characters
// but the soft hyphen, and the vowels and finals of conjoining Hangul.
bool isCombining(char32_t c) {
  if (c < 0x300) return false;
  if (c >= 0x1160 && c <= 0x11ff) return true;
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_CF_MASK)) != 0;
}

// How many continuation bytes the emulator's UTF-8 decoder waits for after a byte: it takes every byte from
// 0xC0 to 0xFD for a lead (the overlong leads and the old five- and six-byte forms too); 0 for any other byte.
int continuationsAfter(unsigned char c) {
  if (c < 0xc0 || c >= 0xfe) return 0;
  return c < 0xe0 ? 1 : c < 0xf0 ? 2 : c < 0xf8 ? 3 : c < 0xfc ? 4 : 5;
}

int widthOf(char32_t c) {
  if (c < 0x1100) return 1;
  const auto eaw = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
  return eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : 1;
}

}  // namespace

std::size_t SequenceFilter::next(std::string_view bytes, std::size_t from) {
  const char* data = bytes.data();
  const std::size_t n = bytes.size();
  for (std::size_t i = from; i < n; ++i) {
    if (state_ == State::ground) {
      // Text and C0 controls up to the next escape.
      const void* escape = std::memchr(data + i, 0x1b, n - i);
      const std::size_t end = escape ? static_cast<std::size_t>(static_cast<const char*>(escape) - data) : n;
      if (end > i) {
        const std::size_t cut = decodeText(bytes, i, end);
        if (cut != none) {
          // A character cut short shows as U+FFFD, and is the last printable one; a dropped one is not (its
          // first bytes may lie in an earlier piece, for a reader that does not read them again).
          const std::size_t noted =
              action_ == Action::dropCharacter ? cut + 1 - std::min<std::size_t>(broken_, cut + 1 - i) : cut;
          if (noted > i) noteText(bytes.substr(i, noted - i));
          return cut;
        }
        // A character still unfinished at the end waits to be read again with the rest of it.
        const std::size_t waiting = escape ? 0 : std::min<std::size_t>(unfinished(), end - i);
        noteText(bytes.substr(i, end - i - waiting));
      }
      if (!escape) return none;
      if (need_ > 0) {  // an escape cuts the character short as a control does
        endCharacter(Action::breakCharacter);
        return end;
      }
      i = end;
      state_ = State::escape;
      continue;
    }
    const auto c = static_cast<unsigned char>(data[i]);
    if (state_ == State::stringEscape) {
      // The escape inside a string was held back. Controls, NUL and DEL pass on inside the string; the
      // backslash of ESC \ goes on as BEL, which ends the string the same way; CAN, SUB and BEL end it as
      // they are; anything else ends it unsent and makes the escape's next byte, so the screen sends CAN and
      // the escape before it.
      if (c == 0x5c) {
        state_ = State::ground;
        action_ = Action::endString;
        return i;
      }
      if (c == 0x18 || c == 0x1a || c == 0x07) {
        state_ = State::ground;
        action_ = Action::closeString;
        return i;
      }
      if ((c < 0x20 && c != 0x1b) || c == 0x7f) continue;
      state_ = State::escape;
      followUp_ = step(c) ? action_ : Action::cancelString;
      action_ = Action::cancelString;
      return i;
    }
    if (step(c)) return i;
  }
  return none;
}

// One byte of a sequence (not text, not after a held escape); true when it needs an action.
bool SequenceFilter::step(unsigned char c) {
  if (c == 0x00 || c == 0x7f) return false;  // ignored everywhere
  if (c == 0x18 || c == 0x1a) {  // CAN and SUB cancel any sequence
    const bool closes = state_ == State::string;
    state_ = State::ground;
    action_ = Action::closeString;
    return closes;
  }
  if (c == 0x1b) {
    if (state_ == State::string) {  // perhaps the string's terminator: held back
      state_ = State::stringEscape;
      action_ = Action::hold;
      return true;
    }
    state_ = State::escape;
    return false;
  }
  if (c < 0x20 && !(c == 0x07 && state_ == State::string)) return false;  // run without leaving the sequence
  switch (state_) {
    case State::ground:
    case State::stringEscape:
      break;
    case State::string:
      if (c != 0x07) break;
      state_ = State::ground;
      action_ = Action::closeString;
      return true;
    case State::escape:
    case State::escapeIntermediate:
      if (c == '[') {  // also after intermediate bytes
        state_ = State::csiLeader;
        plain_ = true;
        decPrivate_ = false;
        separators_ = 0;
        firstValue_ = -1;
        value_ = -1;
      } else if (c == ']' || c == 'P') {
        state_ = State::string;
        action_ = Action::openString;
        return true;
      } else if (c >= 0x20 && c < 0x30) {
        state_ = State::escapeIntermediate;
      } else if (c >= 0x30 && c < 0x7f) {
        // An escape final, or with no intermediate the 7-bit form of a C1 control.
        const bool restores = c == '8' && state_ == State::escape;
        state_ = State::ground;
        if (restores) {
          action_ = Action::restoreCursor;
          return true;
        }
      }
      break;  // a byte from 0x80 leaves the escape waiting for its final byte
    case State::csiLeader:
      if (c >= 0x3c && c <= 0x3f) {
        decPrivate_ = plain_ && c == '?';  // a second leader byte makes the sequence one the emulator ignores
        plain_ = false;
        break;
      }
      state_ = State::csiArguments;
      [[fallthrough]];
    case State::csiArguments:
      if (c >= '0' && c <= '9') {
        const long digit = c - '0';
        if (value_ > (std::numeric_limits<long>::max() - digit) / 10) {
          state_ = State::csiDiscardArguments;
          action_ = Action::drop;
          return true;
        }
        value_ = std::max(value_, 0L) * 10 + digit;
        if (separators_ == 0) firstValue_ = std::min(value_, valueCeiling);
        break;
      }
      if (c == ':' || c == ';') {
        value_ = -1;
        if (separators_ == maxSeparators) {
          state_ = State::csiDiscardArguments;
          action_ = Action::drop;
          return true;
        }
        ++separators_;
        break;
      }
      state_ = State::csiIntermediate;
      [[fallthrough]];
    case State::csiIntermediate:
      if (c >= 0x20 && c < 0x30) {
        plain_ = false;
        decPrivate_ = false;
        break;
      }
      state_ = State::ground;  // a final byte, or a byte that makes the sequence void
      if (c == 'b' && plain_) {
        count_ = firstValue_ <= 0 ? 1 : static_cast<int>(std::min<long>(firstValue_, maxCount));
        action_ = Action::repeat;
        return true;
      }
      if (c == 'l' && decPrivate_ && std::ranges::find(restoringModes, firstValue_) != std::end(restoringModes)) {
        action_ = Action::restoreCursor;
        return true;
      }
      break;
    case State::csiDiscardArguments:
    case State::csiDiscardIntermediate:
      // The rest of a sequence too long: parameters, intermediates and its final byte (or the byte that
      // makes it void) are dropped.
      if (state_ == State::csiDiscardArguments && ((c >= '0' && c <= '9') || c == ':' || c == ';')) {
        // more parameters
      } else if (c >= 0x20 && c < 0x30) {
        state_ = State::csiDiscardIntermediate;
      } else {
        state_ = State::ground;
      }
      action_ = Action::drop;
      return true;
  }
  return false;
}

// Follows the emulator's UTF-8 decoder over the text in [from, to) (no escape in it): the index of the first
// byte that cuts a character short or ends a C1 control (with the action), or none.
std::size_t SequenceFilter::decodeText(std::string_view bytes, std::size_t from, std::size_t to) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = from;
  while (i < to) {
    if (need_ == 0) {
      // ASCII and controls leave the decoder as it is: on to the next byte from 0x80, a word at a time.
      for (std::uint64_t word = 0; i + sizeof word <= to; i += sizeof word) {
        std::memcpy(&word, data + i, sizeof word);
        if ((word & 0x8080808080808080ull) != 0) break;
      }
      while (i < to && data[i] < 0x80) ++i;
      if (i == to) break;
      lead_ = data[i++];
      need_ = static_cast<std::uint8_t>(continuationsAfter(lead_));
      have_ = 1;
      continue;
    }
    if ((data[i] & 0xc0) != 0x80) {
      endCharacter(Action::breakCharacter);
      return i;
    }
    --need_;
    ++have_;
    if (need_ == 0 && lead_ == 0xc2 && data[i] < 0xa0) {
      endCharacter(Action::dropCharacter);
      return i;
    }
    ++i;
  }
  return none;
}

// The character under way in text ends with `action` for the screen, which takes its bytes (brokenLength()).
void SequenceFilter::endCharacter(Action action) {
  broken_ = have_;
  need_ = have_ = 0;
  action_ = action;
}

// Keeps the last printable character of a stretch of text (with C0 controls in it) and the marks after it.
void SequenceFilter::noteText(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (isControl(last)) {
      --end;
      continue;
    }
    text::ScalarAt at{last, 1};
    std::size_t start = end - 1;
    if (last >= 0x80) {
      while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
      at = text::scalarAt(text, start);
      if (start + at.length != end) {  // a stray byte: the emulator shows it as U+FFFD
        start = end - 1;
        at = text::ScalarAt{U'\uFFFD', 1};
      }
      if (isCombining(at.scalar)) {
        end = start;
        continue;
      }
    }
    character_[0] = at.scalar;
    length_ = 1;
    width_ = widthOf(at.scalar);
    takeMarks(text, start + at.length);
    return;
  }
  takeMarks(text, 0);  // only marks: they join the character of an earlier stretch
}

void SequenceFilter::takeMarks(std::string_view text, std::size_t from) {
  if (length_ == 0) return;
  for (std::size_t at = from; at < text.size() && length_ < maxCodePoints;) {
    if (isControl(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    const text::ScalarAt mark = text::scalarAt(text, at);
    if (!isCombining(mark.scalar)) break;
    character_[length_++] = mark.scalar;
    at += mark.length;
  }
}

}  // namespace quv::app
