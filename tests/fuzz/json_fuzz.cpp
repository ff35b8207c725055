// JSONValue on arbitrary input: parsing never crashes, and whatever parses writes canonical text that
// reads back as an equal value with the same text, and the text found for an object's member is that member. The bytes also choose a well-formed document, so that
// big integers, escapes, repeated keys and nesting are parsed often.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/json/json_dom.h"
#include "engine/json/json_text.h"
#include "engine/json/json_value.h"

namespace {

void check(bool condition, const char* what, std::string_view input) {
  if (!condition) {
    std::fprintf(stderr, "json fuzz: %s\ninput: %.*s\n", what, static_cast<int>(input.size()), input.data());
    std::abort();
  }
}

void roundTrip(std::string_view text, bool wellFormed) {
  auto value = quv::JSONValue::parse(text);
  check(value.has_value() || !wellFormed, "a well-formed document is refused", text);
  if (!value) {
    check(!value.error().describe().empty(), "an error without a text", text);
    return;
  }
  const std::string canonical = value->jsonString();
  auto again = quv::JSONValue::parse(canonical);
  check(again.has_value(), "canonical text does not parse", canonical);
  check(*again == *value, "canonical text reads back as another value", canonical);
  check(again->jsonString() == canonical, "canonical text is not stable", canonical);

  // The parser's document writes the same canonical text, straight or through a value.
  static quv::json::DOMParser parser;
  auto document = parser.parse(text);
  check(document.has_value(), "the document parser refuses what the value parser takes", text);
  std::string written;
  check(document->appendJSON(written) && written == canonical, "the document writes other canonical text", text);

  // A member found as text is the member the value holds (the last of its name).
  if (const quv::JSONObject* members = value->asObject()) {
    for (const auto& [key, member] : *members) {
      const auto found = quv::json::memberText(text, key);
      if (!found) continue;
      auto read = quv::JSONValue::parse(*found);
      check(read.has_value() && *read == member, "a member's text is not the member", text);
    }
  }
}

// A valid document chosen by the bytes: each byte picks the next value, containers take their length
// from the byte after. Scalars are the ones that are easy to get wrong.
class Generator {
 public:
  Generator(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  std::string document() {
    std::string out;
    value(out, 0);
    return out;
  }

 private:
  static constexpr const char* kScalars[] = {
      "123456789012345678901234567890", "-0", "1e5", "0.5", "\"\\u00e9\\ud83c\\udf89\"", "true", "null",
      "\"x\\\"/y\"", "-18446744073709551616", "9007199254740993", "\"\\n\\t\\u0000\"", "-1.5E-300",
      "\"12345678901234567890123\"", "\"caf\xc3\xa9\"", "\"cafe\xcc\x81\"", "false", "99999999999999999999",
      "1E+2", "\"\"", "-9223372036854775809",
  };

  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

  void value(std::string& out, int depth) {
    const uint8_t pick = next();
    if (depth < 40 && pick % 4 == 0) {
      out += '[';
      for (int i = 0, n = next() % 5; i < n; ++i) {
        if (i > 0) out += ',';
        value(out, depth + 1);
      }
      out += ']';
    } else if (depth < 40 && pick % 4 == 1) {
      out += '{';
      for (int i = 0, n = next() % 5; i < n; ++i) {
        if (i > 0) out += ',';
        out += (next() % 2 ? "\"k\"" : "\"caf\xc3\xa9\"");
        out += ':';
        value(out, depth + 1);
      }
      out += '}';
    } else {
      out += kScalars[pick % std::size(kScalars)];
    }
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  roundTrip(std::string_view(reinterpret_cast<const char*>(data), size), false);
  roundTrip(Generator(data, size).document(), true);
  return 0;
}
