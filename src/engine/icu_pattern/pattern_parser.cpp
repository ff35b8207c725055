/*
 * Reads an ICU pattern into a tree by recursive descent, or gives nothing when it meets a
 * construct it does not follow. The UTF-8 text is first decoded to code points, which the parser
 * then walks with a single position. Alternations are made of sequences, sequences of literal runs
 * and quantified atoms, and a group leads back to an alternation. A failure sets a flag that stays
 * set: the loops stop on it and the whole result is dropped, so a partly built node is never
 * returned to the caller.
 */
#include "engine/icu_pattern/pattern_parser.h"

#include <unicode/uchar.h>

#include <map>
#include <string>

#include "engine/icu_pattern/char_classes.h"
#include "engine/icu_pattern/constructs.h"

namespace quv::icu_pattern {

namespace {

using constructs::EscapeKind;

// The flags in force at a point of the pattern. They are passed by reference along a sequence and
// its sibling branches, so that "(?i)" reaches what follows it, and copied on entering a group, so
// that the setting ends with the group.
struct Flags {
  bool caseInsensitive = false;
  bool multiline = false;
  bool dotAll = false;
  bool unicodeWords = false;
};

std::u32string decode(std::string_view utf8, bool& ok) {
  std::u32string out;
  ok = true;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // A continuation byte (0x80 to 0xBF) cannot lead a character; it gets length 0 and is refused,
    // as is a sequence cut short by the end of the text.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > utf8.size()) {
      ok = false;
      return out;
    }
    // The shift leaves the payload bits of the lead byte. For E2 82 AC the length is 3 and the
    // mask 0x0F, so `c` goes from 2 to 0x82 and then to 0x20AC.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) {
        ok = false;
        return out;
      }
      c = (c << 6) | (next & 0x3F);
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

bool isHex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that `isHex` accepts. Setting bit 0x20 lowers a letter, so "B" and "b" both
// give 11.
unsigned hexValue(char32_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
bool isAlnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

Node leaf(Node::Kind kind) {
  Node node;
  node.kind = kind;
  return node;
}

Node setNode(CodePointSet set) {
  Node node = leaf(Node::Kind::set);
  node.set = std::move(set);
  return node;
}

Node wrap(Node::Kind kind, Node child) {
  Node node = leaf(kind);
  node.children.push_back(std::move(child));
  return node;
}

CodePointSet classSet(constructs::CharacterClass which) {
  using CC = constructs::CharacterClass;
  switch (which) {
    case CC::digit: return char_classes::digit();
    case CC::space: return char_classes::space();
    case CC::word: return char_classes::word();
    case CC::horizontalSpace: return char_classes::horizontalSpace();
    case CC::lineTerminator: return char_classes::lineTerminators();
  }
  return {};
}

// Holds the state of one parse: position, group count, names and the failure flag are not reset,
// so each pattern needs an object of its own.
class Parser {
 public:
  explicit Parser(std::u32string pattern) : p_(std::move(pattern)) {}

  std::optional<Node> run(bool caseInsensitive) {
    Flags flags;
    flags.caseInsensitive = caseInsensitive;
    Node root = alternation(flags);
    // A stray ")" stops the outermost sequence without failing, so the check that the whole
    // pattern was consumed is what refuses "a)b".
    if (failed_ || pos_ != p_.size()) return std::nullopt;
    return root;
  }

 private:
  bool more() const { return pos_ < p_.size(); }
  // Gives 0 past the end, so looking ahead needs no bounds check. A NUL in the pattern reads the
  // same; where the difference matters, the position is tested too.
  char32_t peek(std::size_t ahead = 0) const { return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : 0; }
  // Returns false so that a method can fail and leave in one expression, as in `return fail();` or
  // `test || fail()`.
  bool fail() {
    failed_ = true;
    return false;
  }

  Node alternation(Flags& flags) {
    Node first = sequence(flags);
    // Without a "|" the sequence is returned bare, so an alternation node has at least two
    // children. A branch may be empty: "a|" gives a second sequence with no children.
    if (peek() != '|') return first;
    Node node = leaf(Node::Kind::alternation);
    node.children.push_back(std::move(first));
    while (!failed_ && more() && peek() == '|') {
      ++pos_;
      node.children.push_back(sequence(flags));
    }
    return node;
  }

  // One branch: atoms up to "|", ")" or the end, with literal characters gathered into runs.
  Node sequence(Flags& flags) {
    Node seq = leaf(Node::Kind::sequence);
    // Neighbouring characters stay together in one literal, because full case folding compares
    // across them: "ss" can match "ß" only if the two are not split.
    std::u32string run;
    bool runCaseInsensitive = false;
    auto flush = [&] {
      if (run.empty()) return;
      Node literal = leaf(Node::Kind::literal);
      literal.text = std::move(run);
      literal.caseInsensitive = runCaseInsensitive;
      seq.children.push_back(std::move(literal));
      run.clear();
    };
    // Inside a quote "|" and ")" are ordinary characters and must not end the branch.
    while (!failed_ && more() && (quoting_ || (peek() != '|' && peek() != ')'))) {
      if (!quoting_ && skipComment()) continue;
      if (!quoting_ && peek() == '\\' && peek(1) == 'Q') {
        // A quote joins the run: its characters are literal characters like any others.
        pos_ += 2;
        quoting_ = true;
        // Closes an empty quote, "\Q\E", at once; otherwise its backslash would be taken as the
        // first quoted character.
        endQuote();
        continue;
      }
      char32_t c = 0;
      std::optional<Node> atom;
      if (!literalCharacter(c)) {
        // A false result means either a failure or some other kind of atom, and only `failed_`
        // tells them apart. The same holds for an empty result of `nonLiteral`, where no failure
        // means a flag setting.
        if (failed_) break;
        atom = nonLiteral(flags);
        if (failed_) break;
        if (!atom) {
          flush();  // a flag setting, which ends the run
          continue;
        }
      }
      // A quantifier binds to the last character alone. In "abc+" the characters "a" and "b" join
      // the run; "c" sees the "+", so the run "ab" is flushed first and "c" becomes a literal of
      // its own inside a repeat.
      if (!atom && !quantifierFollows()) {
        if (!run.empty() && runCaseInsensitive != flags.caseInsensitive) flush();
        runCaseInsensitive = flags.caseInsensitive;
        run.push_back(c);
        continue;
      }
      flush();
      if (!atom) {
        atom = leaf(Node::Kind::literal);
        atom->text = std::u32string(1, c);
        atom->caseInsensitive = flags.caseInsensitive;
      }
      seq.children.push_back(quantified(std::move(*atom)));
    }
    flush();
    return seq;
  }

  bool quantifierFollows() const {
    // Within a quote "*" and the like are text. The last quoted character takes the "\E" with it,
    // so in "\Qab\E+" the quote is already closed when "b" is checked, and the "+" repeats "b".
    if (quoting_) return false;
    const char32_t c = peek();
    return c == '*' || c == '+' || c == '?' || c == '{';
  }

  // "(?#...)": a comment, which does not end a run of literal characters.
  bool skipComment() {
    if (peek() != '(' || peek(1) != '?' || peek(2) != '#') return false;
    while (more() && peek() != ')') ++pos_;
    // A comment that is never closed fails the parse.
    if (!more()) return fail();
    ++pos_;
    return true;
  }

  // The atom with its quantifier, if one follows.
  Node quantified(Node atom) {
    if (!quantifierFollows()) return atom;
    if (atom.kind == Node::Kind::assertion || atom.kind == Node::Kind::lookAround) {
      fail();  // a repeated assertion: an odd form this reading leaves alone
      return atom;
    }
    Node repeat = leaf(Node::Kind::repeat);
    const char32_t q = p_[pos_++];
    if (q == '*') {
      repeat.unbounded = true;
    } else if (q == '+') {
      repeat.least = 1;
      repeat.unbounded = true;
    } else if (q == '?') {
      repeat.most = 1;
    } else if (!interval(repeat)) {
      fail();
      return atom;
    }
    // A suffix directly after the quantifier sets its mode: "a{2,3}?" is lazy and "a*+"
    // possessive.
    if (peek() == '?') {
      repeat.mode = RepeatMode::lazy;
      ++pos_;
    } else if (peek() == '+') {
      repeat.mode = RepeatMode::possessive;
      ++pos_;
    }
    // Once the mode suffix is taken, another quantifier has no atom to act on, so "a**" and "a*++"
    // are refused.
    if (quantifierFollows()) fail();
    repeat.children.push_back(std::move(atom));
    return repeat;
  }

  // "{n}", "{n,}" or "{n,m}", just past the "{".
  bool interval(Node& repeat) {
    // Reads a decimal count and needs at least one digit, so "{,3}" is refused. The limit is
    // tested after each digit, which keeps `value` far from overflowing however many digits
    // follow.
    auto number = [&](std::size_t& value) {
      const std::size_t start = pos_;
      value = 0;
      while (more() && peek() >= '0' && peek() <= '9') {
        value = value * 10 + (peek() - '0');
        if (value > 100000000) return false;
        ++pos_;
      }
      return pos_ > start;
    };
    if (!number(repeat.least)) return false;
    if (peek() == '}') {
      ++pos_;
      repeat.most = repeat.least;
      return true;
    }
    if (peek() != ',') return false;
    ++pos_;
    if (peek() == '}') {
      ++pos_;
      repeat.unbounded = true;
      return true;
    }
    // Bounds in the wrong order, as in "{3,2}", are refused.
    if (!number(repeat.most) || peek() != '}' || repeat.most < repeat.least) return false;
    ++pos_;
    return true;
  }

  // A literal character at the position: consumed into `c`. False (and nothing consumed) for anything
  // else; false with the parse failed for a construct this reading does not follow.
  bool literalCharacter(char32_t& c) {
    if (quoting_) {
      c = p_[pos_++];
      // The end of a quote is looked for right after each quoted character, so that the caller
      // sees the closed quote when it checks for a quantifier.
      endQuote();
      return true;
    }
    const char32_t first = peek();
    // "]" is not listed and so stands for itself outside a set. An unescaped "}" is listed; it
    // matches no case of `nonLiteral` and fails there.
    static constexpr std::u32string_view kMeta = U"\\^$.|?*+()[{}";
    if (kMeta.find(first) == std::u32string_view::npos) {
      c = first;
      ++pos_;
      return true;
    }
    if (first != '\\') return false;
    const char32_t next = peek(1);
    // `peek` gives 0 both for a NUL and for the end, so the position decides: a pattern that ends
    // in a lone backslash fails.
    if (next == 0 && pos_ + 1 >= p_.size()) return fail();
    if (!isAlnum(next)) {
      c = next;
      pos_ += 2;
      return true;
    }
    const constructs::Escape* e = constructs::escape(next);
    if (!e) return fail();
    switch (e->kind) {
      case EscapeKind::character:
      case EscapeKind::hex:
      case EscapeKind::fourHex:
      case EscapeKind::eightHex:
      case EscapeKind::octal:
      case EscapeKind::name:
        pos_ += 2;
        return escapedCharacter(*e, c);
      default:
        // The backslash is left unread, so that `escapeAtom` can read the escape from its start.
        return false;
    }
  }

  // Leaves a "\Q" quote at its "\E".
  void endQuote() {
    if (quoting_ && peek() == '\\' && peek(1) == 'E') {
      pos_ += 2;
      quoting_ = false;
    }
    // A quote without "\E" runs to the end of the pattern.
    if (quoting_ && !more()) quoting_ = false;
  }

  // The code point of an escape that stands for one, just past its letter.
  bool escapedCharacter(const constructs::Escape& e, char32_t& c) {
    switch (e.kind) {
      case EscapeKind::character:
        c = e.character;
        return true;
      case EscapeKind::hex:
        if (peek() == '{') {
          ++pos_;
          if (!hexDigits(1, 6, c) || peek() != '}') return fail();
          ++pos_;
          // Six hexadecimal digits reach 0xFFFFFF, well past the last code point, so the value
          // needs a check of its own.
          return c <= CodePointSet::kLast || fail();
        }
        return hexDigits(2, 2, c) || fail();
      case EscapeKind::fourHex:
        return hexDigits(4, 4, c) || fail();
      case EscapeKind::eightHex:
        return (hexDigits(8, 8, c) && c <= CodePointSet::kLast) || fail();
      case EscapeKind::octal: {
        c = 0;
        for (int k = 0; k < 3 && peek() >= '0' && peek() <= '7'; ++k) c = c * 8 + (p_[pos_++] - '0');
        // Takes up to three digits after the "0": "\0101" goes 1, 8, 65 and gives "A", while
        // "\0400" comes to 256 and is refused. With no digit the result is U+0000.
        return c <= 0377 || fail();
      }
      case EscapeKind::name:
        return characterName(c);
      default:
        return fail();
    }
  }

  bool hexDigits(std::size_t least, std::size_t most, char32_t& c) {
    c = 0;
    std::size_t n = 0;
    // Stops at `most` even if more digits follow: "\x414" reads 41 and leaves "4" as the next
    // literal character.
    while (n < most && isHex(peek())) {
      c = c * 16 + hexValue(p_[pos_++]);
      ++n;
    }
    return n >= least;
  }

  // "\N{NAME}", just past the "N".
  bool characterName(char32_t& c) {
    if (peek() != '{') return fail();
    std::string name;
    for (++pos_; more() && peek() != '}'; ++pos_) {
      // ICU takes the name as a plain `char` string, so a name with characters beyond ASCII is
      // refused before the lookup.
      if (peek() >= 0x80) return fail();
      name.push_back(static_cast<char>(peek()));
    }
    if (!more()) return fail();
    ++pos_;
    UErrorCode status = U_ZERO_ERROR;
    const UChar32 found = u_charFromName(U_UNICODE_CHAR_NAME, name.c_str(), &status);
    if (U_FAILURE(status) || found < 0) return fail();
    c = static_cast<char32_t>(found);
    return true;
  }

  // Any atom but a literal character; nothing for a flag setting, which only changes `flags`.
  std::optional<Node> nonLiteral(Flags& flags) {
    const char32_t c = peek();
    if (c == '.') {
      ++pos_;
      return setNode(flags.dotAll ? CodePointSet::all() : char_classes::lineTerminators().complemented());
    }
    if (c == '^' || c == '$') {
      ++pos_;
      Node node = leaf(Node::Kind::assertion);
      node.assertion = c == '^' ? (flags.multiline ? Assertion::lineStart : Assertion::inputStart)
                                : (flags.multiline ? Assertion::lineEnd : Assertion::inputEnd);
      return node;
    }
    if (c == '[') {
      ++pos_;
      CodePointSet set;
      if (!bracketSet(flags, set)) {
        // Some failing paths in `bracketSet` have already set the flag; setting it again does no
        // harm.
        fail();
        return std::nullopt;
      }
      return setNode(std::move(set));
    }
    if (c == '(') return group(flags);
    if (c == '\\') return escapeAtom(flags);
    fail();  // a quantifier with nothing before it
    return std::nullopt;
  }

  std::optional<Node> escapeAtom(const Flags& flags) {
    const constructs::Escape* e = constructs::escape(peek(1));
    if (!e) {
      fail();
      return std::nullopt;
    }
    // The helpers called below expect the position just past the escape's letter.
    pos_ += 2;
    switch (e->kind) {
      case EscapeKind::characterClass: {
        const CodePointSet set = classSet(e->characterClass);
        return setNode(e->negated ? set.complemented() : set);
      }
      case EscapeKind::assertion: {
        Node node = leaf(Node::Kind::assertion);
        node.assertion = e->assertion;
        node.unicodeWords = flags.unicodeWords;
        return node;
      }
      case EscapeKind::property:
      case EscapeKind::notProperty: {
        CodePointSet set;
        if (!propertyBraces(e->kind == EscapeKind::notProperty, flags, set)) return std::nullopt;
        return setNode(std::move(set));
      }
      case EscapeKind::backReference:
        return backReference(static_cast<std::size_t>(e->letter - '0'), flags);
      case EscapeKind::namedBackReference:
        return namedBackReference(flags);
      default:
        fail();
        return std::nullopt;
    }
  }

  std::optional<Node> backReference(std::size_t number, const Flags& flags) {
    if (peek() >= '0' && peek() <= '9') {
      fail();  // ICU reads more digits by rules of its own
      return std::nullopt;
    }
    Node node = leaf(Node::Kind::backReference);
    node.group = number;
    node.caseInsensitive = flags.caseInsensitive;
    return node;
  }

  std::optional<Node> namedBackReference(const Flags& flags) {
    std::u32string name;
    if (!groupName(name)) return std::nullopt;
    // The name is recorded when its group opens, before the body is read. A reference inside the
    // group itself therefore resolves, while one that comes before the group is refused.
    const auto found = names_.find(name);
    if (found == names_.end()) {
      fail();
      return std::nullopt;
    }
    Node node = leaf(Node::Kind::backReference);
    node.group = found->second;
    node.caseInsensitive = flags.caseInsensitive;
    return node;
  }

  // "<name>", the angle brackets included.
  bool groupName(std::u32string& name) {
    if (peek() != '<') return fail();
    // Names are limited to ASCII letters and digits; any other character stops the loop and fails
    // the test for ">".
    for (++pos_; more() && isAlnum(peek()); ++pos_) name.push_back(peek());
    if (peek() != '>' || name.empty()) return fail();
    ++pos_;
    return true;
  }

  // "{...}" after \p or \P: the property, closed over case under the case-insensitive flag, then
  // complemented for \P.
  bool propertyBraces(bool negated, const Flags& flags, CodePointSet& set) {
    if (peek() != '{') return fail();
    const std::size_t close = p_.find('}', pos_);
    // A complement written inside the braces, "\p{^...}", is not followed.
    if (close == std::u32string::npos || peek(1) == '^') return fail();
    std::u32string expression = U"\\p";
    expression.append(p_, pos_, close + 1 - pos_);
    pos_ = close + 1;
    auto found = char_classes::property(expression, flags.caseInsensitive);
    if (!found) return fail();
    // The order matters under the case-insensitive flag. Closing "\p{Lu}" takes in both "A" and
    // "a", and the complement then lacks both; closing the complement instead would bring "A" back
    // through "a".
    set = negated ? found->complemented() : std::move(*found);
    return true;
  }

  // "[:name:]" or "[:^name:]" at the position (its "[" not yet consumed).
  bool posixName(const Flags& flags, CodePointSet& set) {
    const std::size_t close = p_.find(U":]", pos_ + 2);
    if (close == std::u32string::npos) return fail();
    const bool negated = peek(2) == '^';
    // Skips "[:" or "[:^" and stops before ":]". For "[:^alpha:]" at position 0, `close` is 8, so
    // the name is the 5 characters from position 3.
    std::u32string name(p_, pos_ + (negated ? 3 : 2), close - pos_ - (negated ? 3 : 2));
    for (const char32_t c : name) {
      // The name is pasted into an ICU set expression, so characters that could be set syntax
      // there, such as brackets or a backslash, are refused.
      if (!isAlnum(c) && c != '_' && c != ' ' && c != '=') return fail();
    }
    auto found = char_classes::property(U"[:" + name + U":]", flags.caseInsensitive);
    if (!found) return fail();
    pos_ = close + 2;
    set = negated ? found->complemented() : std::move(*found);
    return true;
  }

  // A bracket set, just past its "[": items united, "&&" and "--" applied left to right to all that
  // comes before them and all that comes after up to the next operator, then the case closure and the
  // complement.
  bool bracketSet(const Flags& flags, CodePointSet& out) {
    if (++depth_ > kMostDepth) return fail();
    // Restores the depth on every way out of the method, early returns included.
    struct Leave {
      std::size_t& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    if (peek() == ':') {
      // A bracket that opens with ":" is a POSIX name standing alone, as in "[:alpha:]".
      // `posixName` expects to start at the "[", hence the step back.
      --pos_;
      return posixName(flags, out);
    }
    const bool negated = peek() == '^';
    if (negated) ++pos_;
    enum class Op { none, intersect, subtract } op = Op::none;
    CodePointSet result, operand;
    bool first = true;
    // Folds the items gathered since the last operator into `result` using that operator, then
    // starts a new operand. For "[a-z&&[^aeiou]]" the first call at "&&" just stores a-z, and the
    // call after the closing bracket intersects it with the non-vowels, leaving the consonants.
    auto apply = [&] {
      result = op == Op::none        ? operand
               : op == Op::intersect ? result.intersected(operand)
                                     : result.without(operand);
      operand = CodePointSet();
    };
    for (;; first = false) {
      if (!more()) return fail();
      const char32_t c = peek();
      // A "]" in first place, also after "^", is a member: "[]a]" holds "]" and "a".
      if (c == ']' && !first) {
        ++pos_;
        break;
      }
      if ((c == '&' && peek(1) == '&') || (c == '-' && peek(1) == '-')) {
        if (first) return fail();
        apply();
        op = c == '&' ? Op::intersect : Op::subtract;
        pos_ += 2;
        continue;
      }
      if (!setItem(flags, operand, first)) return false;
    }
    apply();
    // The closure comes before the complement, so that "[^a]" under the case-insensitive flag
    // excludes both "a" and "A".
    if (flags.caseInsensitive) result = char_classes::caseClosed(result);
    out = negated ? result.complemented() : std::move(result);
    return true;
  }

  // One item of a bracket set: a nested set, a POSIX name, an escape class or property, a character or a
  // range of characters.
  bool setItem(const Flags& flags, CodePointSet& into, bool first) {
    const char32_t c = peek();
    if (c == '[') {
      CodePointSet nested;
      if (peek(1) == ':') {
        if (!posixName(flags, nested)) return false;
      } else {
        ++pos_;
        if (!bracketSet(flags, nested)) return false;
      }
      into.add(nested);
      return true;
    }
    char32_t low = 0;
    bool single = true;
    if (!setCharacter(flags, into, low, single, first)) return false;
    if (!single) return true;
    // A "-" makes a range only when a character can follow it. In "[a-]" the next character is
    // "]", so "a" is added alone and the "-" becomes an item of its own.
    if (peek() == '-' && peek(1) != ']' && peek(1) != '-' && peek(1) != '[' && peek(1) != 0) {
      ++pos_;
      char32_t high = 0;
      bool highSingle = true;
      CodePointSet ignored;
      // The upper end must be a single character not below the lower one: "[a-\d]" and "[z-a]"
      // both fail. `ignored` only receives a class that is then refused.
      if (!setCharacter(flags, ignored, high, highSingle, false) || !highSingle || high < low) return fail();
      into.add(low, high);
      return true;
    }
    into.add(low, low);
    return true;
  }

  // A character of a bracket set in `c` (`single` true), or an escape class or property added to `into`
  // (`single` false).
  bool setCharacter(const Flags& flags, CodePointSet& into, char32_t& c, bool& single, bool first) {
    const char32_t at = peek();
    if (at != '\\') {
      if (at == '[' || (at == '&' && peek(1) == '&')) return fail();
      c = at;
      ++pos_;
      return true;
    }
    const char32_t letter = peek(1);
    if (!more() || pos_ + 1 >= p_.size()) return fail();
    if (!isAlnum(letter)) {
      c = letter;
      pos_ += 2;
      return true;
    }
    const constructs::Escape* e = constructs::escape(letter);
    // Escapes that mean something else or nothing inside a set, such as "\b", "\1" and "\Q", are
    // refused here.
    if (!e || !e->inSets) return fail();
    pos_ += 2;
    if (e->kind == EscapeKind::characterClass) {
      const CodePointSet set = classSet(e->characterClass);
      into.add(e->negated ? set.complemented() : set);
      single = false;
      return true;
    }
    if (e->kind == EscapeKind::property || e->kind == EscapeKind::notProperty) {
      CodePointSet set;
      if (!propertyBraces(e->kind == EscapeKind::notProperty, flags, set)) return false;
      into.add(set);
      single = false;
      return true;
    }
    // The kinds left over that are allowed in sets each stand for one code point, so `single`
    // keeps the true value its caller gave it.
    return escapedCharacter(*e, c);
  }

  // A group at its "(": capturing, named, non-capturing, atomic, a look-around, or flags (nothing).
  std::optional<Node> group(Flags& flags) {
    // Every level of nesting adds several calls to the stack, so this limit also bounds the
    // recursion.
    if (++depth_ > kMostDepth) {
      fail();
      return std::nullopt;
    }
    struct Leave {
      std::size_t& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    ++pos_;
    Node::Kind kind = Node::Kind::group;
    std::size_t number = 0;
    LookAround look = LookAround::ahead;
    if (peek() != '?') {
      // Counted before the body is read, so groups are numbered by their opening parenthesis: in
      // "((a)b)" the outer group is 1 and the inner one 2. Groups that do not capture keep the
      // number 0.
      number = ++groups_;
    } else {
      ++pos_;
      const char32_t c = peek();
      if (c == ':') {
        ++pos_;
      } else if (c == '>') {
        kind = Node::Kind::atomic;
        ++pos_;
      } else if (c == '=' || c == '!') {
        kind = Node::Kind::lookAround;
        look = c == '=' ? LookAround::ahead : LookAround::notAhead;
        ++pos_;
      } else if (c == '<' && (peek(1) == '=' || peek(1) == '!')) {
        kind = Node::Kind::lookAround;
        look = peek(1) == '=' ? LookAround::behind : LookAround::notBehind;
        pos_ += 2;
      } else if (c == '<') {
        std::u32string name;
        if (!groupName(name)) return std::nullopt;
        // Named groups share the count with unnamed ones, so they can be referred to by number as
        // well.
        number = ++groups_;
        names_[name] = number;
      } else {
        return flagGroup(flags);
      }
    }
    // A copy, so that in "(?:(?i)a)b" the flag covers "a" but not "b".
    Flags inner = flags;
    Node body = alternation(inner);
    if (failed_ || peek() != ')') {
      fail();
      return std::nullopt;
    }
    ++pos_;
    Node node = wrap(kind, std::move(body));
    node.group = number;
    node.look = look;
    return node;
  }

  // "(?ims-ims)" or "(?ims-ims:...)", just past the "?".
  std::optional<Node> flagGroup(Flags& flags) {
    // Starts from the flags in force, so flags that are not mentioned keep their values. Letters
    // before the "-" are switched on and those after it off; a second "-" is no known flag and
    // fails.
    Flags changed = flags;
    bool on = true;
    for (; more() && peek() != ')' && peek() != ':'; ++pos_) {
      const char32_t c = peek();
      if (c == '-' && on) {
        on = false;
        continue;
      }
      if (!constructs::knownFlag(c)) {
        fail();
        return std::nullopt;
      }
      bool& flag = c == 'i' ? changed.caseInsensitive : c == 'm' ? changed.multiline
                   : c == 's' ? changed.dotAll : changed.unicodeWords;
      flag = on;
    }
    if (!more()) {
      fail();
      return std::nullopt;
    }
    if (p_[pos_++] == ')') {
      // "(?i)" changes the caller's flags and yields no node. The form with ":" parses its body
      // under `changed` and leaves the caller's flags as they were.
      flags = changed;
      return std::nullopt;
    }
    Node body = alternation(changed);
    if (failed_ || peek() != ')') {
      fail();
      return std::nullopt;
    }
    ++pos_;
    return wrap(Node::Kind::group, std::move(body));
  }

  std::u32string p_;
  std::size_t pos_ = 0;
  std::size_t groups_ = 0;
  // The number of each named group opened so far.
  std::map<std::u32string, std::size_t> names_;
  // True between "\Q" and its end; special characters are then read as plain text.
  bool quoting_ = false;
  bool failed_ = false;
  // Groups and sets nest at most this deep: deeper patterns are left to ICU alone.
  static constexpr std::size_t kMostDepth = 200;
  // One counter for groups and bracket sets together, as either can add to the recursion.
  std::size_t depth_ = 0;
};

}  // namespace

// Gives nothing for malformed UTF-8 as well as for a pattern the parser does not follow; the
// caller cannot tell the two apart.
std::optional<Node> parse(std::string_view pattern, bool caseInsensitive) {
  bool ok = false;
  std::u32string decoded = decode(pattern, ok);
  if (!ok) return std::nullopt;
  return Parser(std::move(decoded)).run(caseInsensitive);
}

}  // namespace quv::icu_pattern
