#include "engine/providers/openai_chunk_line.h"

#include <cstdint>
#include <cstring>

#include "engine/base/text.h"
#include "engine/json/plain_json_scan.h"

namespace quv::openai_chunk_line {

namespace {

// Containers deeper than this inside a member that is stepped over are left to the full parse.
constexpr int kMaxSkipDepth = 64;

// A reading of one payload from the front. Every step gives false when the text is not of the form read
// here, which leaves the payload to the full parse.
class Scan {
 public:
  // `wellFormed`: the text is known to be well-formed UTF-8, and its strings are not checked again.
  Scan(std::string_view text, std::deque<std::string>& scratch, std::size_t& scratchUsed, bool wellFormed)
      : rest_(text), size_(text.size()), scratch_(scratch), scratchUsed_(scratchUsed), wellFormed_(wellFormed) {}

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

  // A member that is null (left as it was) or a string (decoded into `into`).
  bool text(std::optional<std::string_view>& into) {
    if (literal("null")) return true;
    if (!take('"')) return false;
    const auto decoded = string(nullptr);
    if (!decoded) return false;
    into = *decoded;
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
      case '"':
        rest_.remove_prefix(1);
        return string(&skipped_).has_value();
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

bool readFunction(Scan& scan, ToolFragment& fragment) {
  if (scan.literal("null")) return true;
  fragment.hasFunction = true;
  Seen seen;
  return scan.object([&](std::string_view key) {
    if (key == "name") return seen.first(1) && scan.text(fragment.name);
    if (key == "arguments") return seen.first(2) && scan.text(fragment.arguments);
    return scan.skip();
  });
}

bool readToolCall(Scan& scan, ToolFragment& fragment) {
  Seen seen;
  return scan.object([&](std::string_view key) {
    if (key == "index") return seen.first(1) && scan.count(fragment.index);
    if (key == "id") return seen.first(2) && scan.text(fragment.id);
    if (key == "function") return seen.first(4) && readFunction(scan, fragment);
    return scan.skip();
  });
}

bool readDelta(Scan& scan, Chunk& chunk) {
  if (scan.literal("null")) return true;
  std::optional<std::string_view> content, reasoning;
  Seen seen;
  const bool read = scan.object([&](std::string_view key) {
    if (key == "content") return seen.first(1) && scan.text(content);
    if (key == "reasoning_content") return seen.first(2) && scan.text(reasoning);
    if (key == "tool_calls") {
      if (!seen.first(4)) return false;
      if (scan.literal("null")) return true;
      return scan.array([&] { return readToolCall(scan, chunk.fragments.emplace_back()); });
    }
    return scan.skip();
  });
  if (!read) return false;
  if (reasoning && !reasoning->empty()) chunk.deltas.push_back({true, *reasoning});
  if (content && !content->empty()) chunk.deltas.push_back({false, *content});
  return true;
}

bool readChoice(Scan& scan, Chunk& chunk) {
  Seen seen;
  return scan.object([&](std::string_view key) {
    if (key == "delta") return seen.first(1) && readDelta(scan, chunk);
    if (key == "finish_reason") return seen.first(2) && scan.text(chunk.finishReason);
    return scan.skip();
  });
}

}  // namespace

const Chunk* Reader::read(std::string_view payload, bool wellFormed) {
  chunk_.deltas.clear();
  chunk_.fragments.clear();
  chunk_.finishReason.reset();
  scratchUsed_ = 0;
  Scan scan(payload, scratch_, scratchUsed_, wellFormed);
  Seen seen;
  // Just past the comma after the members before the first one read here, which are only stepped over.
  std::size_t unreadEnd = 0;
  const auto member = [&](std::string_view key) {
    if (key == "choices") {
      if (!seen.first(1)) return false;
      if (scan.literal("null")) return true;
      return scan.array([&] { return readChoice(scan, chunk_); });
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
  return &chunk_;
}

}  // namespace quv::openai_chunk_line
