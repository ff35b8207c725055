// The public JSONTestSuite: every y_ file parses, every n_ file is refused, and every i_ file has the
// outcome the parser's rules give it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;

// The macro must expand to a string literal or another value that a path can be built from. The
// path is built during static initialisation, before main starts the tests.
const fs::path kParsing = fs::path(QUV_TESTDATA_DIR) / "json-test-suite" / "test_parsing";

// Binary mode matters because the suite holds invalid UTF-8 and UTF-16 files whose bytes must
// reach the parser unchanged. A file that cannot be opened reads as empty text, which the parser
// refuses.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<fs::path> filesStartingWith(std::string_view prefix) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(kParsing)) {
    if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
  }
  // The directory iterator gives entries in no specified order; sorting makes the order of
  // failures the same from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

// The value's repr when the file parses, else the parser's message.
std::string outcome(const fs::path& file) {
  auto value = JSONV::decode(readFile(file));
  return value ? JSONV::repr(*value) : "refused: " + value.error().describe();
}

TEST(JSONVTestSuite, ParsesEveryValidFile) {
  const auto files = filesStartingWith("y_");
  // Without a minimum count, an empty or incomplete directory would let the loop below pass
  // without testing anything.
  ASSERT_GT(files.size(), 90u) << kParsing;
  for (const auto& file : files) {
    auto value = JSONV::decode(readFile(file));
    // This must be an ASSERT, because the next lines read the value. The first refused file
    // therefore ends the test.
    ASSERT_TRUE(value) << file.filename() << ": " << value.error().describe();
    // Comparing a value with itself and printing it walks the whole tree, so each accepted file
    // also exercises equal and repr.
    EXPECT_TRUE(JSONV::equal(*value, *value)) << file.filename();
    EXPECT_FALSE(JSONV::repr(*value).empty());
  }
}

TEST(JSONVTestSuite, RefusesEveryInvalidFile) {
  const auto files = filesStartingWith("n_");
  ASSERT_GT(files.size(), 180u);
  for (const auto& file : files) {
    auto value = JSONV::decode(readFile(file));
    // A file that parses by mistake is reported with its repr and the loop goes on, so one run
    // lists every such file.
    if (value) {
      ADD_FAILURE() << file.filename() << " parsed as " << JSONV::repr(*value);
    } else {
      EXPECT_FALSE(value.error().describe().empty());
    }
  }
}

TEST(JSONVTestSuite, GivesEachImplementationDefinedFileItsOutcome) {
  // The UTF-8 bytes of U+FFFD, which the parser puts in place of a surrogate escape that has no
  // partner.
  const std::string replacement = "\xEF\xBF\xBD";
  // Maps each file name to its repr or its refusal. Numbers too large for a double print as inf
  // and too small ones as 0.0, while long integers keep all their digits. Each lone surrogate
  // gives one replacement character and the text after it is kept: in the row ending in E1 88 B4,
  // those bytes are U+1234 from the second escape. Ill-formed UTF-8 is refused, and a byte order
  // mark is an invalid character at 0.
  const std::map<std::string, std::string> expected = {
      {"i_number_double_huge_neg_exp.json", "[0.0]"},
      {"i_number_huge_exp.json", "[inf]"},
      {"i_number_neg_int_huge_exp.json", "[-inf]"},
      {"i_number_pos_double_huge_exp.json", "[inf]"},
      {"i_number_real_neg_overflow.json", "[-inf]"},
      {"i_number_real_pos_overflow.json", "[inf]"},
      {"i_number_real_underflow.json", "[0.0]"},
      {"i_number_too_big_neg_int.json", "[-123123123123123123123123123123]"},
      {"i_number_too_big_pos_int.json", "[100000000000000000000]"},
      {"i_number_very_big_negative_int.json",
       "[-237462374673276894279832749832423479823246327846]"},
      {"i_object_key_lone_2nd_surrogate.json", "{'" + replacement + "': 0}"},
      {"i_string_1st_surrogate_but_2nd_missing.json", "['" + replacement + "']"},
      {"i_string_1st_valid_surrogate_2nd_invalid.json", "['" + replacement + "\xE1\x88\xB4']"},
      {"i_string_UTF-16LE_with_BOM.json", "refused: invalid UTF-8"},
      {"i_string_UTF-8_invalid_sequence.json", "refused: invalid UTF-8"},
      {"i_string_UTF8_surrogate_U+D800.json", "refused: invalid UTF-8"},
      {"i_string_incomplete_surrogate_and_escape_valid.json", "['" + replacement + "\\n']"},
      {"i_string_incomplete_surrogate_pair.json", "['" + replacement + "a']"},
      {"i_string_incomplete_surrogates_escape_valid.json", "['" + replacement + replacement + "\\n']"},
      {"i_string_invalid_lonely_surrogate.json", "['" + replacement + "']"},
      {"i_string_invalid_surrogate.json", "['" + replacement + "abc']"},
      {"i_string_invalid_utf-8.json", "refused: invalid UTF-8"},
      {"i_string_inverted_surrogates_U+1D11E.json", "['" + replacement + replacement + "']"},
      {"i_string_iso_latin_1.json", "refused: invalid UTF-8"},
      {"i_string_lone_second_surrogate.json", "['" + replacement + "']"},
      {"i_string_lone_utf8_continuation_byte.json", "refused: invalid UTF-8"},
      {"i_string_not_in_unicode_range.json", "refused: invalid UTF-8"},
      {"i_string_overlong_sequence_2_bytes.json", "refused: invalid UTF-8"},
      {"i_string_overlong_sequence_6_bytes.json", "refused: invalid UTF-8"},
      {"i_string_overlong_sequence_6_bytes_null.json", "refused: invalid UTF-8"},
      {"i_string_truncated-utf-8.json", "refused: invalid UTF-8"},
      {"i_string_utf16BE_no_BOM.json", "refused: invalid UTF-8"},
      {"i_string_utf16LE_no_BOM.json", "refused: invalid UTF-8"},
      {"i_structure_500_nested_arrays.json", std::string(500, '[') + std::string(500, ']')},
      {"i_structure_UTF-8_BOM_empty_object.json", "refused: invalid character in value at 0"},
  };
  const auto files = filesStartingWith("i_");
  // Equal counts, together with the lookup of each file below, mean that rows and files match one
  // to one: a new file without a row fails, and so does a row whose file is gone.
  ASSERT_EQ(files.size(), expected.size());
  for (const auto& file : files) {
    const auto it = expected.find(file.filename().string());
    // Asserted because the next line dereferences the iterator.
    ASSERT_NE(it, expected.end()) << file.filename() << " has no row";
    EXPECT_EQ(outcome(file), it->second) << file.filename();
  }
}

}  // namespace
}  // namespace quv::workflow
