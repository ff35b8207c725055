// Foundation invariants on arbitrary bytes: stored blocks built from the bytes read back to the same value
// and text; the quoted-part stripper and the error-code readers never crash and stay within bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/base/text.h"
#include "engine/foundation/message.h"
#include "engine/foundation/pseudo_tool_call.h"
#include "engine/foundation/tool_error_code.h"

namespace {

// Aborts rather than throwing or returning false, so the fuzzer sees a broken rule as a crash and
// keeps the input; the text on stderr says which rule it was. Unlike assert, it still works in a
// build with NDEBUG.
void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "foundation fuzz: %s\n", what);
    std::abort();
  }
}

// Indexed by a byte modulo the table's size, so adding or reordering entries changes what an
// already saved input means.
constexpr std::string_view kTypes[] = {"text",  "thinking", "redacted_thinking", "tool_use", "tool_result",
                                       "image", "video"};
// "type" is left out on purpose: members written later cannot replace the type chosen from the
// first byte.
constexpr std::string_view kKeys[] = {"text",       "signature",   "data",    "id",       "name", "input",
                                      "media_type", "tool_use_id", "content", "is_error", "extra"};

// A block-like object whose type and members come from the bytes; member values are strings, booleans,
// numbers, null or small objects.
quv::JSONValue blockObject(std::string_view bytes) {
  quv::JSONObject o;
  // Empty input gives an object without a "type", the one way the decoder gets to see that case.
  if (bytes.empty()) return o;
  o["type"] = quv::JSONValue(kTypes[static_cast<unsigned char>(bytes[0]) % std::size(kTypes)]);
  std::size_t i = 1;
  // Each member needs a key byte and a shape byte; a single byte left at the end is ignored.
  while (i + 2 <= bytes.size()) {
    auto key = kKeys[static_cast<unsigned char>(bytes[i]) % std::size(kKeys)];
    unsigned char shape = static_cast<unsigned char>(bytes[i + 1]);
    // The upper five bits ask for 0 to 31 value bytes, cut to what is left; the loop condition
    // keeps the subtraction from wrapping. The same byte modulo 6 picks the kind: 44 asks for 5
    // bytes and, as 44 % 6 is 2, stores the number 5.
    std::size_t length = std::min<std::size_t>(shape >> 3, bytes.size() - i - 2);
    std::string value = quv::text::repairUTF8(bytes.substr(i + 2, length));
    switch (shape % 6) {
      case 0: o[std::string(key)] = quv::JSONValue(nullptr); break;
      case 1: o[std::string(key)] = quv::JSONValue(shape % 2 == 0); break;
      case 2: o[std::string(key)] = quv::JSONValue(static_cast<double>(length)); break;
      case 3: o[std::string(key)] = quv::JSONObject{{value, quv::JSONValue(value)}}; break;
      default: o[std::string(key)] = quv::JSONValue(value); break;
    }
    // Moves on by the cut length, so the index never passes the end of the input.
    i += 2 + length;
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  auto block = quv::blockFromJSON(blockObject(bytes));
  if (block) {
    std::string written = quv::toJSON(*block).jsonString();
    auto parsed = quv::JSONValue::parse(written);
    // Has to come before the dereference below, since check does not return when parsing failed.
    check(parsed.has_value(), "a written block parses");
    auto back = quv::blockFromJSON(*parsed);
    check(back.has_value(), "a written block reads back");
    check(*back == *block, "a block reads back to the same value");
    // Comparing the text as well covers whatever the equality of blocks might not look at.
    check(quv::toJSON(*back).jsonString() == written, "a block reads back to the same text");
  } else {
    check(!block.error().describe().empty(), "every decoding error has a text");
  }

  std::string stripped = quv::pseudo_tool_call::withoutQuotedParts(bytes);
  check(stripped.size() <= bytes.size(), "stripping never grows the text");
  check(stripped.find('\r') == std::string::npos, "stripping removes carriage returns");
  (void)quv::looksLikePseudoToolCall(bytes);
  (void)quv::pseudo_tool_call::errorCodes(bytes);

  // The reader gets repaired text, while the calls above take the raw bytes.
  std::string code = quv::tool_error_code::of(quv::text::repairUTF8(bytes));
  check(!code.empty() && code.size() <= 64, "an error code is a short word");
  return 0;
}
