#include "engine/providers/openai_chunk_line.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/base/text.h"
#include "engine/json/plain_json_scan.h"

namespace quv::openai_chunk_line {

// Where a string's text lies in a payload: from just past its opening quote to its closing quote.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The texts of the strings a reading stepped over, the first few, in order.
struct SkippedTexts {
  static constexpr std::size_t kKept = 4;
  Span spans[kKept];
  std::size_t count = 0;  // may pass kKept: then only the first kKept are kept
};

namespace {

// Containers deeper than this inside a member that is stepped over are left to the full parse.
constexpr int kMaxSkipDepth = 64;

// A chunk with more bytes than this around the texts is not kept to compare the next ones with.
constexpr std::size_t kMaxAlikeBytes = 4096;

// A reading of one payload from the front. Every step gives false when the text is not of the form read
// here, which leaves the payload to the full parse.
class Scan {
 public:
  // `wellFormed`: the text is known to be well-formed UTF-8, and its strings are not checked again.
  Scan(std::string_view text, std::deque<std::string>& scratch, std::size_t& scratchUsed, SkippedTexts& skipped,
       bool wellFormed)
      : rest_(text),
        size_(text.size()),
        scratch_(scratch),
        scratchUsed_(scratchUsed),
        wellFormed_(wellFormed),
        skippedTexts_(skipped) {}

  bool atEnd() {
    space();
    return rest_.empty();
  }

  bool take(char c) {
    space();
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  bool next(char c) {
    space();
    return !rest_.empty() && rest_.front() == c;
  }

  // An object, each member handed to `member` with its key once the colon is taken; `member` reads the value.
  template <typename F>
  bool object(F&& member) {
    if (!take('{')) return false;
    return take('}') || membersThenEnd(member);
  }

  // The members of an object from the first key on, and its closing brace.
  template <typename F>
  bool membersThenEnd(F&& member) {
    do {
      const auto name = key();
      if (!name || !take(':') || !member(*name)) return false;
    } while (take(','));
    return take('}');
  }

  // How much of the text has been read.
  std::size_t offset() const { return size_ - rest_.size(); }
  void skipTo(std::size_t offset) { rest_.remove_prefix(offset - this->offset()); }

  // An array, `element` reading each element.
  template <typename F>
  bool array(F&& element) {
    if (!take('[')) return false;
    if (take(']')) return true;
    do {
      if (!element()) return false;
    } while (take(','));
    return take(']');
  }

  // A member that is null (left as it was) or a string (decoded into `into`); `span`, when given, is set to
  // where the string's text lies in the payload, between its quotes.
  bool text(std::optional<std::string_view>& into, Span* span = nullptr) {
    if (literal("null")) return true;
    if (!take('"')) return false;
    const std::size_t start = offset();
    const auto decoded = string(nullptr);
    if (!decoded) return false;
    into = *decoded;
    if (span != nullptr) *span = {start, offset() - 1};
    return true;
  }

  // A member that is null (left as it was) or a plain whole number.
  bool count(std::optional<std::int64_t>& into) {
    if (literal("null")) return true;
    space();
    const auto value = plain_json_scan::takeIndex(rest_);
    if (!value || startsNumberPart()) return false;
    into = *value;
    return true;
  }

  // The word given, a literal (its length known when this is compiled, so it is compared in place).
  template <std::size_t Size>
  bool literal(const char (&word)[Size]) {
    space();
    constexpr std::size_t length = Size - 1;
    if (rest_.size() < length || std::memcmp(rest_.data(), word, length) != 0) return false;
    rest_.remove_prefix(length);
    return true;
  }

  // Steps over one well-formed value.
  bool skip(int depth = 0) {
    space();
    if (rest_.empty()) return false;
    switch (rest_.front()) {
      case '"': {
        rest_.remove_prefix(1);
        const std::size_t start = offset();
        if (!string(&skipped_)) return false;
        if (skippedTexts_.count < SkippedTexts::kKept) skippedTexts_.spans[skippedTexts_.count] = {start, offset() - 1};
        ++skippedTexts_.count;
        return true;
      }
      case '{':
        return depth < kMaxSkipDepth && object([&](std::string_view) { return skip(depth + 1); });
      case '[':
        return depth < kMaxSkipDepth && array([&] { return skip(depth + 1); });
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number();
    }
  }

 private:
  void space() {
    while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t' || rest_.front() == '\n' ||
                              rest_.front() == '\r')) {
      rest_.remove_prefix(1);
    }
  }

