#include "engine/workflow/json/jsonv_decode.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/base/text.h"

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

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether any of the eight bytes ends a plain run of string bytes: a quote, a backslash or a control byte.
bool endsPlainRun(std::uint64_t word) {
  auto zeroByte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  const std::uint64_t below20 = (word - kOnes * 0x20) & ~word & kHighs;
  return (zeroByte(word ^ (kOnes * '"')) | zeroByte(word ^ (kOnes * '\\')) | below20) != 0;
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
      : bytes_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {}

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
  bool string(std::string& out);
  bool hex4(std::size_t at, std::uint32_t& out);
  bool word(std::string_view literal);
  bool number(std::string& out);
  // The key of the next member, its ':' and the space after it.
  bool key();

  const unsigned char* bytes_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::optional<JSONDecodeFailure> failure_;
  std::vector<Frame> frames_;
  std::vector<JV> values_;         // the members of every open container, innermost last
  std::vector<std::string> keys_;  // the keys of every open object's members, innermost last
};

std::expected<JV, JSONDecodeFailure> Parser::run() {
  JV value;
  skipSpace();
  for (;;) {
    // One value, at the depth of the containers open around it.
    if (frames_.size() > JSONV::kMaxDepth) fail(JSONDecodeFault::exceededMaxDepth, pos_);
    else if (atEnd()) failure_ = failure(JSONDecodeFault::unexpectedEnd, pos_);
    if (failure_) return std::unexpected(std::move(*failure_));
    bool opened = false;
    switch (bytes_[pos_]) {
      case '"': {
        std::string text;
        if (!string(text)) return std::unexpected(std::move(*failure_));
        value = JV(std::move(text));
        break;
      }
      case '[':
        ++pos_;
        skipSpace();
        if (!atEnd() && bytes_[pos_] == ']') {
          ++pos_;
          value = JV(JArray{});
          break;
        }
        frames_.push_back({false, values_.size()});
        opened = true;
        break;
      case '{':
        ++pos_;
        skipSpace();
        if (!atEnd() && bytes_[pos_] == '}') {
          ++pos_;
          value = JV(JObject{});
          break;
        }
        frames_.push_back({true, values_.size()});
        if (!key()) return std::unexpected(std::move(*failure_));
        opened = true;
        break;
      case 't':
        if (!word("true")) return std::unexpected(std::move(*failure_));
        value = JV(true);
        break;
      case 'f':
        if (!word("false")) return std::unexpected(std::move(*failure_));
        value = JV(false);
        break;
      case 'n':
        if (!word("null")) return std::unexpected(std::move(*failure_));
        value = JV(nullptr);
        break;
      default: {
        std::string literal;
        if (!number(literal)) return std::unexpected(std::move(*failure_));
        value = JV(JNumber(std::move(literal)));
      }
    }
    if (opened) continue;

    // The value is whole: it joins its container, and each container it closes joins the next one out.
    bool more = false;
    while (!more) {
      skipSpace();
      if (frames_.empty()) {
        if (!atEnd()) return std::unexpected(failure(JSONDecodeFault::extraData, pos_));
        return value;
      }
      const Frame frame = frames_.back();
      values_.push_back(std::move(value));
      if (atEnd()) return std::unexpected(failure(JSONDecodeFault::unexpectedEnd, pos_));
      const unsigned char c = bytes_[pos_];
      if (c == ',') {
        ++pos_;
        skipSpace();
        if (frame.object && !key()) return std::unexpected(std::move(*failure_));
        more = true;
      } else if (!frame.object && c == ']') {
        ++pos_;
        const auto first = values_.begin() + static_cast<std::ptrdiff_t>(frame.start);
        value = JV(JArray(std::make_move_iterator(first), std::make_move_iterator(values_.end())));
        values_.erase(first, values_.end());
        frames_.pop_back();
      } else if (frame.object && c == '}') {
        ++pos_;
        const std::size_t count = values_.size() - frame.start;
        const std::size_t firstKey = keys_.size() - count;
        JObject object;
        object.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
          object.set(std::move(keys_[firstKey + i]), std::move(values_[frame.start + i]));
        }
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(frame.start), values_.end());
        keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(firstKey), keys_.end());
        value = JV(std::move(object));
        frames_.pop_back();
      } else {
        return std::unexpected(failure(
            frame.object ? JSONDecodeFault::expectedCommaOrBrace : JSONDecodeFault::expectedCommaOrBracket, pos_));
      }
    }
  }
}

bool Parser::key() {
  if (atEnd() || bytes_[pos_] != '"') return fail(JSONDecodeFault::keyNotString, pos_);
  std::string text;
  if (!string(text)) return false;
  keys_.push_back(std::move(text));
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

bool Parser::number(std::string& out) {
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
  out.assign(reinterpret_cast<const char*>(bytes_) + start, pos_ - start);
  return true;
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

bool Parser::string(std::string& out) {
  const char* chars = reinterpret_cast<const char*>(bytes_);
  std::size_t i = pos_ + 1;
  std::size_t runStart = i;
  for (;;) {
    while (i + 8 <= size_) {
      std::uint64_t word;
      std::memcpy(&word, bytes_ + i, 8);
      if (endsPlainRun(word)) break;
      i += 8;
    }
    while (i < size_ && bytes_[i] != '"' && bytes_[i] != '\\' && bytes_[i] >= 0x20) ++i;
    if (i >= size_) return fail(JSONDecodeFault::unexpectedEnd, i);
    const unsigned char c = bytes_[i];
    if (c == '"') {
      out.append(chars + runStart, i - runStart);
      pos_ = i + 1;
      return true;
    }
    if (c < 0x20) return fail(JSONDecodeFault::controlCharacterInString, i);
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
  if (!text::isValidUTF8(bytes) || (!bytes.empty() && std::memchr(bytes.data(), 0, bytes.size()) != nullptr)) {
    return std::unexpected(failure(JSONDecodeFault::invalidUTF8, 0));
  }
  return Parser(bytes).run();
}

}  // namespace quv::workflow
