// python3-jsonschema's Draft202012Validator as the oracle: a few thousand random schemas of the subset
// (without "pattern", whose engines differ) with random instances must get the same verdict. The generator
// keeps clear of the one intended difference: inside containers, "enum" and "const" compare with Python's
// == (true equals 1) where the oracle keeps booleans apart, so container values in "enum" and "const"
// hold no 0, 1 or boolean, and instances hold booleans only at their top two levels.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;

// Reads one case per line, a schema and an instance parted by a tab, and writes 1 or 0 per line in
// the same order. The split needs exactly two fields, so neither JSON text may hold a raw tab or
// line break; the generator writes none.
constexpr const char* kOracle = R"PY(
import json, sys
from jsonschema import Draft202012Validator
with open(sys.argv[1], encoding="utf-8") as cases, open(sys.argv[2], "w") as out:
    for line in cases:
        schema, instance = line.rstrip("\n").split("\t")
        out.write("1\n" if Draft202012Validator(json.loads(schema)).is_valid(json.loads(instance)) else "0\n")
)PY";

// Writes random JSON text by recursion, with depth passed down to end it. All choices come from
// one seeded engine through pick, so adding, removing or reordering a draw changes every later
// case.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string instance(int depth = 0) {
    // From depth 3 on only the four scalar kinds remain, so containers nest at most three deep.
    const unsigned kinds = depth >= 3 ? 4 : 6;
    switch (pick(kinds)) {
      case 0: return "null";
      // Booleans appear at depths 0 and 1 only; deeper down this draw becomes a number, which
      // keeps true and 1 from meeting inside nested containers.
      case 1: return depth <= 1 ? (pick(2) ? "true" : "false") : number();
      case 2: return number();
      case 3: return string();
      case 4: return list([&] { return instance(depth + 1); });
      default: return object([&] { return instance(depth + 1); });
    }
  }

  std::string schema(int depth = 0) {
    // One schema in eight is a bare boolean. The others get up to three members, drawn
    // independently, so a keyword can repeat.
    if (pick(8) == 0) return pick(2) ? "true" : "false";
    std::string out = "{";
    const unsigned count = pick(4);
    for (unsigned i = 0; i < count; ++i) {
      if (i > 0) out += ",";
      out += member(depth);
    }
    return out + "}";
  }

 private:
  // The argument must not be 0, since it is the divisor.
  unsigned pick(unsigned n) { return rng_() % n; }

  std::string number() {
    // Some values occur in two spellings, such as 1 and 1.0 or 100 and 1e2, so equality and the
    // integer type are tested by value.
    static const char* kNumbers[] = {"0", "1", "-1", "2", "1.5", "1.0", "10", "1e2", "-0", "3", "2.5", "100"};
    return kNumbers[pick(std::size(kNumbers))];
  }
  std::string string() {
    // Lengths run from 0 to 3 code points. The last entry is an e with a combining accent, two
    // code points that must not be taken for a single é.
    static const char* kStrings[] = {"\"\"", "\"a\"", "\"ab\"", "\"abc\"", "\"é🎉\"", "\"b\"", "\"e\\u0301\""};
    return kStrings[pick(std::size(kStrings))];
  }
  // A value for "enum" or "const": containers hold no boolean, 0 or 1.
  std::string constant(int depth = 0) {
    // Inside a container only the first three cases can be drawn, which leaves out 0, 1 and
    // booleans and also stops further nesting.
    switch (pick(depth ? 3 : 6)) {
      case 0: return "null";
      case 1: return string();
      case 2: return pick(2) ? "2" : "2.5";
      case 3: return pick(2) ? "true" : "false";
      case 4: return number();
      default: return pick(2) ? list([&] { return constant(1); }) : object([&] { return constant(1); });
    }
  }
  template <typename Element>
  std::string list(Element&& element) {
    std::string out = "[";
    for (unsigned i = 0, n = pick(4); i < n; ++i) out += (i ? "," : "") + element();
    return out + "]";
  }
  template <typename Element>
  std::string object(Element&& element) {
    static const char* kKeys[] = {"a", "b", "c", "d"};
    std::string out = "{";
    for (unsigned i = 0, n = pick(4); i < n; ++i) {
      // Keys are drawn with replacement, so the same one may come up twice in an object.
      out += std::string(i ? "," : "") + "\"" + kKeys[pick(4)] + "\":" + element();
    }
    return out + "}";
  }
  std::string schemas(int depth) {
    std::string out = "[";
    // At least one schema is written, because an empty "allOf", "anyOf" or "oneOf" is refused.
    for (unsigned i = 0, n = 1 + pick(3); i < n; ++i) out += (i ? "," : "") + schema(depth + 1);
    return out + "]";
  }
  std::string member(int depth) {
    static const char* kTypes[] = {"null", "boolean", "object", "array", "number", "string", "integer"};
    const bool deep = depth >= 2;
    // The first twelve cases hold no subschema. From depth 2 on only these are drawn, which ends
    // the recursion, so a new keyword with a subschema belongs after them.
    switch (pick(deep ? 12 : 22)) {
      case 0: return std::string("\"type\":\"") + kTypes[pick(7)] + "\"";
      case 1: return std::string("\"type\":[\"") + kTypes[pick(7)] + "\",\"" + kTypes[pick(7)] + "\"]";
      case 2: return "\"enum\":" + list([&] { return constant(); });
      case 3: return "\"const\":" + constant();
      // Uses the same four letters as the object keys, so that required names are often present.
      case 4: return "\"required\":" + list([&] { return std::string("\"") + "abcd"[pick(4)] + "\""; });
      case 5: return "\"minItems\":" + std::to_string(pick(3));
      case 6: return "\"maxItems\":" + std::to_string(pick(3));
      case 7: return "\"uniqueItems\":" + std::string(pick(2) ? "true" : "false");
      case 8: return "\"minLength\":" + std::to_string(pick(4));
      case 9: return "\"maxLength\":" + std::to_string(pick(4));
      case 10: return "\"minimum\":" + number();
      case 11: return "\"maximum\":" + number();
      case 12: return "\"properties\":" + object([&] { return schema(depth + 1); });
      case 13: return "\"additionalProperties\":" + schema(depth + 1);
      case 14: return "\"items\":" + schema(depth + 1);
      case 15: return "\"allOf\":" + schemas(depth);
      case 16: return "\"anyOf\":" + schemas(depth);
      case 17: return "\"oneOf\":" + schemas(depth);
      case 18: return "\"not\":" + schema(depth + 1);
      case 19: return "\"if\":" + schema(depth + 1);
      case 20: return "\"then\":" + schema(depth + 1);
      default: return "\"else\":" + schema(depth + 1);
    }
  }

  std::mt19937 rng_;
};