  // A key of ASCII without escapes or control characters.
  std::optional<std::string_view> key() {
    if (!take('"')) return std::nullopt;
    bool wide = false;
    const std::size_t end = plain_json_scan::nextSpecial(rest_, 0, wide);
    if (end >= rest_.size() || rest_[end] != '"' || wide) return std::nullopt;
    const std::string_view name = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
    return name;
  }

  // The string whose opening quote was taken, decoded: most hold no escape and are a view into the text;
  // the others are decoded into `scratch`, or into a fresh scratch string when it is null.
  std::optional<std::string_view> string(std::string* scratch) {
    bool wide = false;
    const std::size_t end = plain_json_scan::nextSpecial(rest_, 0, wide);
    if (end < rest_.size() && rest_[end] == '"') {
      const std::string_view raw = rest_.substr(0, end);
      if (wide && !wellFormed_ && !quv::text::isValidUTF8(raw)) return std::nullopt;
      rest_.remove_prefix(end + 1);
      return raw;
    }
    std::string& into = scratch != nullptr ? *scratch : freshScratch();
    into.clear();
    return plain_json_scan::takeString(rest_, into, wellFormed_);
  }

  bool digit(std::size_t at) const { return at < rest_.size() && rest_[at] >= '0' && rest_[at] <= '9'; }
  // A fraction, an exponent or more digits go on from here: the number is no plain whole one.
  bool startsNumberPart() const {
    return !rest_.empty() && (rest_.front() == '.' || rest_.front() == 'e' || rest_.front() == 'E' || digit(0));
  }

  bool number() { return plain_json_scan::takeNumber(rest_); }

  std::string& freshScratch() {
    if (scratchUsed_ == scratch_.size()) scratch_.emplace_back();
    std::string& s = scratch_[scratchUsed_++];
    s.clear();
    return s;
  }

  std::string_view rest_;
  std::size_t size_;
  std::deque<std::string>& scratch_;
  std::size_t& scratchUsed_;
  bool wellFormed_;
  std::string skipped_;  // the decoded text of escaped strings stepped over
  SkippedTexts& skippedTexts_;
};

// A member name met a second time in one object: the full parse keeps the last, which is left to it.
class Seen {
 public:
  bool any() const { return seen_ != 0; }
  bool first(unsigned bit) {
    if (seen_ & bit) return false;
    seen_ |= bit;
    return true;
  }

