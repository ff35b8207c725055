// The block readers of a plain string (where it ends, its escapes decoded), every way, against the reader that
// looks at one special byte at a time (takeString): the same end, the same verdict and the same text, wherever
// the escapes fall against the blocks; and the marks of a text's special bytes, every way, against its bytes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/cpu_features.h"
#include "engine/json/plain_json_scan.h"

namespace quv::plain_json_scan {
namespace {

// A text held in a buffer of exactly its size, so that a read past its end is out of bounds.
class Exact {
 public:
  explicit Exact(std::string_view text) : bytes_(new char[text.size()]), size_(text.size()) {
    std::copy(text.begin(), text.end(), bytes_.get());
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

struct Way {
  const char* name;
  std::size_t (*end)(std::string_view, std::size_t, bool&);
  void (*unescape)(std::string_view, std::string&);
};

// The end as a reader of the text's marks finds it.
std::size_t markedEnd(std::string_view text, std::size_t at, bool& escaped) {
  std::vector<SpecialMarks> marks((text.size() + 63) / 64);
  markSpecials(text, marks.data());
  return markedStringEnd(marks.data(), text, at, escaped);
}

std::vector<Way> ways() {
  std::vector<Way> all{
      {"as the scan reads", plainStringEnd, unescapeInto},
      {"from the marks", markedEnd, unescapeInto},
      {"plain",
       [](std::string_view text, std::size_t at, bool& escaped) {
         return stringEndInBlocksPlainly(text, at, at, false, escaped);
       },
       unescapePlainly},
  };
#if defined(__x86_64__)
  if (cpu::haveAVX2()) {
    all.push_back({"AVX2",
                   [](std::string_view text, std::size_t at, bool& escaped) {
                     return stringEndInBlocksWithAVX2(text, at, at, false, escaped);
                   },
                   unescapeWithAVX2});
  }
  if (cpu::haveAVX512Bytes()) {
    all.push_back({"AVX-512",
                   [](std::string_view text, std::size_t at, bool& escaped) {
                     return stringEndInBlocksWithAVX512(text, at, at, false, escaped);
                   },
                   unescapeWithAVX512});
  }
#endif
  return all;
}

// Checks the string that starts `from` bytes into `text` (just past its opening quote) against takeString.
void checkAlike(std::string_view whole, std::size_t from) {
  const Exact exact(whole);
  const std::string_view text = exact.view();
  std::string_view rest = text.substr(from);
  std::string scratch;
  const std::optional<std::string_view> expected = takeString(rest, scratch);
  const std::size_t expectedEnd = expected ? text.size() - rest.size() - 1 : std::string_view::npos;
  const std::string shown = "string from " + std::to_string(from) + " of: " + std::string(whole);
  for (const Way& way : ways()) {
    bool escaped = false;
    const std::size_t end = way.end(text, from, escaped);
    ASSERT_EQ(end, expectedEnd) << way.name << ", " << shown;
    if (end == std::string_view::npos) continue;
    const std::string_view raw = text.substr(from, end - from);
    EXPECT_EQ(escaped, raw.find('\\') != std::string_view::npos) << way.name << ", " << shown;
    std::string decoded = "left over from before";
    way.unescape(Exact(raw).view(), decoded);
    EXPECT_EQ(decoded, *expected) << way.name << ", " << shown;
  }
}

TEST(PlainJSONString, EscapesAtTheEdgesOfTheBlocks) {
  const std::string letters(70, 'a');
  struct Case {
    const char* what;
    std::string body;  // the string's text after its opening quote, with what follows it
  };
  std::vector<Case> cases{
      {"empty", "\"rest"},
      {"no end", letters},
      {"cut escape", letters.substr(0, 63) + "\\"},
      {"an escaped quote as the 65th byte", letters.substr(0, 63) + "\\\"" + letters + "\""},
      {"an escaped backslash over the edge", letters.substr(0, 63) + "\\\\\"x"},
      {"backslash runs", letters.substr(0, 60) + "\\\\\\\\\\\"\\\\\"tail"},
      {"a bad escape after the end", letters.substr(0, 10) + "\"\\x" + letters},
      {"a bad escape before the end", letters.substr(0, 10) + "\\x\"" + letters},
      {"a control character after the end", letters + "\"\x01" + letters},
      {"a control character before the end", letters + "\x01\"" + letters},
      {"a bad byte after the end", letters.substr(0, 20) + "\"\xff" + letters},
      {"a bad byte before the end", letters.substr(0, 20) + "\xff\"" + letters},
      {"wide letters", "d\xc3\xa9j\xc3\xa0 " + letters + "\xed\x95\x9c\"}"},
      {"a cut wide letter at the end", letters + "\xc3\""},
      {"every escape", "\\\"\\\\\\/\\b\\f\\n\\r\\t" + letters + "\\u0041\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every place against the blocks: the string starts at each offset of a block of 64.
    for (std::size_t shift = 0; shift < 65; ++shift) checkAlike(std::string(shift, ' ') + c.body, shift);
  }
}

TEST(PlainJSONString, RandomStringsReadAlike) {
  // Mostly letters, with the bytes that matter often enough that several fall in one block.
  const std::vector<std::string> pieces{"a", "b", " ", "\"", "\\", "\\\"", "\\\\", "\\n", "\\/", "\\x", "\\u00e9",
                                        "\x01", "\t", "\xc3\xa9", "\xc3", "\xe2\x82\xac", "\xff"};
  std::mt19937 random(146);
  for (int round = 0; round < 4000; ++round) {
    std::string body;
    const int count = static_cast<int>(random() % 300);
    const unsigned rare = 4 + random() % 40;  // one piece in `rare` is not a letter
    for (int i = 0; i < count; ++i) {
      body += random() % rare == 0 ? pieces[3 + random() % (pieces.size() - 3)] : pieces[random() % 3];
    }
    const std::size_t shift = random() % 64;
    checkAlike(std::string(shift, '{') + body, shift);
  }
}

TEST(PlainJSONString, LongTextsWithEscapesDecodeAlike) {
  // Decoding alone, on texts plainStringEnd would read: long runs, and escapes at every step of 16 and 32.
  for (std::size_t gap : {1u, 2u, 14u, 15u, 16u, 17u, 30u, 31u, 32u, 33u, 63u, 64u, 100u}) {
    std::string raw;
    std::string expected;
    for (int i = 0; raw.size() < 1000; ++i) {
      raw += std::string(gap, 'x');
      expected += std::string(gap, 'x');
      const char* escapes[] = {"\\\"", "\\\\", "\\n", "\\t", "\\/"};
      const char decoded[] = {'"', '\\', '\n', '\t', '/'};
      raw += escapes[i % 5];
      expected += decoded[i % 5];
    }
    for (const Way& way : ways()) {
      std::string out;
      way.unescape(Exact(raw).view(), out);
      EXPECT_EQ(out, expected) << way.name << ", gap " << gap;
    }
  }
}

TEST(PlainJSONString, MarksAreTheSpecialBytesOfEveryWay) {
  struct MarkWay {
    const char* name;
    void (*mark)(std::string_view, SpecialMarks*);
  };
  std::vector<MarkWay> markWays{{"plain", markSpecialsPlainly}};
#if defined(__x86_64__)
  if (cpu::haveAVX2()) markWays.push_back({"AVX2", markSpecialsWithAVX2});
  if (cpu::haveAVX512Bytes()) markWays.push_back({"AVX-512", markSpecialsWithAVX512});
#endif
  const std::string pieces[] = {"a", "\"", "\\", "\x01", "\x1f", " ", "\x7f", "\x80", "\xff", std::string(1, '\0')};
  std::mt19937 random(64);
  // Every length around the blocks' edges, each byte of a piece chosen at random.
  for (std::size_t size = 0; size <= 200; ++size) {
    std::string body;
    while (body.size() < size) body += pieces[random() % std::size(pieces)];
    body.resize(size);
    const Exact exact(body);
    std::vector<SpecialMarks> expected((size + 63) / 64);
    for (std::size_t i = 0; i < size; ++i) {
      const auto c = static_cast<unsigned char>(body[i]);
      const std::uint64_t bit = std::uint64_t{1} << (i % 64);
      if (c == '"' || c == '\\' || c < 0x20) expected[i / 64].specials |= bit;
      if (c == '"') expected[i / 64].quotes |= bit;
      if (c >= 0x80) expected[i / 64].high |= bit;
    }
    for (const MarkWay& way : markWays) {
      // Set bits to start with: every word must be written whole.
      const std::uint64_t all = ~std::uint64_t{0};
      std::vector<SpecialMarks> marks(expected.size(), SpecialMarks{all, all, all});
      way.mark(exact.view(), marks.data());
      for (std::size_t w = 0; w < expected.size(); ++w) {
        EXPECT_EQ(marks[w].specials, expected[w].specials) << way.name << ", size " << size << ", word " << w;
        EXPECT_EQ(marks[w].quotes, expected[w].quotes) << way.name << ", size " << size << ", word " << w;
        EXPECT_EQ(marks[w].high, expected[w].high) << way.name << ", size " << size << ", word " << w;
      }
    }
  }
}

}  // namespace
}  // namespace quv::plain_json_scan
