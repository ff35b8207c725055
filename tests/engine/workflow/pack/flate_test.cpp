/*
 * Checks the raw DEFLATE decoder and the stored-block writer against streams laid out by hand.
 * DeflateWriter and the small builders below put together fixed and dynamic blocks bit by bit,
 * while hexStream spells out stored blocks as bytes. Flate::inflate returns either the output or a
 * Failure, whose message is compared word for word. Tables of cases cover failures, successes and
 * the output limit; deflateStored is checked by its bytes and by inflating its result again.
 */
#include "engine/workflow/pack/flate.h"

#include <gtest/gtest.h>

#include "deflate_writer.h"

namespace quv {
namespace {

using test::DeflateWriter;

// Added after a damaged stream so that the decoder has bits left to read and reports the damage
// itself, not "unexpected end".
const std::string kPadding(8, '\0');
// 1,048,576 bytes, above the largest output in these tests (65,536), so the limit plays no part
// where this is passed.
constexpr std::size_t kNoLimit = 1 << 20;

// Takes ints because a value such as 0xff does not fit a signed char in a braced list without
// narrowing.
std::string hexStream(std::initializer_list<int> bytes) {
  std::string out;
  for (const int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// A dynamic block whose code-length code is given by the first four lengths of the standard order, that is
// for the code-length symbols 16, 17, 18 and 0 (HLIT 257, HDIST 1).
DeflateWriter codeLengthHeader(int for16, int for17, int for18, int for0) {
  DeflateWriter out;
  // The three zero counts mean 257 literal/length codes, 1 distance code and 4 code-length
  // entries, so 258 lengths must follow the header.
  out.header(true, 2).bits(0, 5).bits(0, 5).bits(0, 4);
  // Three bits per length, where 0 leaves the symbol without a code. The header ends here, after
  // 29 bits, and the caller goes on with codes from this code-length code.
  out.bits(for16, 3).bits(for17, 3).bits(for18, 3).bits(for0, 3);
  return out;
}

// A fixed block of the literals of `text`, then the end of the block.
std::string fixedLiterals(const std::string& text) {
  DeflateWriter out;
  out.header(true, 1);
  // The unsigned char matters: a byte of 0x80 or more must become symbol 128 to 255, not a
  // negative number.
  for (const unsigned char c : text) out.fixedSymbol(c);
  return out.fixedSymbol(256).bytes();
}

// One literal 'z', then a copy of 258 bytes from 1 back: 259 times 'z'.
std::string literalAndLongCopy() {
  // Symbol 285 is length 258 and distance symbol 0 is distance 1, both without extra bits, so none
  // are written between the codes.
  return DeflateWriter().header(true, 1).fixedSymbol('z').fixedSymbol(285).fixedDistance(0).fixedSymbol(256).bytes();
}

// `message` has two uses: the expected error text in the failure table and the expected output in
// the table of streams that inflate.
struct Case {
  const char* what;
  std::string stream;
  std::size_t limit;
  std::string message;
};

TEST(Flate, EveryFailureFromAHandBuiltStream) {
  // The repeat cases count against 258 lengths. Symbol 18 with extra bits 127 stands for 11 + 127
  // = 138 zeros, so two of them make 276. In the case for 17, 138 + (11 + 106) = 255 zeros still
  // fit, and 17 with extra bits 2 adds 3 + 2 = 5 more, reaching 260.
  const Case cases[] = {
      {"no input", "", kNoLimit, "unexpected end"},
      {"a stored block cut short", hexStream({0x01, 0x05, 0x00, 0xfa, 0xff, 'a', 'b', 'c'}), kNoLimit,
       "unexpected end"},
      {"a stored header cut short", hexStream({0x01, 0x05, 0x00, 0xfa}), kNoLimit, "unexpected end"},
      {"a fixed block without its end", DeflateWriter().header(true, 1).fixedSymbol('a').bytes(), kNoLimit,
       "unexpected end"},
      {"a final bit never set", hexStream({0x00, 0x00, 0x00, 0xff, 0xff}), kNoLimit, "unexpected end"},
      {"block type 3", DeflateWriter().header(true, 3).bytes() + kPadding, kNoLimit, "bad block type"},
      {"stored LEN and NLEN", hexStream({0x01, 0x00, 0x00, 0xff, 0xfe}), kNoLimit, "stored block length check"},
      {"HLIT 287", DeflateWriter().header(true, 2).bits(30, 5).bits(0, 5).bits(0, 4).bytes() + kPadding, kNoLimit,
       "bad counts"},
      {"HDIST 31", DeflateWriter().header(true, 2).bits(0, 5).bits(30, 5).bits(0, 4).bytes() + kPadding, kNoLimit,
       "bad counts"},
      // Code-length code: 16 is "0", 17 is "10", 18 is "11".
      {"16 first", codeLengthHeader(1, 2, 2, 0).code(0, 1).bytes() + kPadding, kNoLimit, "repeat without a length"},
      {"18 past HLIT + HDIST",
       codeLengthHeader(1, 2, 2, 0).code(3, 2).bits(127, 7).code(3, 2).bits(127, 7).bytes() + kPadding, kNoLimit,
       "too many lengths"},
      {"17 past HLIT + HDIST",
       codeLengthHeader(1, 2, 2, 0).code(3, 2).bits(127, 7).code(3, 2).bits(106, 7).code(2, 2).bits(2, 3).bytes() +
           kPadding,
       kNoLimit, "too many lengths"},
      {"three one-bit code-length codes", codeLengthHeader(1, 1, 1, 0).bytes() + kPadding, kNoLimit,
       "over-subscribed code"},
      {"an unused code-length code", codeLengthHeader(1, 0, 0, 0).code(1, 1).bytes() + std::string(4, '\xff'), kNoLimit,
       "bad code"},
      {"length symbol 286", DeflateWriter().header(true, 1).fixedSymbol(286).bytes() + kPadding, kNoLimit,
       "bad length symbol"},
      {"length symbol 287", DeflateWriter().header(true, 1).fixedSymbol(287).bytes() + kPadding, kNoLimit,
       "bad length symbol"},
      {"distance symbol 30",
       DeflateWriter().header(true, 1).fixedSymbol('a').fixedSymbol(257).fixedDistance(30).bytes() + kPadding, kNoLimit,
       "bad distance symbol"},
      {"distance symbol 31",
       DeflateWriter().header(true, 1).fixedSymbol('a').fixedSymbol(257).fixedDistance(31).bytes() + kPadding, kNoLimit,
       "bad distance symbol"},
      {"distance 1 with no output",
       DeflateWriter().header(true, 1).fixedSymbol(257).fixedDistance(0).bytes() + kPadding, kNoLimit,
       "distance too far back"},
      {"distance 3 after two bytes",
       DeflateWriter().header(true, 1).fixedSymbol('a').fixedSymbol('b').fixedSymbol(257).fixedDistance(2).bytes() +
           kPadding,
       kNoLimit, "distance too far back"},
  };
  for (const auto& c : cases) {
    const auto out = Flate::inflate(c.stream, c.limit);
    ASSERT_FALSE(out.has_value()) << c.what;
    EXPECT_EQ(out.error(), Flate::Failure{c.message}) << c.what;
  }
}

TEST(Flate, OverSubscribedAndIncompleteLiteralCodes) {
  std::vector<int> literals(257, 0);
  literals[256] = 1;
  literals['a'] = 1;
  literals['b'] = 1;
  DeflateWriter over;
  test::dynamicHeader(over, true, literals, {1});
  EXPECT_EQ(Flate::inflate(over.bytes() + kPadding, kNoLimit).error().message, "over-subscribed code");

  // End of block "0", 'a' "10", and "11" left unused: accepted until a stream needs the missing code.
  literals['b'] = 0;
  literals['a'] = 2;
  DeflateWriter incomplete;
  const auto codes = test::dynamicHeader(incomplete, true, literals, {1});
  // Copied after the header and before any data, half-filled byte included, so both streams go on
  // from the same bit.
  DeflateWriter unused = incomplete;
  incomplete.code(codes.literals['a']).code(codes.literals['a']).code(codes.literals[256]);
  EXPECT_EQ(Flate::inflate(incomplete.bytes(), kNoLimit).value(), "aa");
  unused.code(codes.literals['a']).code(3, 2);
  EXPECT_EQ(Flate::inflate(unused.bytes() + kPadding, kNoLimit).error().message, "bad code");
}

TEST(Flate, StreamsThatInflate) {
  // In the stored-then-fixed case the first byte 0x00 leaves the final bit clear, and stored data
  // ends on a byte boundary, so the fixed block can simply be appended. In the last case symbol
  // 258 is length 4 and distance symbol 2 is distance 3, so "abc" grows by "abca" to 7 bytes.
  const Case cases[] = {
      {"an empty stored block", hexStream({0x01, 0x00, 0x00, 0xff, 0xff}), kNoLimit, ""},
      {"a copy that overlaps its output", literalAndLongCopy(), kNoLimit, std::string(259, 'z')},
      {"bytes after the final block", Flate::deflateStored("abc") + "not deflate at all", kNoLimit, "abc"},
      {"a stored block, then a fixed one",
       hexStream({0x00, 0x02, 0x00, 0xfd, 0xff, 'h', 'i'}) + fixedLiterals(" there"), kNoLimit, "hi there"},
      {"a pattern copied from 3 back",
       DeflateWriter()
           .header(true, 1)
           .fixedSymbol('a')
           .fixedSymbol('b')
           .fixedSymbol('c')
           .fixedSymbol(258)
           .fixedDistance(2)
           .fixedSymbol(256)
           .bytes(),
       kNoLimit, "abcabca"},
  };
  for (const auto& c : cases) {
    const auto out = Flate::inflate(c.stream, c.limit);
    ASSERT_TRUE(out.has_value()) << c.what << ": " << out.error().message;
    EXPECT_EQ(*out, c.message) << c.what;
  }
}

// A limit of N takes exactly N bytes of output and refuses the first byte beyond, whichever kind of block
// would write it.
TEST(Flate, LimitIsExact) {
  const struct {
    const char* what;
    std::string stream;
    std::size_t size;
  } cases[] = {
      {"stored", Flate::deflateStored("12345"), 5},
      {"literals", fixedLiterals("12345"), 5},
      {"a copy", literalAndLongCopy(), 259},
      {"nothing", Flate::deflateStored(""), 0},
  };
  for (const auto& c : cases) {
    const auto whole = Flate::inflate(c.stream, c.size);
    ASSERT_TRUE(whole.has_value()) << c.what;
    EXPECT_EQ(whole->size(), c.size) << c.what;
    // For size 0, size - 1 would wrap round to the largest size_t and be no limit at all.
    if (c.size == 0) continue;
    const auto over = Flate::inflate(c.stream, c.size - 1);
    ASSERT_FALSE(over.has_value()) << c.what;
    EXPECT_EQ(over.error().message, "too large") << c.what;
  }
  // The limit counts the whole output, over several blocks.
  const std::string twoBlocks = hexStream({0x00, 0x02, 0x00, 0xfd, 0xff, 'h', 'i'}) + Flate::deflateStored("!");
  EXPECT_EQ(Flate::inflate(twoBlocks, 3).value(), "hi!");
  EXPECT_EQ(Flate::inflate(twoBlocks, 2).error().message, "too large");
}

TEST(Flate, DeflateStoredBlocks) {
  // The first byte 0x01 is the final bit with block type 0; then come the 16-bit length and its
  // complement, low byte first.
  EXPECT_EQ(Flate::deflateStored(""), hexStream({0x01, 0x00, 0x00, 0xff, 0xff}));
  EXPECT_EQ(Flate::deflateStored("a"), hexStream({0x01, 0x01, 0x00, 0xfe, 0xff, 'a'}));

  // 65,535 is the largest length 16 bits can hold, so this still fits one block: 5 + 65,535 =
  // 65,540 bytes.
  const std::string one(65535, 'x');
  const std::string stored = Flate::deflateStored(one);
  EXPECT_EQ(stored.size(), 65540u);
  EXPECT_EQ(stored.substr(0, 5), hexStream({0x01, 0xff, 0xff, 0x00, 0x00}));

  // One byte more needs a second block: 65,540 + 5 + 1 = 65,546. The different last byte shows
  // what went into it.
  std::string two(65536, 'y');
  two.back() = 'z';
  const std::string split = Flate::deflateStored(two);
  ASSERT_EQ(split.size(), 65546u);
  EXPECT_EQ(split.substr(0, 5), hexStream({0x00, 0xff, 0xff, 0x00, 0x00}));
  EXPECT_EQ(split.substr(65540), hexStream({0x01, 0x01, 0x00, 0xfe, 0xff, 'z'}));

  for (const std::string* data : {&one, static_cast<const std::string*>(&two)})
    EXPECT_EQ(Flate::inflate(Flate::deflateStored(*data), kNoLimit).value(), *data);
}

}  // namespace
}  // namespace quv
