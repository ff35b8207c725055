// python3 as the oracle: about five thousand generated documents (integers up to 4,000 digits, edge
// doubles, strings from every general category, repeated keys, whitespace) and random texts, all checked
// in one run of python3 against repr(json.loads(text)), ==, <, bool() and str.strip().
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "engine/base/text.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;

// Generates JSON documents and strings, has python3 answer for them in one run, and compares the
// answers with the engine's repr, truth, strip, equality and order. Scalars samples characters,
// Corpus builds document pairs and texts from them, and the test writes them out and matches the
// answers by line position. Hex encoding keeps line feeds and other odd bytes from breaking the
// one-item-per-line format. The seeds are fixed, and the corpus takes its draws from one random
// stream, so an added or moved draw changes what follows it.
std::string hexOf(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // The cast matters where char is signed: a byte such as 0xC3 would shift as a negative number
    // and index before the table.
    out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
    out.push_back(digits[static_cast<unsigned char>(c) & 0xF]);
  }
  return out;
}

std::string unhex(std::string_view hex) {
  std::string out;
  // Testing i + 1 takes whole pairs only and leaves empty text empty, where hex.size() - 1 would
  // wrap round.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Code points by general category, leaving out surrogates and what Unicode 15 added (Python 3.11 knows 14).
class Scalars {
 public:
  Scalars() {
    // The sample has its own generator, so it stays the same whatever the corpus draws later.
    std::mt19937_64 rng(7);
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
      const auto category = static_cast<int>(u_charType(c));
      if (category == U_SURROGATE) continue;
      UVersionInfo age;
      u_charAge(c, age);
      // A character newer than Python's tables is unassigned there and would be escaped, while ICU
      // may call it printable; such a difference would say nothing about the engine.
      if (category != U_UNASSIGNED && age[0] >= 15) continue;
      auto& samples = byCategory_[category];
      // Reservoir sampling keeps 48 random members of each category.
      ++seen_[category];
      // seen_ already counts this character, so the 100th member of a category gets in with a
      // chance of 48 in 100 and replaces a random earlier one.
      if (samples.size() < 48) samples.push_back(static_cast<char32_t>(c));
      else if (const auto at = rng() % seen_[category]; at < 48) samples[at] = static_cast<char32_t>(c);
    }
  }
  // The category is drawn first, so a category with a single character comes up as often as one
  // with thousands. The loop draws again on an empty category, such as the surrogates, and needs
  // at least one filled category to end.
  char32_t any(std::mt19937_64& rng) const {
    for (;;) {
      const auto& samples = byCategory_[rng() % U_CHAR_CATEGORY_COUNT];
      if (!samples.empty()) return samples[rng() % samples.size()];
    }
  }
  std::size_t categories() const {
    return static_cast<std::size_t>(std::count_if(std::begin(byCategory_), std::end(byCategory_),
                                                  [](const auto& s) { return !s.empty(); }));
  }

 private:
  std::vector<char32_t> byCategory_[U_CHAR_CATEGORY_COUNT];
  std::uint64_t seen_[U_CHAR_CATEGORY_COUNT] = {};
};

// Python's white space, its neighbours and a few look-alikes that are not.
constexpr char32_t kSpaces[] = {' ',    '\t',   '\n',   '\r',   0x0B,   0x0C,   0x1C,   0x1D,   0x1E,  0x1F,
                                0x85,   0xA0,   0x1680, 0x2000, 0x2007, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F,
                                0x3000, 0x200B, 0xFEFF, 0x180E, 0x2060, 'x',    0xE9,   0x1F600};

class Corpus {
 public:
  explicit Corpus(const Scalars& scalars) : scalars_(scalars) {}