 private:
  unsigned seen_ = 0;
};

// `span`: where the arguments' text lies, when they are a string.
bool readFunction(Scan& scan, ToolFragment& fragment, Span& span) {
  if (scan.literal("null")) return true;
  fragment.hasFunction = true;
  Seen seen;
  return scan.object([&](std::string_view key) {
    if (key == "name") return seen.first(1) && scan.text(fragment.name);
    if (key == "arguments") return seen.first(2) && scan.text(fragment.arguments, &span);
    return scan.skip();
  });
}

bool readToolCall(Scan& scan, ToolFragment& fragment, Span& span) {
  Seen seen;
  return scan.object([&](std::string_view key) {
    if (key == "index") return seen.first(1) && scan.count(fragment.index);
    if (key == "id") return seen.first(2) && scan.text(fragment.id);
    if (key == "function") return seen.first(4) && readFunction(scan, fragment, span);
    return scan.skip();
  });
}

// `span`: where the text of the last delta added lies, or of the last tool call's arguments.
bool readDelta(Scan& scan, Chunk& chunk, Span& span) {
  if (scan.literal("null")) return true;
  std::optional<std::string_view> content, reasoning;
  Span contentSpan, reasoningSpan;
  Seen seen;
  const bool read = scan.object([&](std::string_view key) {
    if (key == "content") return seen.first(1) && scan.text(content, &contentSpan);
    if (key == "reasoning_content") return seen.first(2) && scan.text(reasoning, &reasoningSpan);
    if (key == "tool_calls") {
      if (!seen.first(4)) return false;
      if (scan.literal("null")) return true;
      return scan.array([&] { return readToolCall(scan, chunk.fragments.emplace_back(), span); });
    }
    return scan.skip();
  });
  if (!read) return false;
  if (reasoning && !reasoning->empty()) {
    chunk.deltas.push_back({true, *reasoning});
    span = reasoningSpan;
  }
  if (content && !content->empty()) {
    chunk.deltas.push_back({false, *content});
    span = contentSpan;
  }
  return true;
}

bool readChoice(Scan& scan, Chunk& chunk, Span& span) {
  Seen seen;
  return scan.object([&](std::string_view key) {
    if (key == "delta") return seen.first(1) && readDelta(scan, chunk, span);
    if (key == "finish_reason") return seen.first(2) && scan.text(chunk.finishReason);
    return scan.skip();
  });
}

}  // namespace

const Chunk* Reader::readAlike(std::string_view payload, bool wellFormed) {
  for (const Alike& alike : alike_) {
    if (alike.fixed.empty() || payload.size() < alike.fixed.size()) continue;
    if (const auto text = readAlike(payload, alike, wellFormed)) {
      if (alike.kind == Alike::Kind::arguments) {
        ToolFragment& fragment = chunk_.fragments.emplace_back();
        fragment.index = alike.index;
        if (alike.id) fragment.id = *alike.id;
        fragment.hasFunction = true;
        if (alike.name) fragment.name = *alike.name;
        fragment.arguments = *text;
      } else if (!text->empty()) {
        chunk_.deltas.push_back({alike.kind == Alike::Kind::thinking, *text});
      }
      return &chunk_;
    }
  }
  return nullptr;
}

std::optional<std::string_view> Reader::readAlike(std::string_view payload, const Alike& alike, bool wellFormed) {
  std::size_t at = 0;  // in the payload
  std::size_t from = 0;  // in `fixed`
  std::string_view found;
  for (std::size_t i = 0; i < alike.holes.size(); ++i) {
    // The bytes up to the hole, then its text through the closing quote, which begins the bytes that follow.
    const std::size_t length = alike.holes[i] - from;
    if (payload.compare(at, length, alike.fixed, from, length) != 0) return std::nullopt;
    std::string_view rest = payload.substr(at + length);
    const auto text = plain_json_scan::takeString(rest, i == alike.text ? textScratch_ : skippedScratch_, wellFormed);
    if (!text) return std::nullopt;
    if (i == alike.text) found = *text;
    at = payload.size() - rest.size() - 1;
    from = alike.holes[i];
  }
  if (payload.substr(at) != std::string_view(alike.fixed).substr(from)) return std::nullopt;
  return found;
}

