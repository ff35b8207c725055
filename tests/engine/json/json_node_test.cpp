// Numbers and strings are written as JSON.stringify writes them; node is the reference. Values are handed
// to node as raw bits and bytes, so the comparison does not depend on our own formatting.
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/json/json_value.h"
#include "support/command_output.h"

namespace quv {
namespace {

// The script goes to the shell inside single quotes, so it must not hold one itself. Error output
// is folded into the result, but any non-zero status gives an empty string, which callers take as
// failure.
std::string runNode(const std::string& script) {
  const std::string command = "node -e '" + script + "' 2>&1";
  int status = 0;
  std::string out = test::commandOutput(command, &status);
  if (status != 0) return {};
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Each double travels as the 16 hex digits of its bits, high byte first: 1.0 goes as
// "3ff0000000000000". Node writes them into an 8-byte buffer as a big-endian integer and reads the
// buffer back as a double, so no decimal text is involved until JSON.stringify. The result is the
// text of one JSON array, in the order of the values.
std::string nodeStringify(const std::vector<double>& values) {
  std::string hex;
  for (double d : values) {
    if (!hex.empty()) hex += ",";
    hex += fmt::format("\"{:016x}\"", std::bit_cast<std::uint64_t>(d));
  }
  return runNode("const b=Buffer.alloc(8);const h=[" + hex +
                 "];process.stdout.write(JSON.stringify(h.map(x=>{b.writeBigUInt64BE(BigInt(\"0x\"+x));"
                 "return b.readDoubleBE(0);})))");
}

TEST(JSONNumberText, AgreesWithJavaScript) {
  // The probe also fails when node exists but cannot run, and the test is then skipped, not
  // failed.
  if (runNode("process.stdout.write(\"ok\")") != "ok") GTEST_SKIP() << "node is not available";

  std::vector<double> values = {
      0, -0.0, 1, -1, 3, -12, 42, 1e3, 123456789, 4294967296.0, 9007199254740991.0, -9007199254740991.0,
      0.5, 1.25, -0.75, 0.1, 0.2, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 3.14159, 100.5, 1234.5678, 0.001, 1e-6,
      // Magnitudes where the notation switches.
      9007199254740992.0, 9007199254740993.0, 1e15, 1e16, 1e17, 123456789012345680000.0, 1e20, 1e21,
      1.5e21, 1e22, 1e100, 1.7976931348623157e308, 1e-7, 1.5e-7, 0.000001234, 0.0000001234, 5e-324,
      2.2250738585072014e-308, -1e21, -1e-7, 9223372036854775808.0,
  };
  // The seed is fixed, so a given standard library draws the same values on each run.
  std::mt19937_64 rng(20261216);
  std::uniform_real_distribution<double> everyday(-1e6, 1e6);
  // The bounds are plus and minus 2^53 - 1; every integer between them is held exactly by a
  // double.
  std::uniform_int_distribution<std::int64_t> whole(-(std::int64_t{1} << 53) + 1, (std::int64_t{1} << 53) - 1);
  for (int i = 0; i < 300; ++i) {
    values.push_back(everyday(rng));
    values.push_back(static_cast<double>(whole(rng)));
    // The remainder is below 100000 in size, so this gives amounts with at most two decimals, from
    // -999.99 to 999.99.
    values.push_back(static_cast<double>(whole(rng) % 100000) / 100);
    double anyBits;
    // Random bits can spell NaN or an infinity. One of those would turn our text for the whole
    // array into null, so such draws are repeated.
    do {
      anyBits = std::bit_cast<double>(rng());
    } while (!std::isfinite(anyBits));
    values.push_back(anyBits);
  }

  JSONArray array(values.begin(), values.end());
  // All numbers go into one array so that a single node process can answer for them.
  const std::string ours = JSONValue(array).jsonString();
  const std::string theirs = nodeStringify(values);
  ASSERT_FALSE(theirs.empty());
  // Asking node about each number starts processes for each, so it is done only once the whole
  // texts are known to differ.
  if (ours != theirs) {
    // Point at the first number that differs.
    for (double d : values) {
      std::string one;
      appendJSONNumber(one, d);
      // Node answers with a one-element array such as "[0.1]"; dropping the first and last
      // character leaves the number.
      EXPECT_EQ(one, nodeStringify({d}).substr(1, nodeStringify({d}).size() - 2))
          << fmt::format("{:016x}", std::bit_cast<std::uint64_t>(d));
    }
  }
  EXPECT_EQ(ours, theirs);
}

TEST(JSONStringText, AgreesWithJavaScript) {
  if (runNode("process.stdout.write(\"ok\")") != "ok") GTEST_SKIP() << "node is not available";
  // Every character that needs escaping, and its neighbours, at every offset of a text longer than
  // a few machine words.
  std::vector<std::string> strings;
  const std::string specials[] = {"\"", "\\", "\n", "\r", "\t", "\b", "\f", std::string(1, '\0'), "\x01",
                                  "\x1f", " ", "!", "#", "[", "]", "\x7f", "/", "é", "한", "🎉", "\u2028"};
  for (const std::string& special : specials) {
    // Offset 40 puts the special text after the last "a", so both ends are covered too.
    for (std::size_t at = 0; at <= 40; ++at) {
      std::string s(40, 'a');
      s.insert(at, special);
      strings.push_back(s);
    }
  }
  strings.push_back("");
  strings.push_back(std::string(100, '"'));
  JSONArray array(strings.begin(), strings.end());
  std::string hex;
  for (const std::string& s : strings) {
    if (!hex.empty()) hex += ",";
    hex += "\"";
    // Sent as hex, the quotes, NUL bytes and non-ASCII text never meet the quoting of the shell or
    // of the script.
    for (unsigned char c : s) hex += fmt::format("{:02x}", c);
    hex += "\"";
  }
  const std::string theirs = runNode("const h=[" + hex +
                                     "];process.stdout.write(JSON.stringify(h.map(x=>Buffer.from(x,\"hex\")"
                                     ".toString(\"utf8\"))))");
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(JSONValue(array).jsonString(), theirs);
}

TEST(JSONNumberText, WrittenNumbersReadBackExactly) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const double d = std::bit_cast<double>(rng());
    std::string text;
    // A refusal is right only for NaN and the infinities, which random bits sometimes give.
    if (!appendJSONNumber(text, d)) {
      EXPECT_FALSE(std::isfinite(d));
      continue;
    }
    auto back = JSONValue::parse(text);
    ASSERT_TRUE(back.has_value()) << text;
    // Equality here is that of doubles, under which -0.0 written as "0" still matches.
    EXPECT_EQ(*back->asNumber(), d) << text;
  }
}

}  // namespace
}  // namespace quv
