// The canonical text of exact JSON values, checked against the Part's examples, against python3's
// json.dumps on generated documents and against sha256sum, and the read-back qualification built on it.
#include "engine/workflow/contract/issue_audit_canonical.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/sha256.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;

// A text that does not decode marks the test as failed and yields a default JV, so the caller goes
// on without reading an empty result.
JV parsed(std::string_view text) {
  auto value = JSONV::decode(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : JV();
}

std::string canonical(std::string_view text) { return IssueAudit::canonicalJSON(parsed(text)); }

// Two lower-case digits for each byte, so 0xC3 gives "c3". The cast comes first because a signed
// char from 0x80 up is negative and its shifted value would index before the table.
std::string hexOf(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
    out.push_back(digits[static_cast<unsigned char>(c) & 0xF]);
  }
  return out;
}

// Reverses hexOf: "c3a9" gives the two bytes C3 A9. A lone last digit is ignored, and std::stoi
// throws on a pair that does not start as a number.
std::string unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// A scratch folder, removed again.
struct Scratch {
  Scratch() {
    path = (fs::temp_directory_path() / "quv-canonical-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so path then holds the name of the folder
    // really made.
    EXPECT_NE(::mkdtemp(path.data()), nullptr);
  }
  ~Scratch() { fs::remove_all(path); }
  std::string path;
};

// Gives what the command writes to standard output, or an empty string when the pipe cannot be
// opened. The caller checks the length before it cuts the text.
std::string output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  // A line longer than 255 characters arrives in several pieces, which are joined in order.
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

TEST(CanonicalJSON, Examples) {
  const std::string forty(40, '7');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"b":1,"a":[true,null,"x"]})", R"({"a":[true,null,"x"],"b":1})"},
      {R"({"a":[true,null,"x"],"b":1})", R"({"a":[true,null,"x"],"b":1})"},
      {"{\"\xC3\xA9\":1,\"z\":2}", "{\"z\":2,\"\xC3\xA9\":1}"},
      {R"({"ab":1,"a":2})", R"({"a":2,"ab":1})"},
      {R"({"a":1,"B":2})", R"({"B":2,"a":1})"},
      {R"({"y":{"d":[{"z":0,"c":1}],"b":2},"x":null})", R"({"x":null,"y":{"b":2,"d":[{"c":1,"z":0}]}})"},
      {"10", "10"},
      {"-0", "0"},
      {forty, forty},
      {"-" + forty, "-" + forty},
      {"1.50", "1.5"},
      {"1E3", "1000.0"},
      {"1.0e16", "1e+16"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {"-0.0", "-0.0"},
      {"1e400", "Infinity"},
      {"-1e400", "-Infinity"},
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
      {"2.5e-7", "2.5e-07"},
      {"{}", "{}"},
      {"[]", "[]"},
      {"\"\"", "\"\""},
      {"[ 1 , { } , [ ] ]", "[1,{},[]]"},
      {"\"\\t\\\"\\\\\\u001f\xC3\xA9\\u2028\\u001B\"", "\"\\t\\\"\\\\\\u001f\xC3\xA9\xE2\x80\xA8\\u001b\""},
  };
  for (const auto& [document, text] : cases) EXPECT_EQ(canonical(document), text) << document;
  // Literals the strict parser never gives.
  EXPECT_EQ(IssueAudit::canonicalJSON(JV::number("007")), "7");
  // An integer zero loses its sign along with its leading zeros, unlike the float "-0.0" above,
  // which keeps it.
  EXPECT_EQ(IssueAudit::canonicalJSON(JV::number("-000")), "0");
  // The whole literal must be a number: the valid start "1." is not used, and in the next case a
  // leading space is not skipped.
  EXPECT_EQ(IssueAudit::canonicalJSON(JV::number("1.x")), "nan");
  EXPECT_EQ(IssueAudit::canonicalJSON(JV::number(" 1.5")), "nan");
}

