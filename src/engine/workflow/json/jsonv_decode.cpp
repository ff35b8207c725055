#include "engine/workflow/json/jsonv_decode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include <simdjson.h>

#include "engine/base/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quv::workflow {
namespace {

struct FaultText {
  JSONDecodeFault fault;
  const char* text;
  bool withOffset;
};

// Every message of the parser, in the order of JSONDecodeFault.
constexpr FaultText kFaultTexts[] = {
    {JSONDecodeFault::invalidUTF8, "invalid UTF-8", false},
    {JSONDecodeFault::unexpectedEnd, "unexpected end of JSON input", false},
    {JSONDecodeFault::extraData, "extra data after the JSON value", false},
    {JSONDecodeFault::exceededMaxDepth, "exceeded max depth", true},
    {JSONDecodeFault::invalidLiteral, "invalid literal", true},
    {JSONDecodeFault::invalidCharacterInValue, "invalid character in value", true},
    {JSONDecodeFault::invalidNumber, "invalid number", true},
    {JSONDecodeFault::expectedCommaOrBracket, "expected ',' or ']'", true},
    {JSONDecodeFault::keyNotString, "object key is not a string", true},
    {JSONDecodeFault::expectedColon, "expected ':'", true},
    {JSONDecodeFault::expectedCommaOrBrace, "expected ',' or '}'", true},
    {JSONDecodeFault::controlCharacterInString, "invalid control character in string", true},
    {JSONDecodeFault::invalidEscapeCharacter, "invalid character in string escape code", true},
    {JSONDecodeFault::invalidEscape, "invalid escape", true},
};

JSONDecodeFailure failure(JSONDecodeFault fault, std::size_t offset) {
  const FaultText& entry = kFaultTexts[static_cast<std::size_t>(fault)];
  JSONDecodeFailure out{fault, std::nullopt, entry.text};
  if (entry.withOffset) {
    out.offset = offset;
    out.description += " at " + std::to_string(offset);
  }
  return out;
}

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

class Parser {
 public:
  explicit Parser(std::string_view bytes)
      : bytes_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {
    frames_.reserve(64);
    values_.reserve(256);
    keys_.reserve(64);
  }

  std::expected<JV, JSONDecodeFailure> run();

 private:
  // An open container; its members wait on the shared stacks from `start` on.
  struct Frame {
    bool object = false;
    std::size_t start = 0;
  };