void Reader::noteAlike(std::string_view payload, Span text, const SkippedTexts& skipped, std::size_t unreadEnd) {
  Alike::Kind kind = Alike::Kind::arguments;
  if (!chunk_.deltas.empty()) kind = chunk_.deltas.front().thinking ? Alike::Kind::thinking : Alike::Kind::answer;
  // The texts stepped over among the members read here are holes too (a service may add one of its own to each
  // chunk); those of the leading members, which a service repeats, are kept as they are.
  Span holes[SkippedTexts::kKept + 1];
  std::size_t count = 0;
  bool placed = false;
  for (std::size_t i = 0; i < std::min(skipped.count, SkippedTexts::kKept); ++i) {
    const Span span = skipped.spans[i];
    if (span.start < unreadEnd) continue;
    if (!placed && text.start < span.start) {
      holes[count++] = text;
      placed = true;
    }
    holes[count++] = span;
  }
  if (!placed) holes[count++] = text;
  std::size_t fixed = payload.size();
  for (std::size_t i = 0; i < count; ++i) fixed -= holes[i].end - holes[i].start;
  if (fixed > kMaxAlikeBytes) return;
  Alike& alike = alike_[static_cast<std::size_t>(kind)];
  alike.fixed.clear();
  alike.holes.clear();
  alike.kind = kind;
  if (kind == Alike::Kind::arguments) {
    const ToolFragment& fragment = chunk_.fragments.front();
    alike.index = fragment.index;
    alike.id = fragment.id ? std::optional<std::string>(*fragment.id) : std::nullopt;
    alike.name = fragment.name ? std::optional<std::string>(*fragment.name) : std::nullopt;
  }
  std::size_t from = 0;
  for (std::size_t i = 0; i < count; ++i) {
    alike.fixed.append(payload.substr(from, holes[i].start - from));
    if (holes[i].start == text.start) alike.text = i;
    alike.holes.push_back(alike.fixed.size());
    from = holes[i].end;
  }
  alike.fixed.append(payload.substr(from));
}

const Chunk* Reader::read(std::string_view payload, bool wellFormed) {
  chunk_.deltas.clear();
  chunk_.fragments.clear();
  chunk_.finishReason.reset();
  scratchUsed_ = 0;
  if (const Chunk* alike = readAlike(payload, wellFormed)) return alike;
  SkippedTexts skipped;
  Scan scan(payload, scratch_, scratchUsed_, skipped, wellFormed);
  Span span;
  Seen seen;
  // Just past the comma after the members before the first one read here, which are only stepped over.
  std::size_t unreadEnd = 0;
  const auto member = [&](std::string_view key) {
    if (key == "choices") {
      if (!seen.first(1)) return false;
      if (scan.literal("null")) return true;
      return scan.array([&] { return readChoice(scan, chunk_, span); });
    }
    // Usage and errors come once an answer; the full parse reads them.
    if (key == "usage") return seen.first(2) && scan.literal("null");
    if (key == "error") return seen.first(4) && scan.literal("null");
    if (!scan.skip()) return false;
    if (!seen.any()) unreadEnd = scan.next(',') ? scan.offset() + 1 : 0;
    return true;
  };
  bool read = false;
  const bool reused = !unreadStart_.empty() && payload.starts_with(unreadStart_);
  if (reused) {
    // The same members as the chunk before begin this one; they were checked then.
    scan.skipTo(unreadStart_.size());
    unreadEnd = unreadStart_.size();
    read = scan.membersThenEnd(member);
  } else {
    read = scan.object(member);
  }
  if (!read || !scan.atEnd()) {
    unreadStart_.clear();
    return nullptr;
  }
  if (unreadEnd > 0) {
    if (!reused || unreadEnd != unreadStart_.size()) unreadStart_.assign(payload.substr(0, unreadEnd));
  } else {
    unreadStart_.clear();
  }
  // A chunk of one delta, or of one tool call's fragment of arguments (a long call comes in many of them).
  const bool oneDelta = chunk_.deltas.size() == 1 && chunk_.fragments.empty();
  const bool oneFragment = chunk_.deltas.empty() && chunk_.fragments.size() == 1 &&
                           chunk_.fragments.front().hasFunction && chunk_.fragments.front().arguments;
  if ((oneDelta || oneFragment) && !chunk_.finishReason && skipped.count <= SkippedTexts::kKept) {
    noteAlike(payload, span, skipped, unreadEnd);
  }
  return &chunk_;
}

}  // namespace quv::openai_chunk_line
