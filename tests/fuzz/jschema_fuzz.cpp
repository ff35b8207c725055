// The JSON Schema subset on schemas and instances the bytes choose: compiling never crashes, a refusal is
// one of the two error texts, and validation is total, sorted by path and agrees with isValid.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace {

using namespace quv::workflow;

// Aborting turns a broken property into a crash the fuzzer keeps with its input. Lengths go
// through %.*s because a string_view need not end in NUL.
void check(bool condition, const char* what, std::string_view schema, std::string_view instance) {
  if (!condition) {
    std::fprintf(stderr, "jschema fuzz: %s\nschema: %.*s\ninstance: %.*s\n", what, static_cast<int>(schema.size()),
                 schema.data(), static_cast<int>(instance.size()), instance.data());
    std::abort();
  }
}

// Schema and instance text from pieces that form keywords, values and nesting.
std::string document(const uint8_t* data, size_t size, size_t from, size_t step) {
  // The quotes belong to the pieces, so a keyword arrives as a complete JSON string. Nothing
  // forces the pieces to fit together, and many documents will not parse.
  static constexpr const char* kPieces[] = {
      "{",        "}",          "[",           "]",         ",",          ":",           "\"type\"",   "\"enum\"",
      "\"const\"", "\"required\"", "\"properties\"", "\"additionalProperties\"", "\"items\"", "\"minItems\"",
      "\"maxLength\"", "\"uniqueItems\"", "\"pattern\"", "\"minimum\"", "\"allOf\"", "\"anyOf\"", "\"oneOf\"",
      "\"not\"",  "\"if\"",     "\"then\"",    "\"else\"",  "\"string\"", "\"integer\"", "\"a\"",      "\"a.b$\"",
      "\"[]x]\"", "\"\\\\d+\"", "0",           "1",         "1.0",        "-1",          "2147483648", "true",
      "false",    "null",       "\"\"",        "\"é🎉\"",   "1e400",      "\"format\"",  "\"$ref\"",
  };
  std::string out;
  // Bytes 0, 6, 5, 25, 1 give {"type":"string"}. The modulo maps every byte value to some piece.
  for (size_t i = from; i < size; i += step) out += kPieces[data[i] % std::size(kPieces)];
  return out;
}

void exercise(const std::string& schemaText, const std::string& instanceText) {
  auto schemaValue = JSONV::decode(schemaText);
  auto instance = JSONV::decode(instanceText);
  // Text that is not JSON ends the run here, as the properties below concern decoded values only.
  if (!schemaValue || !instance) return;
  auto schema = JSchema::make(*schemaValue);
  if (!schema) {
    const std::string text = schema.error().description();
    check(text.starts_with("invalid schema at #") || text.starts_with("unsupported schema keyword \""),
          "a refusal of another form", schemaText, instanceText);
    return;
  }
  // Patterns come from the input too, so matching gets a time limit. Both validate and isValid
  // receive the same limits, which keeps their answers comparable.
  quv::RegexLimits limits;
  limits.timeLimit = std::chrono::milliseconds(50);
  const auto findings = schema->validate(*instance, limits);
  // Only a path that sorts before its predecessor fails; several findings may share one path.
  // Starting at 1 lets zero or one finding pass.
  for (size_t i = 1; i < findings.size(); ++i) {
    check(!JSchema::lessPath(findings[i].path, findings[i - 1].path), "findings out of order", schemaText, instanceText);
  }
  for (const auto& finding : findings) check(!finding.message.empty(), "a finding without a message", schemaText, instanceText);
  check(schema->isValid(*instance, limits) == findings.empty(), "isValid disagrees", schemaText, instanceText);
}

}  // namespace

// Even bytes build the schema and odd bytes the instance, so the two vary independently. The
// second round takes the raw bytes as schema, reaching text the pieces cannot spell.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  exercise(document(data, size, 0, 2), document(data, size, 1, 2));
  const std::string raw(reinterpret_cast<const char*>(data), size);
  exercise(raw, document(data, size, 0, 1));
  return 0;
}