  bool fail(JSONDecodeFault fault, std::size_t offset) {
    failure_ = failure(fault, offset);
    return false;
  }
  bool atEnd() const { return pos_ >= size_; }
  void skipSpace() {
    while (pos_ < size_) {
      const unsigned char c = bytes_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }
  // The text of the string at pos_: its bytes in the input when it holds no escape, else the text in
  // escaped_, which the next string reuses.
  bool string(std::string_view& out);
  // Where the plain bytes of a string from `i` on end: at a quote, a backslash, a control byte or the end
  // of the input.
  std::size_t plainRunEnd(std::size_t i) const;
  bool hex4(std::size_t at, std::uint32_t& out);
  bool word(std::string_view literal);
  bool number(std::string_view& out);
  // The key of the next member, its ':' and the space after it.
  bool key();

  const unsigned char* bytes_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::optional<JSONDecodeFailure> failure_;
  std::vector<Frame> frames_;
  std::vector<JV> values_;         // the members of every open container, innermost last
  std::vector<std::string> keys_;  // the keys of every open object's members, innermost last
  std::string escaped_;
};

std::expected<JV, JSONDecodeFailure> Parser::run() {
  // A finished value goes straight onto the stack of its container's members (or becomes the result).
  std::optional<JV> root;
  auto place = [&](auto&& payload) {
    if (frames_.empty()) root.emplace(std::forward<decltype(payload)>(payload));
    else values_.emplace_back(std::forward<decltype(payload)>(payload));
  };
  skipSpace();
  for (;;) {
    // One value, at the depth of the containers open around it.
    if (frames_.size() > JSONV::kMaxDepth) return std::unexpected(failure(JSONDecodeFault::exceededMaxDepth, pos_));
    if (atEnd()) return std::unexpected(failure(JSONDecodeFault::unexpectedEnd, pos_));
    switch (bytes_[pos_]) {
      case '"': {
        std::string_view text;
        if (!string(text)) return std::unexpected(std::move(*failure_));
        place(text);
        break;
      }
      case '[':
        ++pos_;
        skipSpace();
        if (!atEnd() && bytes_[pos_] == ']') {
          ++pos_;
          place(JArray{});
          break;
        }
        frames_.push_back({false, values_.size()});
        continue;
      case '{':
        ++pos_;
        skipSpace();
        if (!atEnd() && bytes_[pos_] == '}') {
          ++pos_;
          place(JObject{});
          break;
        }
        frames_.push_back({true, values_.size()});
        if (!key()) return std::unexpected(std::move(*failure_));
        continue;
      case 't':
        if (!word("true")) return std::unexpected(std::move(*failure_));
        place(true);
        break;
      case 'f':
        if (!word("false")) return std::unexpected(std::move(*failure_));
        place(false);
        break;
      case 'n':
        if (!word("null")) return std::unexpected(std::move(*failure_));
        place(nullptr);
        break;
      default: {
        std::string_view literal;
        if (!number(literal)) return std::unexpected(std::move(*failure_));
        place(JNumber(std::string(literal)));
      }
    }

    // The value is whole: after it comes the next member, or the end of its container, which is then a
    // whole value of the container around it, and so on out.
    for (;;) {
      skipSpace();
      if (frames_.empty()) {
        if (!atEnd()) return std::unexpected(failure(JSONDecodeFault::extraData, pos_));
        return std::move(*root);
      }
      const Frame frame = frames_.back();
      if (atEnd()) return std::unexpected(failure(JSONDecodeFault::unexpectedEnd, pos_));
      const unsigned char c = bytes_[pos_];
      if (c == ',') {
        ++pos_;
        skipSpace();
        if (frame.object && !key()) return std::unexpected(std::move(*failure_));
        break;
      }
      if (!frame.object && c == ']') {
        ++pos_;
        const auto first = values_.begin() + static_cast<std::ptrdiff_t>(frame.start);
        JArray array(std::make_move_iterator(first), std::make_move_iterator(values_.end()));
        values_.erase(first, values_.end());
        frames_.pop_back();
        place(std::move(array));
      } else if (frame.object && c == '}') {
        ++pos_;
        const std::size_t count = values_.size() - frame.start;
        const std::size_t firstKey = keys_.size() - count;
        std::vector<JMember> members;
        members.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
          members.emplace_back(std::move(keys_[firstKey + i]), std::move(values_[frame.start + i]));
        }
        JObject object = JObject::fromMembers(std::move(members));
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(frame.start), values_.end());
        keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(firstKey), keys_.end());
        frames_.pop_back();
        place(std::move(object));
      } else {
        return std::unexpected(failure(
            frame.object ? JSONDecodeFault::expectedCommaOrBrace : JSONDecodeFault::expectedCommaOrBracket, pos_));
      }
    }
  }
}

bool Parser::key() {
  if (atEnd() || bytes_[pos_] != '"') return fail(JSONDecodeFault::keyNotString, pos_);
  std::string_view text;
  if (!string(text)) return false;
  keys_.emplace_back(text);
  skipSpace();
  if (atEnd() || bytes_[pos_] != ':') return fail(JSONDecodeFault::expectedColon, pos_);
  ++pos_;
  skipSpace();
  return true;
}

bool Parser::word(std::string_view literal) {
  if (size_ - pos_ < literal.size() || std::memcmp(bytes_ + pos_, literal.data(), literal.size()) != 0) {
    return fail(JSONDecodeFault::invalidLiteral, pos_);
  }
  pos_ += literal.size();
  return true;
}

bool Parser::number(std::string_view& out) {
  auto digit = [this] { return !atEnd() && bytes_[pos_] >= '0' && bytes_[pos_] <= '9'; };
  auto digits = [&] {
    while (digit()) ++pos_;
  };
  const std::size_t start = pos_;
  if (bytes_[pos_] == '-') ++pos_;
  if (atEnd()) return fail(JSONDecodeFault::invalidNumber, pos_);
  if (bytes_[pos_] == '0') {
    ++pos_;
  } else if (digit()) {
    digits();
  } else {
    return fail(JSONDecodeFault::invalidCharacterInValue, pos_);
  }
  if (!atEnd() && bytes_[pos_] == '.') {
    ++pos_;
    if (!digit()) return fail(JSONDecodeFault::invalidNumber, pos_);
    digits();
  }
  if (!atEnd() && (bytes_[pos_] == 'e' || bytes_[pos_] == 'E')) {
    ++pos_;
    if (!atEnd() && (bytes_[pos_] == '+' || bytes_[pos_] == '-')) ++pos_;
    if (!digit()) return fail(JSONDecodeFault::invalidNumber, pos_);
    digits();
  }
  out = std::string_view(reinterpret_cast<const char*>(bytes_) + start, pos_ - start);
  return true;
}

