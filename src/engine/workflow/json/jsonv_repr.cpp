/*
 * Builds Python's text forms by appending to one output string. For repr, walk drives a Writer
 * whose callbacks add brackets, commas and keys, while leaves go through appendScalarRepr. String
 * values and keys share appendStrRepr with strRepr, so both get the same quoting and escapes.
 * Integers are written from their literal, whereas other numbers become a double first and are
 * laid out by floatRepr. The white space functions work on whole scalars, not bytes.
 */
#include "engine/workflow/json/jsonv_repr.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <unicode/uchar.h>

#include "engine/base/text.h"
#include "engine/workflow/json/jv_walk.h"

namespace quv::workflow::JSONV {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, char32_t value, int digits) {
  // Starts at the highest hex digit and keeps leading zeros: 0x7 with two digits gives "07". Bits
  // above the requested digits are dropped, so the caller picks a width that holds the scalar.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

// Python leaves these unprintable: Cc, Cf, Cs, Co, Cn, Zs, Zl and Zp (the space excepted by the caller).
bool unprintable(char32_t scalar) {
  switch (u_charType(static_cast<UChar32>(scalar))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return false;
  }
}

void appendStrRepr(std::string& out, std::string_view text) {
  const bool hasSingle = text.find('\'') != std::string_view::npos;
  // The text it's goes between double quotes; a text holding both kinds of quote stays between
  // single ones, and its single quotes are escaped below.
  const char quote = hasSingle && text.find('"') == std::string_view::npos ? '"' : '\'';
  out.push_back(quote);
  std::size_t at = 0;
  while (at < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    // Printable ASCII needs no decoding or category lookup. 0x7F is left out because it is a
    // control character and must come out as \x7f.
    if (byte >= 0x20 && byte < 0x7F) {
      if (byte == static_cast<unsigned char>(quote) || byte == '\\') out.push_back('\\');
      out.push_back(static_cast<char>(byte));
      ++at;
      continue;
    }
    const auto [scalar, length] = text::scalarAt(text, at);
    if (scalar == '\t') {
      out += "\\t";
    } else if (scalar == '\n') {
      out += "\\n";
    } else if (scalar == '\r') {
      out += "\\r";
    } else if (!unprintable(scalar)) {
      out.append(text.substr(at, length));
    } else if (scalar <= 0xFF) {
      out += "\\x";
      appendHex(out, scalar, 2);
    } else if (scalar <= 0xFFFF) {
      out += "\\u";
      appendHex(out, scalar, 4);
    } else {
      out += "\\U";
      appendHex(out, scalar, 8);
    }
    at += length;
  }
  out.push_back(quote);
}

void appendScalarRepr(std::string& out, const JV& v) {
  switch (v.kind()) {
    case JV::Kind::boolean: out += *v.boolean() ? "True" : "False"; break;
    case JV::Kind::null: out += "None"; break;
    case JV::Kind::number: {
      const JNumber& n = *v.number();
      out += n.isInt() ? BigUInt::canonicalInteger(n.literal) : floatRepr(n.floatValue());
      break;
    }
    case JV::Kind::string: appendStrRepr(out, *v.string()); break;
    // A container is written as empty whatever it holds, so one with members must be written
    // through the Writer's open and close instead.
    case JV::Kind::array: out += "[]"; break;
    case JV::Kind::object: out += "{}"; break;
  }
}

}  // namespace

std::string repr(const JV& v) {
  struct Writer {
    std::string out;
    void leaf(const JV& value) { appendScalarRepr(out, value); }
    void open(bool array) { out.push_back(array ? '[' : '{'); }
    void close(bool array) { out.push_back(array ? ']' : '}'); }
    void comma() { out += ", "; }
    void key(const std::string& key) {
      appendStrRepr(out, key);
      out += ": ";
    }
  } writer;
  walk(v, writer);
  // A member of a local is not moved implicitly on return, so without the move the whole text
  // would be copied.
  return std::move(writer.out);
}

std::string str(const JV& v) {
  if (const std::string* s = v.string()) return *s;
  return repr(v);
}

std::string floatRepr(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
  // The shortest round-trip digits in scientific form: d[.ddd]e±XX.
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t e = scientific.find('e');
  // The digits without their point, so that they can be laid out anew: 123.45 arrives as
  // 1.2345e+02 and becomes 12345 with exponent 2.
  std::string digits;
  for (const char c : scientific.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
  const auto n = static_cast<int>(digits.size());
  std::string out = x < 0 ? "-" : "";
  if (exponent >= 16 || exponent <= -5) {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) out.push_back('0');
    out += std::to_string(magnitude);
  } else if (exponent < 0) {
    // 0.00012 has digits 12 and exponent -4, so three zeros go between the point and the digits.
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else if (exponent + 1 < n) {
    // The point falls inside the digits: 12345 with exponent 2 splits after three of them into
    // 123.45.
    out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(exponent + 1));
  } else {
    out += digits;
    // The digits end at or before the units place. 1500 has digits 15 and exponent 3, so two zeros
    // fill it up, and ".0" marks it as a float.
    out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
    out += ".0";
  }
  return out;
}

std::string strRepr(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  appendStrRepr(out, text);
  return out;
}

bool isSpace(char32_t scalar) { return text::isWhiteSpace(scalar) || (scalar >= 0x1C && scalar <= 0x1F); }

std::string strip(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [scalar, length] = text::scalarAt(text, begin);
    if (!isSpace(scalar)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over UTF-8 continuation bytes to where the last scalar starts; U+3000 takes three
    // bytes, so two steps.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto [scalar, length] = text::scalarAt(text, start);
    // The scalar must end exactly at the current end, or the bytes there are not one whole scalar
    // and nothing more is cut.
    if (start + length != end || !isSpace(scalar)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace quv::workflow::JSONV