  // A document and, beside it, another that is often equal to it in Python's sense (other number
  // spellings, true for 1, members reordered, other escapes), sometimes not.
  std::pair<std::string, std::string> pair() {
    // Two documents in five are bare scalars at once, which makes pairs that Python can order
    // common enough.
    Node node = rng_() % 5 < 2 ? scalar() : value(0);
    std::string a, b;
    write(node, a, false);
    // In one pair out of four the second document is a new value, so unequal and unordered pairs
    // turn up as well.
    if (rng_() % 4 == 0) node = rng_() % 2 ? scalar() : value(0);
    write(node, b, true);
    return {a, b};
  }

  std::string text() {
    std::string out;
    for (std::size_t i = 0, n = rng_() % 10; i < n; ++i) {
      // Two characters in three come from kSpaces, so the ends of a text are mostly characters
      // that strip has to judge.
      text::appendScalar(out, rng_() % 3 ? kSpaces[rng_() % std::size(kSpaces)] : scalars_.any(rng_));
    }
    return out;
  }

 private:
  struct Node {
    enum class Kind { boolean, number, string, array, object, null } kind = Kind::null;
    bool flag = false;
    std::string text;  // a number's literal or a string's text
    // Filled for objects only, where keys[i] belongs to children[i]; the same key may stand here
    // more than once.
    std::vector<std::string> keys;
    std::vector<Node> children;
  };

  // n must not be 0, since it is used as a modulus.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

  std::string digits(std::size_t count) {
    // The first digit is 1 to 9 because JSON allows no leading zero. Even a count of 0 gives one
    // digit.
    std::string out(1, static_cast<char>('1' + pick(9)));
    while (out.size() < count) out.push_back(static_cast<char>('0' + pick(10)));
    return out;
  }

