/*
 * Turns one text of inline Markdown into plain text and styled runs. A single pass from left to
 * right cuts the source into nodes and keeps stacks of open delimiters and brackets. Emphasis is
 * matched when a link closes and once more at the end, and matches are recorded as ranges of node
 * indices, so nodes are emptied but never erased. Flattening then joins the nodes and works out
 * each run's style. The work is counted in steps against a budget set by the text's length, and
 * going over it gives no result at all instead of a partial one.
 */
#include "app/chat/inline_markdown.h"

#include <QtCore/QChar>

#include <array>
#include <cstdint>

#include "app/chat/html_entities.h"

namespace quv::app::inline_markdown {

namespace {

// Stands in for a line feed in the shown text. It is one code unit for one, so lengths taken
// before the replacement still hold after it.
constexpr char16_t kLineSeparator = 0x2028;
// The deepest nesting of unescaped parentheses in a bare link destination; one level more and it
// is no link.
constexpr int kMaxLinkParens = 32;

bool isAsciiPunct(char16_t c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
bool isAsciiAlpha(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool isAsciiAlnum(char16_t c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
bool isHexDigit(char16_t c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Space, tab, line feed, vertical tab, form feed, carriage return: the white space of link syntax.
bool isLinkSpace(char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Decides which side of a delimiter run counts as blank. Unlike isLinkSpace it leaves out the
// vertical tab and takes in the non-ASCII space separators.
bool isUnicodeWhitespace(char32_t c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || QChar::category(c) == QChar::Separator_Space;
}
bool isUnicodePunct(char32_t c) {
  // ASCII is decided by ranges, the rest by Unicode category, where symbols such as "€" count as
  // punctuation too.
  if (c < 0x80) return isAsciiPunct(static_cast<char16_t>(c));
  switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
      return true;
    default:
      return false;
  }
}

// The code point that ends just before `i`, and the one that starts at `i`; a line feed outside the text.
char32_t pointBefore(QStringView s, qsizetype i) {
  // The edges of the text count as white space, so a run at the very start can open and one at the
  // very end can close.
  if (i == 0) return '\n';
  const QChar low = s[i - 1];
  if (low.isLowSurrogate() && i >= 2 && s[i - 2].isHighSurrogate()) {
    return QChar::surrogateToUcs4(s[i - 2], low);
  }
  return low.unicode();
}
char32_t pointAt(QStringView s, qsizetype i) {
  if (i >= s.size()) return '\n';
  const QChar high = s[i];
  if (high.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
    return QChar::surrogateToUcs4(high, s[i + 1]);
  }
  return high.unicode();
}

void appendShown(QString& out, QStringView text) {
  const qsizetype from = out.size();
  out.append(text);
  for (qsizetype i = from; i < out.size(); ++i) {
    if (out[i] == u'\n') out[i] = QChar(kLineSeparator);
  }
}

// A character reference at `i` ("&name;", "&#123;", "&#x1F;"): what it stands for and its length.
struct Reference {
  QString value;
  qsizetype length = 0;
};

std::optional<Reference> referenceAt(QStringView s, qsizetype i) {
  const qsizetype n = s.size();
  // The shortest reference has three characters, as "&", one letter and ";", so less than that
  // left cannot be one.
  if (i + 2 >= n || s[i] != u'&') return std::nullopt;
  qsizetype j = i + 1;
  if (s[j] == u'#') {
    ++j;
    const bool hex = j < n && (s[j] == u'x' || s[j] == u'X');
    if (hex) ++j;
    const qsizetype digits = j;
    std::uint32_t value = 0;
    // At most 6 hexadecimal or 7 decimal digits are read, which keeps the value far below the
    // 32-bit limit. A further digit is then found where ";" must stand, and the whole stays text.
    while (j < n && j - digits < (hex ? 6 : 7) && (hex ? isHexDigit(s[j].unicode()) : isAsciiDigit(s[j].unicode()))) {
      const char16_t c = s[j].unicode();
      // Setting bit 0x20 lowers a letter: "F" (0x46) becomes "f" (0x66), which gives 15.
      const std::uint32_t digit = isAsciiDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
      value = value * (hex ? 16 : 10) + digit;
      ++j;
    }
    if (j == digits || j >= n || s[j] != u';') return std::nullopt;
    // Zero, surrogates and values past the last code point are no characters; they become the
    // replacement character, and the reference still counts as one.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    const char32_t point = value;
    return Reference{QString::fromUcs4(&point, 1), j + 1 - i};
  }
  while (j < n && j - i <= 32 && isAsciiAlnum(s[j].unicode())) ++j;
  // The loop stops after 32 letters or digits, so a longer name has no ";" here and stays text.
  if (j == i + 1 || j >= n || s[j] != u';' || !isAsciiAlpha(s[i + 1].unicode())) return std::nullopt;
  const auto value = html_entities::lookup(s.sliced(i + 1, j - i - 1));
  if (!value) return std::nullopt;
  return Reference{value->toString(), j + 1 - i};
}

// A link destination or title with its character references and, with `escapes`, its backslash escapes
// resolved (an autolink takes no escapes).
QString unescaped(QStringView s, bool escapes = true) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size();) {
    // The escape is tested before the reference, so in "\&amp;" the "&" is copied plainly and
    // "amp;" follows as text.
    if (escapes && s[i] == u'\\' && i + 1 < s.size() && isAsciiPunct(s[i + 1].unicode())) {
      out += s[i + 1];
      i += 2;
    } else if (s[i] == u'&') {
      if (auto ref = referenceAt(s, i)) {
        out += ref->value;
        i += ref->length;
      } else {
        out += s[i++];
      }
    } else {
      out += s[i++];
    }
  }
  return out;
}

// Delimiter and bracket nodes stay apart from text because a later match shortens or empties them.
enum class Kind : std::uint8_t { text, delimiter, bracket, code };

struct Node {
  Kind kind = Kind::text;
  QString text;
};

// An entry of a doubly linked list whose links are indices into delimiters_. Entries are unlinked
// but not erased, so an index stays good while the vector grows. The count shrinks with each
// match, while the length keeps the value that the matching rule needs.
struct Delimiter {
  int node = 0;
  char16_t ch = 0;
  int count = 0;   // characters left
  int length = 0;  // characters of the run as written
  bool canOpen = false;
  bool canClose = false;
  int prev = -1;
  int next = -1;
};

struct Bracket {
  int node = 0;
  int delimiterBelow = -1;  // the top delimiter when the bracket was pushed
};

enum Attribute : std::uint8_t { italic, bold, strike, attributeCount };

struct Mark {
  int from = 0;  // nodes [from, to)
  int to = 0;
  Attribute attribute = italic;
};

struct LinkMark {
  int from = 0;
  int to = 0;
  QString target;
};

class Parser {
 public:
  // An empty text is counted as one character, so its budget is not zero.
  Parser(QStringView s, std::size_t stepsPerChar, bool afterSpace)
      : s_(s), budget_(stepsPerChar * static_cast<std::size_t>(std::max<qsizetype>(s.size(), 1))),
        lookBackTo_(afterSpace ? 0 : 1) {}

  std::optional<Parsed> run() {
    const qsizetype n = s_.size();
    qsizetype i = 0;
    while (i < n) {
      if (!tick()) return std::nullopt;
      const char16_t c = s_[i].unicode();
      switch (c) {
        case u'\\':
          i = backslash(i);
          break;
        case u'`':
          i = codeSpan(i);
          break;
        case u'*':
        case u'_':
        case u'~':
          i = delimiterRun(i);
          break;
        case u'[':
          // The bracket gets a node of its own so that it can be blanked if a link forms, and
          // notes the current top delimiter so that emphasis inside the link can be matched apart
          // from what came before.
          nodes_.push_back({Kind::bracket, QStringLiteral("[")});
          brackets_.push_back({static_cast<int>(nodes_.size()) - 1, lastDelimiter_});
          ++i;
          break;
        case u']':
          i = closeBracket(i);
          break;
        case u'<':
          i = autolink(i);
          break;
        case u'&':
          if (auto ref = referenceAt(s_, i)) {
            appendText(ref->value);
            i += ref->length;
          } else {
            appendText(s_.sliced(i, 1));
            ++i;
          }
          break;
        case u'!':
        {
          // Image syntax stays text: the bracket after "!" opens nothing.
          const qsizetype length = (i + 1 < n && s_[i + 1] == u'[') ? 2 : 1;
          // With no bracket pushed for "![a](b)", its "]" finds nothing to close, and the whole is
          // shown as written.
          appendText(s_.sliced(i, length));
          i += length;
          break;
        }
        default: {
          qsizetype j = i + 1;
          while (j < n && !isSpecial(s_[j].unicode())) ++j;
          if (!tick(static_cast<std::size_t>(j - i))) return std::nullopt;
          appendText(s_.sliced(i, j - i));
          i = j;
        }
      }
      // The helpers return an index even when the budget runs out, so the failure is picked up
      // here, before that index is used.
      if (failed_) return std::nullopt;
    }
    processEmphasis(-1);
    if (failed_) return std::nullopt;
    Parsed out = flatten();
    const char16_t last = n > 0 ? s_[n - 1].unicode() : u'\0';
    // Closed means that text added later cannot change this result: GrowingInline then keeps it
    // and parses on from there. "a **b " is not closed, as its stars could still find a partner,
    // nor is "a `b ", as a backtick could still follow.
    out.closed = (last == u' ' || last == u'\n') && brackets_.empty() && !openersLeft_ && !reachedEnd_;
    return out;
  }

 private:
  // These must be the characters that have a case of their own in run(). One left out here would
  // be swallowed by the plain text before it and lose its meaning.
  static bool isSpecial(char16_t c) {
    switch (c) {
      case u'\\':
      case u'`':
      case u'*':
      case u'_':
      case u'~':
      case u'[':
      case u']':
      case u'<':
      case u'&':
      case u'!':
        return true;
      default:
        return false;
    }
  }

  // Once set, the failure stays. Some callers ignore the result, because run() looks at failed_
  // after each construct.
  bool tick(std::size_t steps = 1) {
    steps_ += steps;
    if (steps_ > budget_) failed_ = true;
    return !failed_;
  }

  void appendText(QStringView text) {
    // Neighbouring pieces of text share a node; another kind of node in between starts a new one,
    // which keeps the ends of marks and links on node borders.
    if (nodes_.empty() || nodes_.back().kind != Kind::text) nodes_.push_back({Kind::text, {}});
    nodes_.back().text.append(text);
  }

  qsizetype backslash(qsizetype i) {
    if (i + 1 < s_.size() && isAsciiPunct(s_[i + 1].unicode())) {
      appendText(s_.sliced(i + 1, 1));
      return i + 2;
    }
    // A backslash at the end of a line is a hard break: the break stays, the backslash goes.
    if (i + 1 < s_.size() && s_[i + 1] == u'\n') return i + 1;
    appendText(s_.sliced(i, 1));
    return i + 1;
  }

  qsizetype runLength(qsizetype i, char16_t c) const {
    qsizetype j = i;
    while (j < s_.size() && s_[j] == c) ++j;
    return j - i;
  }

  // The start of the next backtick run of exactly `length` at or after `from`, or -1. Runs seen on the way are
  // remembered by length; once a scan has reached the end, a length whose last run lies behind fails at once.
  qsizetype closingBackticks(qsizetype from, qsizetype length) {
    // Without this, many runs of different lengths would each scan to the end. In "` `` ```" the
    // first run scans everything and fails; the run of two then looks from index 4, finds its last
    // like at 2, and fails without a scan.
    if (scannedAllBackticks_) {
      if (length >= static_cast<qsizetype>(lastBacktickRun_.size()) || lastBacktickRun_[length] < from) return -1;
    }
    qsizetype j = from;
    while (j < s_.size()) {
      if (!tick()) return -1;
      if (s_[j] != u'`') {
        ++j;
        continue;
      }
      const qsizetype run = runLength(j, u'`');
      tick(static_cast<std::size_t>(run));
      if (!scannedAllBackticks_) {
        // Lengths not met yet are filled with -1, which lies before any position asked for.
        if (run >= static_cast<qsizetype>(lastBacktickRun_.size())) lastBacktickRun_.resize(run + 1, -1);
        lastBacktickRun_[run] = j;
      }
      if (run == length) return j;
      j += run;
    }
    scannedAllBackticks_ = true;
    reachedEnd_ = true;
    return -1;
  }

  qsizetype codeSpan(qsizetype i) {
    const qsizetype length = runLength(i, u'`');
    tick(static_cast<std::size_t>(length));
    const qsizetype close = closingBackticks(i + length, length);
    if (close < 0) {
      // The whole run becomes text, so its tail is not tried as a shorter opener: in "``a`"
      // nothing is code.
      appendText(s_.sliced(i, length));
      return i + length;
    }
    QStringView content = s_.sliced(i + length, close - i - length);
    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\n'; };
    bool allSpace = true;
    for (const QChar c : content) allSpace = allSpace && isSpace(c);
    tick(static_cast<std::size_t>(content.size()));
    // One space or line feed goes from each end, so that code can begin or end with a backtick: "`
    // `` `" shows "``". Content of nothing but spaces is kept whole.
    if (content.size() >= 2 && !allSpace && isSpace(content.front()) && isSpace(content.back())) {
      content = content.sliced(1, content.size() - 2);
    }
    nodes_.push_back({Kind::code, {}});
    appendShown(nodes_.back().text, content);
    return close + length;
  }

  qsizetype delimiterRun(qsizetype i) {
    const char16_t c = s_[i].unicode();
    const qsizetype length = runLength(i, c);
    tick(static_cast<std::size_t>(length));
    // Tildes next to a run are looked through, as GitHub's renderer does, so "~~" beside "**" does not
    // decide whether the stars open or close.
    qsizetype beforeAt = i;
    while (beforeAt > lookBackTo_ && s_[beforeAt - 1] == u'~') --beforeAt;
    qsizetype afterAt = i + length;
    while (afterAt < s_.size() && s_[afterAt] == u'~') ++afterAt;
    if (afterAt >= s_.size()) reachedEnd_ = true;
    tick(static_cast<std::size_t>(i - beforeAt + afterAt - i - length));
    // In "x~~**(a" the stars see "x" before and "(" after and so can only close; with the tilde as
    // their neighbour they could open too.
    const char32_t before = pointBefore(s_, beforeAt);
    const char32_t after = pointAt(s_, afterAt);
    const bool spaceBefore = isUnicodeWhitespace(before);
    const bool spaceAfter = isUnicodeWhitespace(after);
    const bool punctBefore = isUnicodePunct(before);
    const bool punctAfter = isUnicodePunct(after);
    // A run can open when no white space follows it; if punctuation follows, white space or
    // punctuation must also stand before it. Closing is the mirror image.
    const bool left = !spaceAfter && (!punctAfter || spaceBefore || punctBefore);
    const bool right = !spaceBefore && (!punctBefore || spaceAfter || punctAfter);
    bool canOpen = left;
    bool canClose = right;
    if (c == u'_') {
      // An underscore inside a word does neither, so "snake_case_name" keeps its underscores,
      // whereas stars in the same places would match.
      canOpen = left && (!right || punctBefore);
      canClose = right && (!left || punctAfter);
    }
    // Only a double tilde strikes through; other tilde runs are text.
    if ((c == u'~' && length != 2) || !(canOpen || canClose)) {
      appendText(s_.sliced(i, length));
      return i + length;
    }
    nodes_.push_back({Kind::delimiter, s_.sliced(i, length).toString()});
    Delimiter d;
    d.node = static_cast<int>(nodes_.size()) - 1;
    d.ch = c;
    d.count = d.length = static_cast<int>(length);
    d.canOpen = canOpen;
    d.canClose = canClose;
    d.prev = lastDelimiter_;
    delimiters_.push_back(d);
    const int index = static_cast<int>(delimiters_.size()) - 1;
    if (lastDelimiter_ >= 0) delimiters_[lastDelimiter_].next = index;
    lastDelimiter_ = index;
    return i + length;
  }

  // Takes the entry out of the chain only. Its own links stay as they were, but callers read the
  // next index beforehand, since the top of the stack may move here.
  void removeDelimiter(int index) {
    Delimiter& d = delimiters_[index];
    if (d.prev >= 0) delimiters_[d.prev].next = d.next;
    if (d.next >= 0) {
      delimiters_[d.next].prev = d.prev;
    } else {
      lastDelimiter_ = d.prev;
    }
  }

  static int charIndex(char16_t c) { return c == u'*' ? 0 : c == u'_' ? 1 : 2; }

  // Matches the delimiters above `bottom` (the whole stack for -1) and removes them.
  void processEmphasis(int bottom) {
    // For each sort of closer, the delimiter at which a fruitless search began; later closers of
    // that sort stop there, which keeps long rows of unmatched delimiters from being searched
    // again and again.
    std::array<int, 3 * 2 * 3> openersBottom;
    openersBottom.fill(bottom);
    int current = lastDelimiter_ == bottom ? -1 : lastDelimiter_;
    // Matching runs from the oldest delimiter above the bottom upwards, so this first walks down
    // to it.
    while (current >= 0 && delimiters_[current].prev != bottom) {
      if (!tick()) return;
      current = delimiters_[current].prev;
    }
    while (current >= 0) {
      if (!tick()) return;
      Delimiter& closer = delimiters_[current];
      if (!closer.canClose) {
        current = closer.next;
        continue;
      }
      // Gives 18 slots by character, ability to open and length modulo 3. A "_" run of two that
      // only closes gets (1 * 2 + 0) * 3 + 2 = 8.
      const int key = (charIndex(closer.ch) * 2 + (closer.canOpen ? 1 : 0)) * 3 + closer.length % 3;
      int opener = closer.prev;
      bool found = false;
      while (opener >= 0 && opener != bottom && opener != openersBottom[key]) {
        if (!tick()) return;
        const Delimiter& o = delimiters_[opener];
        if (o.canOpen && o.ch == closer.ch) {
          const bool bothWays = closer.canOpen || o.canClose;
          // If either run could both open and close, lengths that add up to a multiple of 3 do not
          // match, unless both are multiples themselves. In "*foo**bar*" the middle run skips the
          // first star (1 + 2 = 3), and the last star skips the middle run and pairs with the
          // first, so "foo**bar" is italic.
          if (closer.ch == u'~' || !bothWays || closer.length % 3 == 0 || (o.length + closer.length) % 3 != 0) {
            found = true;
            break;
          }
        }
        opener = o.prev;
      }
      if (!found) {
        openersBottom[key] = closer.prev;
        const int next = closer.next;
        // A failed closer that can also open stays in the list for closers further on.
        if (!closer.canOpen) removeDelimiter(current);
        current = next;
        continue;
      }
      Delimiter& o = delimiters_[opener];
      // Two characters from each side make bold, one makes italic. "***a***" goes round twice:
      // bold leaves one star on each side, and these then make italic.
      const int use = closer.ch == u'~' ? 2 : (o.count >= 2 && closer.count >= 2 ? 2 : 1);
      o.count -= use;
      closer.count -= use;
      // Characters are used from the sides that face the content, so leftovers stay outside the
      // style: "**a*" shows a plain "*" and then an italic "a".
      nodes_[o.node].text.chop(use);
      nodes_[closer.node].text.remove(0, use);
      marks_.push_back({o.node + 1, closer.node, closer.ch == u'~' ? strike : use == 2 ? bold : italic});
      // Delimiters between the two can no longer match.
      o.next = current;
      closer.prev = opener;
      if (o.count == 0) removeDelimiter(opener);
      // A closer with characters left stays current and looks for a further opener on the next
      // round.
      if (closer.count == 0) {
        const int next = closer.next;
        removeDelimiter(current);
        current = next;
      }
    }
    // What is left can only open; at the end of the text, what follows could still close it.
    if (bottom < 0) openersLeft_ = lastDelimiter_ >= 0;
    // Nothing above the bottom is left to match.
    lastDelimiter_ = bottom;
    // Cuts off the entries above the bottom, whose unmatched characters stay as text, so the next
    // run pushed is linked straight to the bottom.
    if (bottom >= 0) delimiters_[bottom].next = -1;
  }

  // Space, tabs and line breaks from `i`.
  qsizetype skipLinkSpace(qsizetype i) {
    while (i < s_.size() && isLinkSpace(s_[i].unicode())) {
      tick();
      ++i;
    }
    return i;
  }

  // An inline link's "(destination "title")" from the "(" at `i`: the target and the index after ")".
  std::optional<std::pair<QString, qsizetype>> inlineLink(qsizetype i) {
    const qsizetype n = s_.size();
    // A link cut off by the end of the text may still be completed by what follows.
    const auto cut = [this]() -> std::optional<std::pair<QString, qsizetype>> {
      reachedEnd_ = true;
      return std::nullopt;
    };
    // A text that ends in "[a]" could go on with "(", so it must not count as closed.
    if (i >= n) return cut();
    if (s_[i] != u'(') return std::nullopt;
    qsizetype j = skipLinkSpace(i + 1);
    QStringView destination;
    if (j < n && s_[j] == u'<') {
      qsizetype k = j + 1;
      while (k < n && s_[k] != u'>') {
        if (!tick()) return std::nullopt;
        if (s_[k] == u'\n' || s_[k] == u'<') return std::nullopt;
        k += (s_[k] == u'\\' && k + 1 < n) ? 2 : 1;
      }
      if (k >= n) return cut();
      destination = s_.sliced(j + 1, k - j - 1);
      j = k + 1;
    } else {
      qsizetype k = j;
      int parens = 0;
      while (k < n) {
        if (!tick()) return std::nullopt;
        const char16_t c = s_[k].unicode();
        if (c == u'\\' && k + 1 < n && isAsciiPunct(s_[k + 1].unicode())) {
          k += 2;
        } else if (c == u'(') {
          if (++parens > kMaxLinkParens) return std::nullopt;
          ++k;
        } else if (c == u')') {
          // Inner pairs are counted: in "(a(b)c)" the count goes to 1 and back to 0, and the last
          // ")" ends the destination "a(b)c".
          if (parens == 0) break;
          --parens;
          ++k;
        } else if (c <= 0x20 || c == 0x7F) {
          break;
        } else {
          ++k;
        }
      }
      if (k >= n) return cut();
      if (parens != 0) return std::nullopt;
      destination = s_.sliced(j, k - j);
      j = k;
    }
    const qsizetype titleStart = skipLinkSpace(j);
    qsizetype end = titleStart;
    // A title needs white space before it. Without any, a quote after "<a>" is met where ")" must
    // stand, and there is no link.
    if (titleStart > j && titleStart < n) {
      const char16_t open = s_[titleStart].unicode();
      const char16_t close = open == u'(' ? u')' : open;
      if (open == u'"' || open == u'\'' || open == u'(') {
        qsizetype k = titleStart + 1;
        while (k < n && s_[k] != close) {
          if (!tick()) return std::nullopt;
          if (open == u'(' && s_[k] == u'(') return std::nullopt;
          k += (s_[k] == u'\\' && k + 1 < n && isAsciiPunct(s_[k + 1].unicode())) ? 2 : 1;
        }
        if (k >= n) return cut();
        end = k + 1;
      }
    }
    end = skipLinkSpace(end);
    if (end >= n) return cut();
    if (s_[end] != u')') return std::nullopt;
    // The title has to be well formed but is not returned. Escapes are resolved only now, as
    // finding the ends needs the backslashes in place.
    return std::pair{unescaped(destination), end + 1};
  }

  qsizetype closeBracket(qsizetype i) {
    // Brackets below a finished link can no longer open one: links do not nest.
    if (brackets_.empty() || static_cast<qsizetype>(brackets_.size()) <= inactiveBelow_) {
      if (!brackets_.empty()) brackets_.pop_back();
      inactiveBelow_ = std::min<qsizetype>(inactiveBelow_, static_cast<qsizetype>(brackets_.size()));
      appendText(u"]");
      return i + 1;
    }
    const Bracket bracket = brackets_.back();
    brackets_.pop_back();
    inactiveBelow_ = std::min<qsizetype>(inactiveBelow_, static_cast<qsizetype>(brackets_.size()));
    auto link = inlineLink(i + 1);
    if (!link) {
      appendText(u"]");
      return i + 1;
    }
    // Emphasis inside the link is settled first and looks no further down than the bracket, so a
    // star before the link cannot pair with one inside it.
    processEmphasis(bracket.delimiterBelow);
    nodes_[bracket.node].text.clear();
    links_.push_back({bracket.node + 1, static_cast<int>(nodes_.size()), std::move(link->first)});
    nodes_.push_back({Kind::text, {}});  // later text goes after the link, not into it
    inactiveBelow_ = static_cast<qsizetype>(brackets_.size());
    return link->second;
  }

  qsizetype autolink(qsizetype i) {
    const qsizetype n = s_.size();
    // A scheme: a letter, then 1 to 31 letters, digits, "+", "." or "-", then ":".
    qsizetype j = i + 1;
    if (j < n && isAsciiAlpha(s_[j].unicode())) {
      ++j;
      // Reads one character past the longest scheme allowed, so that a scheme of 33 is seen as too
      // long instead of being cut to 32.
      while (j < n && j - i - 1 < 33 && (isAsciiAlnum(s_[j].unicode()) || s_[j] == u'+' || s_[j] == u'.' ||
                                         s_[j] == u'-')) {
        ++j;
      }
      tick(static_cast<std::size_t>(j - i));
      const qsizetype schemeLength = j - i - 1;
      if (schemeLength >= 2 && schemeLength <= 32 && j < n && s_[j] == u':') {
        qsizetype k = j + 1;
        while (k < n && s_[k] != u'>' && s_[k] != u'<' && s_[k].unicode() > 0x20) {
          if (!tick()) return n;
          ++k;
        }
        if (k < n && s_[k] == u'>') {
          // The resolved target is also what is shown: "&amp;" in the address appears as "&",
          // while a backslash stays.
          const QString target = unescaped(s_.sliced(i + 1, k - i - 1), false);
          return linkNode(target, target, k + 1);
        }
      }
    }
    // An address: local part, "@", labels of letters, digits and inner hyphens joined by ".".
    static const QStringView localSpecials = u".!#$%&'*+/=?^_`{|}~-";
    j = i + 1;
    while (j < n && (isAsciiAlnum(s_[j].unicode()) || localSpecials.contains(s_[j]))) {
      if (!tick()) return n;
      ++j;
    }
    if (j > i + 1 && j < n && s_[j] == u'@') {
      qsizetype k = j + 1;
      bool ok = true;
      while (ok) {
        const qsizetype label = k;
        while (k < n && (isAsciiAlnum(s_[k].unicode()) || s_[k] == u'-') && k - label < 63) {
          if (!tick()) return n;
          ++k;
        }
        // A label must not be empty or have a hyphen at either end. Reading stops after 63
        // characters, so a longer label is followed by neither "." nor ">" and fails.
        ok = k > label && s_[label] != u'-' && s_[k - 1] != u'-';
        if (!ok || k >= n || s_[k] != u'.') break;
        ++k;
      }
      if (ok && k < n && s_[k] == u'>') {
        const QString address = s_.sliced(i + 1, k - i - 1).toString();
        return linkNode(address, QStringLiteral("mailto:") + address, k + 1);
      }
    }
    // Only the "<" is consumed, so what follows is parsed as usual and a tag such as "<b>" appears
    // as written.
    appendText(u"<");
    return i + 1;
  }

  qsizetype linkNode(const QString& shown, QString target, qsizetype next) {
    nodes_.push_back({Kind::text, shown});
    const int node = static_cast<int>(nodes_.size()) - 1;
    links_.push_back({node, node + 1, std::move(target)});
    nodes_.push_back({Kind::text, {}});  // later text goes after the link, not into it
    return next;
  }

  Parsed flatten() {
    const std::size_t count = nodes_.size();
    // Holds changes of depth, not depths: for "**a**" the mark covers node 1 of 3, giving +1 at
    // node 1 and -1 at node 2. The running sums stay right when marks of one kind are nested.
    std::vector<std::array<int, attributeCount>> depth(count + 1, {0, 0, 0});
    for (const Mark& m : marks_) {
      ++depth[static_cast<std::size_t>(m.from)][m.attribute];
      --depth[static_cast<std::size_t>(m.to)][m.attribute];
    }
    std::vector<int> linkOf(count, -1);
    for (std::size_t l = 0; l < links_.size(); ++l) {
      // A later link overwrites an earlier one, so an autolink inside a bracketed link takes the
      // outer target, as the outer link is added after it.
      for (int k = links_[l].from; k < links_[l].to; ++k) linkOf[static_cast<std::size_t>(k)] = static_cast<int>(l);
    }
    Parsed out;
    out.steps = steps_;
    std::array<int, attributeCount> open{0, 0, 0};
    for (std::size_t k = 0; k < count; ++k) {
      for (int a = 0; a < attributeCount; ++a) open[a] += depth[k][a];
      const Node& node = nodes_[k];
      // Used-up delimiters, link brackets and the spacers after links are empty by now; skipping
      // them lets equal runs on both sides meet.
      if (node.text.isEmpty()) continue;
      Run run;
      run.start = out.text.size();
      run.length = node.text.size();
      run.italic = open[italic] > 0;
      run.bold = open[bold] > 0;
      run.strike = open[strike] > 0;
      run.mono = node.kind == Kind::code;
      if (linkOf[k] >= 0) run.link = links_[static_cast<std::size_t>(linkOf[k])].target;
      if (node.kind == Kind::code) {
        out.text += node.text;
      } else {
        appendShown(out.text, node.text);
      }
      // Neighbours of the same style become one run: "a*b" has three nodes but gives a single run
      // of length 3.
      if (!out.runs.empty()) {
        Run& last = out.runs.back();
        if (last.bold == run.bold && last.italic == run.italic && last.mono == run.mono &&
            last.strike == run.strike && last.link == run.link) {
          last.length += run.length;
          continue;
        }
      }
      out.runs.push_back(std::move(run));
    }
    return out;
  }

  // Only a view, so the caller's text must stay alive until run() returns.
  QStringView s_;
  std::size_t budget_;
  // Tildes before a run are looked through down to this index: a text's first character is not looked
  // through, unless the text goes on from white space before it.
  qsizetype lookBackTo_;
  std::size_t steps_ = 0;
  bool failed_ = false;
  std::vector<Node> nodes_;
  std::vector<Delimiter> delimiters_;
  int lastDelimiter_ = -1;
  std::vector<Bracket> brackets_;
  // Brackets at stack positions below this can no longer open a link.
  qsizetype inactiveBelow_ = 0;
  std::vector<Mark> marks_;
  std::vector<LinkMark> links_;
  // The start of the last run seen, by run length. It says that no such run lies ahead only once a
  // scan has reached the end.
  std::vector<qsizetype> lastBacktickRun_;
  bool scannedAllBackticks_ = false;
  bool openersLeft_ = false;  // delimiters that can still open were left at the end
  bool reachedEnd_ = false;   // a construct was cut off by the end of the text
};

}  // namespace

// Each call needs a new parser, since run() does not reset its state. Nothing is returned when the
// budget is exceeded.
std::optional<Parsed> parse(QStringView text, std::size_t stepsPerChar, bool afterSpace) {
  return Parser(text, stepsPerChar, afterSpace).run();
}

}  // namespace quv::app::inline_markdown
