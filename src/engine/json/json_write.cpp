// The canonical JSON writer: compact, keys in byte order, slashes and non-ASCII text left as they are; and
// its pretty form for files people read, the same text laid out on lines.
//
// Numbers follow ECMAScript's Number-to-text rule (what JSON.stringify writes): the shortest digits that
// read back as the same double, plain decimal notation for magnitudes from 1e-6 up to below 1e21 and
// exponent notation ("1e+21", "1.5e-7") outside it. So whole numbers below 2^53 come out without a
// fraction or exponent, and -0 is written as 0 (it equals 0).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <simdjson.h>

#include "engine/base/text.h"
#include "engine/json/json_value.h"

namespace quv {

namespace {

constexpr double kTwo53 = 9007199254740992.0;

void appendScientificAsECMAScript(std::string& out, double d) {
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  // sci is "[-]D[.DDDD]e(+|-)XX" with the shortest round-trip digits.
  bool negative = false;
  if (!sci.empty() && sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  const std::size_t ePos = sci.find('e');
  std::string digits;
  digits.reserve(20);
  for (char c : sci.substr(0, ePos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view expText = sci.substr(ePos + 1);
  if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // position of the decimal point relative to the digits
  if (negative) out.push_back('-');
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(n - 1 < 0 ? '-' : '+');
    out += std::to_string(std::abs(n - 1));
  }
}

bool needsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// True when one of the eight bytes of `w` is below 0x20, a quotation mark or a backslash.
bool wordNeedsEscape(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  auto hasZeroByte = [](std::uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
  const bool below20 = ((w - kOnes * 0x20) & ~w & kHighs) != 0;
  return below20 || hasZeroByte(w ^ (kOnes * '"')) || hasZeroByte(w ^ (kOnes * '\\'));
}

void appendEscaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Skip eight plain bytes at a time.
    while (i + 8 <= s.size()) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if (wordNeedsEscape(w)) break;
      i += 8;
    }
    if (i >= s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (!needsEscape(c)) continue;
    out.append(s.data() + runStart, i - runStart);
    runStart = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(s.data() + runStart, s.size() - runStart);
}

// `indent` < 0 writes compactly; otherwise members and elements go on lines of their own, indented by two
// spaces per level below `indent`, with `keySeparator` between a key and its value. Empty containers stay
// "[]", "{}".
bool appendValue(std::string& out, const JSONValue& v, int indent, std::string_view keySeparator = ":") {
  auto newline = [&](int level) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(level) * 2, ' ');
  };
  const bool pretty = indent >= 0;
  switch (v.kind()) {
    case JSONValue::Kind::null: out += "null"; return true;
    case JSONValue::Kind::boolean: out += *v.asBool() ? "true" : "false"; return true;
    case JSONValue::Kind::number: return appendJSONNumber(out, *v.asNumber());
    case JSONValue::Kind::string: appendJSONString(out, *v.asString()); return true;
    case JSONValue::Kind::array: {
      const JSONArray& elements = *v.asArray();
      out.push_back('[');
      bool first = true;
      for (const JSONValue& e : elements) {
        if (!first) out.push_back(',');
        first = false;
        if (pretty) newline(indent + 1);
        if (!appendValue(out, e, pretty ? indent + 1 : -1, keySeparator)) return false;
      }
      if (pretty && !elements.empty()) newline(indent);
      out.push_back(']');
      return true;
    }
    case JSONValue::Kind::object: {
      const JSONObject& members = *v.asObject();
      out.push_back('{');
      bool first = true;
      for (const auto& [k, e] : members) {
        if (!first) out.push_back(',');
        first = false;
        if (pretty) newline(indent + 1);
        appendJSONString(out, k);
        out += keySeparator;
        if (!appendValue(out, e, pretty ? indent + 1 : -1, keySeparator)) return false;
      }
      if (pretty && !members.empty()) newline(indent);
      out.push_back('}');
      return true;
    }
  }
  return false;
}

// True when every byte is below 0x80: such text is valid UTF-8 without asking the validator, whose every call costs
// more than reading a short string.
bool isASCII(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if ((w & 0x8080808080808080ull) != 0) return false;
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  }
  return true;
}

// A "/" can only stand inside a string literal of a JSON text, so every one from `start` on is escaped.
void escapeSlashesFrom(std::string& out, std::size_t start) {
  std::string escaped;
  for (char c : std::string_view(out).substr(start)) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  out.resize(start);
  out += escaped;
}

}  // namespace

bool appendJSONNumber(std::string& out, double d) {
  if (!std::isfinite(d)) return false;
  if (d == 0) {
    out.push_back('0');
    return true;
  }
  if (std::fabs(d) < kTwo53 && std::trunc(d) == d) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
    out.append(buf, res.ptr);
    return true;
  }
  appendScientificAsECMAScript(out, d);
  return true;
}

void appendJSONString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  if (isASCII(utf8) || simdjson::validate_utf8(utf8.data(), utf8.size())) {
    appendEscaped(out, utf8);
  } else {
    // A string holding stray bytes is written with U+FFFD in their place, so the text stays valid UTF-8.
    appendEscaped(out, text::repairUTF8(utf8));
  }
  out.push_back('"');
}

bool JSONValue::appendJSON(std::string& out) const {
  const std::size_t start = out.size();
  if (appendValue(out, *this, -1)) return true;
  out.resize(start);
  return false;
}

bool JSONValue::appendPrettyJSON(std::string& out, const PrettyStyle& style) const {
  const std::size_t start = out.size();
  if (!appendValue(out, *this, 0, style.keySeparator)) {
    out.resize(start);
    return false;
  }
  if (style.escapeSlashes) escapeSlashesFrom(out, start);
  return true;
}

bool JSONValue::appendJSONEscapingSlashes(std::string& out) const {
  const std::size_t start = out.size();
  if (!appendJSON(out)) return false;
  escapeSlashesFrom(out, start);
  return true;
}

std::string JSONValue::jsonString() const {
  std::string out;
  if (!appendJSON(out)) return "null";
  return out;
}

}  // namespace quv