  std::string number() {
    // These sit where rounding or layout turns. 2.4703282292062327e-324 is just under half the
    // smallest double and becomes zero, and the next literal becomes 5e-324.
    // 1.7976931348623158e308 still rounds to the largest double, and ...159e308 overflows.
    static const char* kEdges[] = {
        "5e-324", "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "2.2250738585072014e-308",
        "2.225073858507201e-308", "9007199254740991", "9007199254740992", "9007199254740993",
        "9007199254740993.0", "9007199254740992.0", "1e16", "1e15", "1e-5", "1e-4", "0.0001", "0.00001",
        "1e400", "-1e400", "1e-400", "-1e-400", "2e400", "-0", "0", "-0.0", "0.0", "0.1", "0.10000000000000001",
        "1.7976931348623157e308", "1.7976931348623157E+308", "1.7976931348623158e308", "1.7976931348623159e308",
        "123456789012345678", "123456789012345678.0", "1E+2", "1e2", "100.0", "1.50", "2.5", "-4.5", "-5",
        "1", "1.0", "10000000000000000", "99999999999999999999.5", "0e10", "-0e-10", "1e22", "1e23",
        "179769313486231570000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "00000000000.0",
    };
    // Choices 4 and 5 both fall to the default, so a third of the numbers are small integers from
    // -1000 to 999, for which equal and ordered neighbours are likelier.
    switch (pick(6)) {
      case 0: return kEdges[pick(std::size(kEdges))];
      case 1: {  // integers up to 4,000 digits, around the double range's edges too
        static constexpr std::size_t kLengths[] = {1, 15, 16, 17, 19, 20, 308, 309, 310, 4000};
        // Lengths 308 to 310 straddle the largest double. 4000 stays below the 4300 digits that
        // newer Python versions accept by default when turning text into an int.
        const std::size_t length = pick(2) ? kLengths[pick(std::size(kLengths))] : 1 + pick(4000);
        return (pick(2) ? "-" : "") + digits(length);
      }
      case 2: {  // a random double in its shortest form
        double d;
        // Random bits spread over all exponents, subnormals included; infinities and NaN are drawn
        // again because JSON has no literal for them.
        do d = std::bit_cast<double>(static_cast<std::uint64_t>(rng_())); while (!std::isfinite(d));
        char buffer[64];
        // to_chars writes no closing NUL, so the string is built from the start and the end
        // pointer it returns.
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, d).ptr);
      }
      case 3: {  // digits and an exponent, spelled in every way the grammar allows
        std::string out = pick(2) ? "-" : "";
        out += pick(4) ? digits(1 + pick(3)) : "0";
        // Up to two zeros and 25 digits are more than a double can hold, which forces the parser
        // to round.
        if (pick(2)) out += "." + std::string(pick(3), '0') + digits(1 + pick(25));
        if (pick(3)) {
          out += pick(2) ? "e" : "E";
          out += pick(3) == 0 ? "+" : pick(2) ? "-" : "";
          // Exponents up to 699 run past the double range both ways, so infinities and zeros come
          // up too.
          out += std::to_string(pick(700));
        }
        return out;
      }
      default: return std::to_string(static_cast<long long>(rng_() % 2000) - 1000);
    }
  }

  std::string string() {
    std::string out;
    for (std::size_t i = 0, n = pick(12); i < n; ++i) {
      const auto kind = pick(10);
      // The literal has exactly sixteen characters, and pick(16) has to match: a larger number
      // would reach its closing NUL or beyond.
      if (kind < 3) out.push_back("ab '\"\\/{}:,xyz09"[pick(16)]);
      else if (kind < 4) text::appendScalar(out, kSpaces[pick(std::size(kSpaces))]);
      else if (kind < 5) out.push_back(static_cast<char>(1 + pick(31)));
      else text::appendScalar(out, scalars_.any(rng_));
    }
    return out;
  }

  Node scalar() {
    Node node;
    // Cases 3 to 7 fall to the default, so five scalars in eight are numbers.
    switch (pick(8)) {
      case 0: node.kind = Node::Kind::boolean; node.flag = pick(2); break;
      case 1: node.kind = Node::Kind::null; break;
      case 2: node.kind = Node::Kind::string; node.text = string(); break;
      default: node.kind = Node::Kind::number; node.text = number();
    }
    return node;
  }

  Node value(int depth) {
    const auto kind = pick(10);
    // The depth limit is what ends the recursion. Six values in ten are containers with 2.5
    // children on average, so each container would bring about 1.5 more, and chance alone might
    // never stop it.
    if (depth >= 5 || kind < 4) return scalar();
    Node node;
    node.kind = kind < 7 ? Node::Kind::array : Node::Kind::object;
    for (std::size_t i = 0, n = pick(6); i < n; ++i) {
      node.children.push_back(value(depth + 1));
      if (node.kind == Node::Kind::object) {
        // Repeated keys now and then, and keys that differ only in normalisation.
        static const char* kKeys[] = {"a", "b", "\xC3\xA9", "e\xCC\x81", "", "key"};
        // Two keys in three come from these six, so repeats within an object are frequent, and the
        // decoder must settle on the same value as Python.
        node.keys.push_back(pick(3) ? kKeys[pick(std::size(kKeys))] : string());
      }
    }
    return node;
  }

  void space(std::string& out) {
    // The start is 0 to 3 and at most two characters are taken, which stays within the six. They
    // are the four blanks JSON allows between tokens.
    if (pick(4) == 0) out += std::string_view(" \t\n\r  ").substr(pick(4), 1 + pick(2));
  }

  void writeString(std::string& out, std::string_view text, bool twin) {
    out.push_back('"');
    std::size_t at = 0;
    while (at < text.size()) {
      const auto [scalar, length] = text::scalarAt(text, at);
      at += length;
      char buffer[16];
      // An escape holds four hex digits, so unit must not exceed 0xFFFF; larger characters are
      // split in two before they get here.
      auto escape = [&](char32_t unit) {
        std::snprintf(buffer, sizeof buffer, pick(2) ? "\\u%04x" : "\\u%04X", static_cast<unsigned>(unit));
        out += buffer;
      };
      const bool mustEscape = scalar < 0x20 || scalar == '"' || scalar == '\\';
      if (mustEscape && scalar < 0x20 && pick(2)) {
        escape(scalar);
      } else if (mustEscape) {
        static const std::pair<char32_t, const char*> kShort[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\b', "\\b"},
                                                                   {'\f', "\\f"}, {'\n', "\\n"}, {'\r', "\\r"},
                                                                   {'\t', "\\t"}};
        const auto it = std::find_if(std::begin(kShort), std::end(kShort), [&](auto& e) { return e.first == scalar; });
        if (it != std::end(kShort)) out += it->second;
        else escape(scalar);
      } else if (pick(twin ? 2 : 5) == 0) {
        // This escape is optional, used half the time in the twin and one time in five otherwise.
        // Above U+FFFF it takes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits
        // 0x3D give D83D and whose low ten bits 0x200 give DE00.
        if (scalar >= 0x10000) {
          escape(0xD800 + ((scalar - 0x10000) >> 10));
          escape(0xDC00 + ((scalar - 0x10000) & 0x3FF));
        } else {
          escape(scalar);
        }
      } else {
        text::appendScalar(out, scalar);
      }
    }
    out.push_back('"');
  }

  // The twin spells the same value otherwise where Python would still call it equal.
  void write(const Node& node, std::string& out, bool twin) {
    space(out);
    switch (node.kind) {
      case Node::Kind::boolean:
        // One boolean in three becomes 1 or 0 in the twin, which Python calls equal. The repr then
        // differs, but each document's repr is checked against its own answer.
        out += twin && pick(3) == 0 ? (node.flag ? "1" : "0") : (node.flag ? "true" : "false");
        break;
      case Node::Kind::null: out += "null"; break;
      case Node::Kind::number: {
        // .0 or e0 can follow only a literal without a point or exponent, and under 300 characters
        // the result stays finite. Past 2^53 the double may round, as 9007199254740993.0 does, and
        // the twin is then not equal.
        const bool plainInteger = node.text.find_first_of(".eE") == std::string::npos && node.text.size() < 300;
        if (twin && plainInteger && pick(2)) out += node.text + (pick(2) ? ".0" : "e0");
        else out += node.text;
        break;
      }
      case Node::Kind::string: writeString(out, node.text, twin); break;
      case Node::Kind::array:
        out.push_back('[');
        for (std::size_t i = 0; i < node.children.size(); ++i) {
          if (i > 0) out.push_back(',');
          write(node.children[i], out, twin);
        }
        space(out);
        out.push_back(']');
        break;
      case Node::Kind::object: {
        std::vector<std::size_t> order(node.children.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Order does not matter to dict equality, except when a key repeats: after the shuffle
        // another of its values may come last and win.
        if (twin) std::shuffle(order.begin(), order.end(), rng_);
        out.push_back('{');
        for (std::size_t i = 0; i < order.size(); ++i) {
          if (i > 0) out.push_back(',');
          space(out);
          writeString(out, node.keys[order[i]], twin);
          space(out);
          out.push_back(':');
          write(node.children[order[i]], out, twin);
        }
        space(out);
        out.push_back('}');
        break;
      }
    }
    space(out);
  }

  // Held by reference, so the Scalars object must outlive the corpus; the test declares it first.
  const Scalars& scalars_;
  std::mt19937_64 rng_{2026};
};