std::size_t Parser::plainRunEnd(std::size_t i) const {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  auto stopsIn = [&](std::size_t at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes_ + at));
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(block, lastControl), lastControl);
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)), control)));
  };
  while (i + 16 <= size_) {
    if (const unsigned stops = stopsIn(i)) return i + static_cast<std::size_t>(__builtin_ctz(stops));
    i += 16;
  }
#endif
  for (; i < size_; ++i) {
    const unsigned char c = bytes_[i];
    if (c == '"' || c == '\\' || c < 0x20) break;
  }
  return i;
}

bool Parser::hex4(std::size_t at, std::uint32_t& out) {
  if (size_ - at < 4) return fail(JSONDecodeFault::invalidEscape, at);
  out = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int v = hexValue(bytes_[i]);
    if (v < 0) return fail(JSONDecodeFault::invalidEscape, i);
    out = out * 16 + static_cast<std::uint32_t>(v);
  }
  return true;
}

bool Parser::string(std::string_view& text) {
  const char* chars = reinterpret_cast<const char*>(bytes_);
  std::size_t i = pos_ + 1;
  std::size_t runStart = i;
  std::string& out = escaped_;
  bool escapes = false;
  for (;;) {
    i = plainRunEnd(i);
    if (i >= size_) return fail(JSONDecodeFault::unexpectedEnd, i);
    const unsigned char c = bytes_[i];
    if (c == '"') {
      pos_ = i + 1;
      if (!escapes) {
        text = std::string_view(chars + runStart, i - runStart);
        return true;
      }
      out.append(chars + runStart, i - runStart);
      text = out;
      return true;
    }
    if (c < 0x20) return fail(JSONDecodeFault::controlCharacterInString, i);
    if (!escapes) {
      escapes = true;
      out.clear();
    }
    out.append(chars + runStart, i - runStart);
    // A backslash and what it stands for.
    if (i + 1 >= size_) return fail(JSONDecodeFault::unexpectedEnd, i + 1);
    switch (bytes_[i + 1]) {
      case '"': out.push_back('"'); break;
      case '/': out.push_back('/'); break;
      case '\\': out.push_back('\\'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        std::uint32_t unit = 0;
        if (!hex4(i + 2, unit)) return false;
        i += 6;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          out += kReplacement;
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
          if (size_ - i >= 6 && bytes_[i] == '\\' && bytes_[i + 1] == 'u') {
            std::uint32_t low = 0;
            if (!hex4(i + 2, low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              text::appendScalar(out, 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00));
              i += 6;
            } else {
              out += kReplacement;  // the second escape is read again on its own
            }
          } else {
            out += kReplacement;
          }
        } else {
          text::appendScalar(out, unit);
        }
        runStart = i;
        continue;
      }
      default:
        return fail(JSONDecodeFault::invalidEscapeCharacter, i + 2);
    }
    i += 2;
    runStart = i;
  }
}

}  // namespace

std::expected<JV, JSONDecodeFailure> JSONV::decode(std::string_view bytes) {
  // The whole input must be well-formed UTF-8 without zero bytes, and that verdict comes before any other.
  // The bytes are checked as UTF-8 first, in one vectorised pass. A zero byte stops every parse (in a
  // string it is a control byte, outside one no part of a JSON value), so only a failed parse needs to
  // look for one to learn which message is due.
  if (!simdjson::validate_utf8(bytes.data(), bytes.size())) return std::unexpected(failure(JSONDecodeFault::invalidUTF8, 0));
  auto value = Parser(bytes).run();
  if (!value && !bytes.empty() && std::memchr(bytes.data(), 0, bytes.size()) != nullptr) {
    return std::unexpected(failure(JSONDecodeFault::invalidUTF8, 0));
  }
  return value;
}

}  // namespace quv::workflow