TEST(JSchemaOracle, AgreesWithDraft202012Validator) {
  if (std::system("python3 -c 'import jsonschema' 2>/dev/null") != 0) GTEST_SKIP() << "python3-jsonschema is not installed";
  Generator generate(150);
  std::vector<std::pair<std::string, std::string>> cases;
  // Each accepted schema adds four instances, so the loop ends with 1,000 schemas and 4,000 cases.
  while (cases.size() < 4000) {
    std::string schema = generate.schema();
    if (!JSchema::make(*JSONV::decode(schema))) continue;  // a repeated key or such: the oracle reads it otherwise
    for (int i = 0; i < 4; ++i) cases.emplace_back(schema, generate.instance());
  }
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char folder[] = "/tmp/quv-jschema-oracle-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const fs::path dir = folder;
  {
    // The enclosing block closes this stream, and with it flushes the cases, before the script
    // opens the file.
    std::ofstream out(dir / "cases.txt", std::ios::binary);
    for (const auto& [schema, instance] : cases) out << schema << "\t" << instance << "\n";
    std::ofstream(dir / "oracle.py") << kOracle;
  }
  const std::string command =
      "python3 " + (dir / "oracle.py").string() + " " + (dir / "cases.txt").string() + " " + (dir / "verdicts.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream verdicts(dir / "verdicts.txt");
  std::size_t disagreements = 0, valid = 0;
  for (const auto& [schema, instance] : cases) {
    std::string verdict;
    // Verdicts pair with cases by position alone, so a missing line must end the test.
    ASSERT_TRUE(std::getline(verdicts, verdict));
    const bool ours = JSchema::make(*JSONV::decode(schema))->isValid(*JSONV::decode(instance));
    valid += verdict == "1" ? 1 : 0;
    // Every disagreement is counted, but only the first ten are printed.
    if (ours != (verdict == "1") && ++disagreements <= 10) {
      ADD_FAILURE() << schema << " on " << instance << ": ours " << ours << ", the oracle's " << verdict;
    }
  }
  EXPECT_EQ(disagreements, 0u);
  // Both verdicts are common, or the generator has gone blind.
  EXPECT_GT(valid, cases.size() / 5);
  // Of 4,000 cases, more than 800 and fewer than 3,200 must be valid.
  EXPECT_LT(valid, cases.size() * 4 / 5);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quv::workflow