TEST(PythonOracle, AgreesWithPythonOnAGeneratedCorpus) {
  const Scalars scalars;
  ASSERT_EQ(scalars.categories(), static_cast<std::size_t>(U_CHAR_CATEGORY_COUNT) - 1);  // all but Cs
  Corpus corpus(scalars);
  std::vector<std::string> documents, texts;
  // Each round adds two documents, so the loop ends at exactly 5000, and a document and its twin
  // stand side by side for the neighbour comparison below.
  while (documents.size() < 5000) {
    auto [a, b] = corpus.pair();
    documents.push_back(std::move(a));
    documents.push_back(std::move(b));
  }
  for (int i = 0; i < 1000; ++i) texts.push_back(corpus.text());

  std::string folder = (fs::temp_directory_path() / "quv-oracle-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs the string's own buffer, and folder
  // holds the real name from here on.
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const std::string input = folder + "/input", output = folder + "/output";
  {
    // The inner block closes the file, and so writes out its buffer, before python3 opens it.
    std::ofstream file(input);
    for (const auto& d : documents) file << "D " << hexOf(d) << "\n";
    for (const auto& t : texts) file << "S " << hexOf(t) << "\n";
  }
  const std::string script = std::string(QUV_SOURCE_DIR) + "/tests/engine/workflow/json/python_oracle.py";
  const std::string command = "python3 '" + script + "' '" + input + "' '" + output + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream answers(output);
  std::vector<std::string> lines;
  for (std::string line; std::getline(answers, line);) lines.push_back(line);
  fs::remove_all(folder);
  // One line per document, one per text and one per pair of neighbouring documents: 5000 + 1000 +
  // 4999 = 10999. This comes first because the loops below index lines without further checks.
  ASSERT_EQ(lines.size(), documents.size() + texts.size() + documents.size() - 1);

  int mismatches = 0;
  auto report = [&](const std::string& what) {
    // Every mismatch counts but only the first twenty are printed, so one systematic difference
    // does not flood the log.
    if (++mismatches <= 20) ADD_FAILURE() << what;
  };
  std::vector<JV> values;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    auto value = JSONV::decode(documents[i]);
    if (!value) {
      report("refused: " + value.error().describe() + "\n" + documents[i]);
      // The null placeholder keeps values[i] in step with documents[i] and with the answer lines.
      values.emplace_back();
      continue;
    }
    std::istringstream answer(lines[i]);
    std::string repr, truth;
    answer >> repr >> truth;
    if (JSONV::repr(*value) != unhex(repr)) report("repr " + JSONV::repr(*value) + "\npython " + unhex(repr));
    if (JSONV::truthy(*value) != (truth == "1")) report("truthy of " + documents[i]);
    values.push_back(std::move(*value));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The whole line is taken instead of a word read with >>, because a text that strips to
    // nothing has no hex digits to read.
    const std::string expected = unhex(lines[documents.size() + i]);
    if (JSONV::strip(texts[i]) != expected) report("strip of " + JSONV::strRepr(texts[i]) + " gave " + JSONV::strRepr(JSONV::strip(texts[i])));
  }
  int equalPairs = 0, orderedPairs = 0;
  // All neighbours are compared: 2500 pairs of twins and the 2499 pairs in between, whose
  // documents were generated separately.
  for (std::size_t i = 0; i + 1 < values.size(); ++i) {
    std::istringstream answer(lines[documents.size() + texts.size() + i]);
    std::string equal, order;
    answer >> equal >> order;
    equalPairs += equal == "1";
    if (JSONV::equal(values[i], values[i + 1]) != (equal == "1")) {
      report("equal " + documents[i].substr(0, 200) + " | " + documents[i + 1].substr(0, 200));
    }
    const auto ours = compareValues(values[i], values[i + 1]);
    // The word n stands for a pair Python cannot order and must match an empty result from
    // compareValues; otherwise the word is the order as a number.
    const std::optional<int> python = order == "n" ? std::nullopt : std::optional<int>(std::stoi(order));
    orderedPairs += python.has_value();
    if (ours != python) report("order " + documents[i].substr(0, 200) + " | " + documents[i + 1].substr(0, 200));
  }
  EXPECT_EQ(mismatches, 0);
  // The corpus is only worth its run when both kinds of pairs are common.
  EXPECT_GT(equalPairs, 1000);
  EXPECT_GT(orderedPairs, 1000);
}

}  // namespace
}  // namespace quv::workflow
