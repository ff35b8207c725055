// The public JSONTestSuite: y_ files must parse, n_ files must fail, i_ files must not crash; whatever
// parses must write canonical text that reads back as the same value.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/json/json_value.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

const fs::path kSuite = fs::path(QUV_TESTDATA_DIR) / "json-test-suite";

// Binary mode keeps the bytes as they are, which matters for documents with odd line ends or
// ill-formed text.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The order in which a directory is listed is unspecified, so the paths are sorted to make runs
// and their failures repeatable.
std::vector<fs::path> filesStartingWith(const fs::path& dir, std::string_view prefix) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The canonical text may differ from the file, so the value is what must survive: it is written,
// parsed and compared, and writing it a second time must give the same text. A failed ASSERT
// leaves only this helper, and the caller's loop goes on to the next file.
void expectStableRoundTrip(const JSONValue& v, const fs::path& file) {
  const std::string text = v.jsonString();
  auto again = JSONValue::parse(text);
  ASSERT_TRUE(again.has_value()) << file.filename() << ": " << text;
  EXPECT_EQ(*again, v) << file.filename();
  EXPECT_EQ(again->jsonString(), text) << file.filename();
}

TEST(JSONTestSuite, AcceptsEveryValidDocument) {
  auto files = filesStartingWith(kSuite / "test_parsing", "y_");
  // Without this check an empty list would let the loop below pass without testing anything.
  ASSERT_FALSE(files.empty()) << kSuite;
  for (const auto& f : files) {
    auto r = JSONValue::parse(readFile(f));
    ASSERT_TRUE(r.has_value()) << f.filename() << ": " << r.error().describe();
    expectStableRoundTrip(*r, f);
  }
}

TEST(JSONTestSuite, RejectsEveryInvalidDocument) {
  auto files = filesStartingWith(kSuite / "test_parsing", "n_");
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) {
    auto r = JSONValue::parse(readFile(f));
    // The message is built only when the expectation fails, which is when the result holds a value
    // to print.
    EXPECT_FALSE(r.has_value()) << f.filename() << " parsed as " << r->jsonString();
  }
}

TEST(JSONTestSuite, ImplementationDefinedDocumentsGiveAValueOrAnError) {
  auto files = filesStartingWith(kSuite / "test_parsing", "i_");
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) {
    auto r = JSONValue::parse(readFile(f));
    // Either answer is accepted, but a value must round-trip and a refusal must explain itself.
    if (r) {
      expectStableRoundTrip(*r, f);
    } else {
      EXPECT_FALSE(r.error().describe().empty());
    }
  }
}

TEST(JSONTestSuite, TransformCases) {
  struct Case {
    const char* file;
    const char* canonical;  // nullptr: the document is refused
  };
  // Integers are read as doubles and written with the shortest digits that identify them.
  // 9223372036854775807 rounds to 2^63 and is written 9223372036854776000; 10000000000000000999
  // rounds to 1e19, since doubles of that size lie 2048 apart. A value too small for a double,
  // such as 1e-999, becomes 0 and is not an error.
  const Case cases[] = {
      {"number_-9223372036854775808.json", "[-9223372036854776000]"},
      {"number_-9223372036854775809.json", "[-9223372036854776000]"},
      {"number_1.0.json", "[1]"},
      {"number_1.000000000000000005.json", "[1]"},
      {"number_1000000000000000.json", "[1000000000000000]"},
      {"number_10000000000000000999.json", "[10000000000000000000]"},
      {"number_1e-999.json", "[0]"},
      {"number_1e6.json", "[1000000]"},
      {"number_9223372036854775807.json", "[9223372036854776000]"},
      {"number_9223372036854775808.json", "[9223372036854776000]"},
      {"object_same_key_different_values.json", R"({"a":2})"},
      {"object_same_key_same_value.json", R"({"a":1})"},
      {"string_with_escaped_NULL.json", R"(["A\u0000B"])"},
      // Text must be valid Unicode: lone surrogates and ill-formed bytes are refused.
      {"string_1_escaped_invalid_codepoint.json", nullptr},
      {"string_1_invalid_codepoint.json", nullptr},
      {"string_2_escaped_invalid_codepoints.json", nullptr},
      {"string_3_invalid_codepoints.json", nullptr},
  };
  for (const Case& c : cases) {
    auto r = JSONValue::parse(readFile(kSuite / "test_transform" / c.file));
    // A null canonical text marks a document that must be refused.
    if (c.canonical == nullptr) {
      EXPECT_FALSE(r.has_value()) << c.file;
    } else {
      ASSERT_TRUE(r.has_value()) << c.file << ": " << r.error().describe();
      EXPECT_EQ(r->jsonString(), c.canonical) << c.file;
    }
  }
  // Keys that differ only in normalisation are kept apart (byte-wise keys), both members survive.
  auto nfc = JSONValue::parse(readFile(kSuite / "test_transform" / "object_key_nfc_nfd.json"));
  ASSERT_TRUE(nfc.has_value());
  // A repeated key would have left one member, so a size of 2 shows that neither key replaced the
  // other.
  EXPECT_EQ(nfc->asObject()->size(), 2u);
}

}  // namespace
}  // namespace quv