TEST(CanonicalJSON, StringLiteralDiffersFromEncodeStringOnlyInLineSeparators) {
  // One string of the 128 ASCII characters, NUL and DEL among them, lets one comparison cover
  // them.
  std::string every;
  for (int c = 0; c < 0x80; ++c) every.push_back(static_cast<char>(c));
  EXPECT_EQ(JSONIndent::encodeStringCanonical(every), JSONIndent::encodeString(every));
  // The literals are split before "b" because a hex escape takes in each hex digit that follows,
  // and "b" is one.
  EXPECT_EQ(JSONIndent::encodeStringCanonical("a\xE2\x80\xA8" "b\xE2\x80\xA9"), "\"a\xE2\x80\xA8" "b\xE2\x80\xA9\"");
  EXPECT_EQ(JSONIndent::encodeString("a\xE2\x80\xA8" "b\xE2\x80\xA9"), "\"a\\u2028b\\u2029\"");
  EXPECT_EQ(JSONIndent::encodeStringCanonical(""), "\"\"");
}

// Random documents of keys and strings that need care (non-ASCII, controls, U+2028, prefixes) and numbers
// of every form.
class Documents {
 public:
  std::string document(int depth = 0) {
    // From depth 4 on only the four scalar picks remain, which ends the recursion: containers nest
    // at most four deep.
    const int pick = static_cast<int>(rng_() % (depth > 3 ? 4 : 6));
    switch (pick) {
      case 0: return number();
      case 1: return literal();
      case 2: return std::vector<std::string>{"true", "false", "null"}[rng_() % 3];
      case 3: return literal();
      case 4: {
        std::string out = "[";
        const int n = static_cast<int>(rng_() % 5);
        for (int i = 0; i < n; ++i) out += (i ? "," : "") + document(depth + 1);
        return out + "]";
      }
      // Up to five members. Keys come from a small stock and one in four is empty, so an object
      // can repeat a key, and both sides must then settle it alike.
      default: {
        std::string out = "{";
        const int n = static_cast<int>(rng_() % 6);
        for (int i = 0; i < n; ++i) out += (i ? "," : "") + literal() + ":" + document(depth + 1);
        return out + "}";
      }
    }
  }

 private:
  std::string number() {
    // Values at the edges of a double. 9007199254740993 is 2^53 + 1, which no double holds, so it
    // comes out right only if integers never pass through one.
    static const std::vector<std::string> fixed = {
        "0", "-0", "1E3", "1e400", "-1e400", "1e-400", "-1e-400", "1.5", "-0.0", "0.1", "1e16", "1e15",
        "123456789012345678901234567890123456789", "-1234567890123456789012345678901234567890", "5e-324",
        "1.7976931348623157e308", "2.2250738585072014e-308", "0.00001", "100.0", "3.14159265358979323846",
        "9007199254740993", "1E+2", "1e-7"};
    if (rng_() % 3) return fixed[rng_() % fixed.size()];
    std::string digits = std::to_string(rng_() % 100000);
    if (rng_() % 2) digits += "." + std::to_string(rng_() % 1000);
    // The exponent runs from -20 to 19. The cast precedes the subtraction because the generator's
    // type is unsigned: 5 - 20 would wrap instead of giving -15.
    if (rng_() % 2) digits += "e" + std::to_string(static_cast<int>(rng_() % 40) - 20);
    return (rng_() % 2 ? "-" : "") + digits;
  }
  std::string literal() {
    static const std::vector<std::string> pieces = {
        "a", "ab", "B", "z", "\xC3\xA9", "\xE2\x80\xA8", "\xE2\x80\xA9", "\\u0001", "\\u001f", "\\n", "\\t",
        "\\\"", "\\\\", "/", "\\/", "\x7F", "\xF0\x9F\x98\x80", "\\ud83d\\ude00", "\xE4\xB8\xAD", " ", "\\b",
        "\\f", "\\r", "\\u00e9", "\xEF\xBF\xBF"};
    std::string out = "\"";
    const int n = static_cast<int>(rng_() % 4);
    for (int i = 0; i < n; ++i) out += pieces[rng_() % pieces.size()];
    return out + "\"";
  }
  // A fixed seed, so that a failure comes back when the same build runs again.
  std::mt19937_64 rng_{163};
};

// Writes the documents to a file, lets the Python script answer with one line for each, and
// compares line by line in the same order. The joined texts then go through sha256sum as a second
// check on the digest.
TEST(CanonicalJSON, EqualsPythonJsonDumpsAndSha256sum) {
  std::vector<std::string> documents;
  Documents generate;
  for (int i = 0; i < 3000; ++i) documents.push_back(generate.document());
  Scratch scratch;
  const std::string input = scratch.path + "/input", answers = scratch.path + "/output";
  {
    // Hex keeps a document on one line whatever bytes it holds. The block closes the stream, so
    // the file is complete before the script reads it.
    std::ofstream file(input);
    for (const auto& d : documents) file << hexOf(d) << "\n";
  }
  const std::string script = std::string(QUV_SOURCE_DIR) + "/tests/engine/workflow/contract/canonical_oracle.py";
  const std::string command = "python3 '" + script + "' '" + input + "' '" + answers + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream lines(answers);
  int mismatches = 0;
  std::string all;
  for (const auto& d : documents) {
    std::string line;
    // Fails at once when the script gave fewer answers than there are documents.
    ASSERT_TRUE(std::getline(lines, line));
    const std::string ours = canonical(d);
    // The counter moves only on a mismatch, and the report stops after twenty so that one common
    // cause does not flood the log.
    if (ours != unhex(line) && ++mismatches <= 20) ADD_FAILURE() << d << "\nours   " << ours << "\npython " << unhex(line);
    all += ours;
  }
  // The digest of all the texts at once equals sha256sum's.
  {
    std::ofstream file(scratch.path + "/all", std::ios::binary);
    file << all;
  }
  const std::string sum = output("sha256sum '" + scratch.path + "/all'");
  // sha256sum prints the 64 digits first and the file name after them. A command that failed
  // leaves a shorter text, caught here before the cut.
  ASSERT_GE(sum.size(), 64u);
  EXPECT_EQ(SHA256::digestText(all), "sha256:" + sum.substr(0, 64));
  // Seven characters of "sha256:" and 64 digits.
  EXPECT_EQ(SHA256::digestText(all).size(), 71u);
}

TEST(CanonicalJSON, WritesTheDeepestParsedNesting) {
  const std::size_t depth = 9999;
  const std::string document = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_EQ(canonical(document), document);
  std::string objects;
  // 9998 wrappers around the innermost "{}" make 9999 levels, as many as in the array case.
  for (std::size_t i = 0; i < depth - 1; ++i) objects += "{\"k\":";
  objects += "{}" + std::string(depth - 1, '}');
  EXPECT_EQ(canonical(objects), objects);
}

// The digest is compared with the canonical text of the read-back, the content with the written
// object. The case of 1.0 in place of 1 parts the two: the text changes, so the digest fails, yet
// the values count as equal.
TEST(QualifyReadback, DigestAndIdentityAreIndependent) {
  // Copied out, because the parsed value is a temporary that ends with this statement.
  const JObject written = *parsed(R"({"a":1,"b":{"c":[1,"x"]}})").object();
  const std::string digest = SHA256::digestText(IssueAudit::canonicalJSON(JV(written)));
  const std::string digestMismatch(IssueAudit::kDigestMismatch), semanticMismatch(IssueAudit::kSemanticMismatch);
  struct Case {
    std::string readback;
    std::string digest;
    std::vector<std::string> codes;
  };
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Puts the seven-character prefix back in lower case, so the case below differs in its hex
  // digits alone and shows that their letter case counts.
  upper.replace(0, 7, "sha256:");
  const std::vector<Case> cases = {
      {R"({"a":1,"b":{"c":[1,"x"]}})", digest, {}},
      {R"({"b":{"c":[1,"x"]},"a":1})", digest, {}},
      {R"({"a":1.0,"b":{"c":[1,"x"]}})", digest, {digestMismatch}},
      {R"({"a":1,"b":{"c":[1,"x"]},"d":null})", digest, {digestMismatch, semanticMismatch}},
      {R"({"a":2,"b":{"c":[1,"x"]}})", digest, {digestMismatch, semanticMismatch}},
      {R"({"a":1,"b":{"c":[1,"x"]}})", upper, {digestMismatch}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IssueAudit::qualifyReadback(written, *parsed(c.readback).object(), c.digest), c.codes) << c.readback;
  // The digest computed from the read-back's own key order is the same.
  const JObject reordered = *parsed(R"({"b":{"c":[1,"x"]},"a":1})").object();
  EXPECT_TRUE(IssueAudit::qualifyReadback(
                  written, reordered, SHA256::digestText(IssueAudit::canonicalJSON(JV(reordered))))
                  .empty());
}

}  // namespace
}  // namespace quv::workflow
