// The inflater beside zlib: what zlib's raw deflate writes inflates to the same bytes, what the stored-block
// writer makes zlib inflates back, and the listed divergences where ours is the more lenient on purpose.
#include <gtest/gtest.h>

#include <random>

#include "deflate_writer.h"
#include "engine/workflow/pack/flate.h"
#include "support/raw_zlib.h"

namespace quv {
namespace {

constexpr std::size_t kNoLimit = std::size_t{1} << 24;

std::vector<std::pair<std::string, std::string>> inputs() {
  std::mt19937_64 rng(1951);
  std::string text;
  while (text.size() < 50000) {
    text += "The workflow pack is a raw DEFLATE payload sealed with AES-256-GCM; line " + std::to_string(rng() % 1000) +
            " of the pack's documents.\n";
  }
  std::string random(20000, '\0');
  for (char& c : random) c = static_cast<char>(rng());
  std::string repeats;
  while (repeats.size() < (1 << 20)) repeats += "abcabcabd";
  repeats.resize(1 << 20);
  std::string seventyThousand(70000, '\0');
  for (std::size_t i = 0; i < seventyThousand.size(); ++i) {
    seventyThousand[i] = static_cast<char>(i % 251 < 200 ? 'a' + i % 7 : rng());
  }
  return {{"empty", ""},
          {"one byte", "x"},
          {"text", text},
          {"random", random},
          {"1 MiB of repeats", repeats},
          {"70,000 bytes", seventyThousand}};
}

TEST(FlateZlib, InflatesWhatZlibWrites) {
  const std::pair<const char*, int> strategies[] = {{"default", Z_DEFAULT_STRATEGY},
                                                    {"filtered", Z_FILTERED},
                                                    {"huffman only", Z_HUFFMAN_ONLY},
                                                    {"rle", Z_RLE},
                                                    {"fixed", Z_FIXED}};
  for (const auto& [name, data] : inputs()) {
    for (int level = 0; level <= 9; ++level) {
      for (const auto& [strategyName, strategy] : strategies) {
        const std::string stream = test::rawDeflate(data, level, strategy);
        const auto out = Flate::inflate(stream, kNoLimit);
        ASSERT_TRUE(out.has_value()) << name << ", level " << level << ", " << strategyName << ": "
                                     << out.error().message;
        ASSERT_TRUE(*out == data) << name << ", level " << level << ", " << strategyName;
        // The output's own size is the limit that just fits.
        if (!data.empty() && data.size() < 100000) {
          EXPECT_EQ(Flate::inflate(stream, data.size() - 1).error().message, "too large")
              << name << ", level " << level << ", " << strategyName;
        }
      }
    }
  }
}

TEST(FlateZlib, ZlibInflatesStoredBlocks) {
  std::mt19937_64 rng(65535);
  for (const std::size_t size : {0, 1, 65535, 65536, 200000}) {
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    const auto out = test::rawInflate(Flate::deflateStored(data), size);
    ASSERT_TRUE(out.has_value()) << size;
    EXPECT_TRUE(*out == data) << size;
  }
}

// Where the two differ on purpose: ours takes incomplete codes and a literal code without end-of-block (a
// stream fails only when it needs the missing code), and it stops at its own output limit.
TEST(FlateZlib, ListedDivergences) {
  std::vector<int> literals(257, 0);
  literals[256] = 1;
  literals['a'] = 2;  // "11" left unused
  test::DeflateWriter incomplete;
  auto codes = test::dynamicHeader(incomplete, true, literals, {1});
  incomplete.code(codes.literals['a']).code(codes.literals[256]);
  std::string message;
  EXPECT_FALSE(test::rawInflate(incomplete.bytes(), kNoLimit, &message).has_value());
  EXPECT_EQ(message, "invalid literal/lengths set");
  EXPECT_EQ(Flate::inflate(incomplete.bytes(), kNoLimit).value(), "a");

  // An incomplete code-length code: 0 to 15 at 4 bits but 15 left out.
  test::DeflateWriter lengths;
  lengths.header(true, 2).bits(0, 5).bits(0, 5).bits(19 - 4, 4);
  static constexpr int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (const int symbol : order) lengths.bits(symbol < 15 ? 4 : 0, 3);
  std::vector<int> complete(257, 0);
  complete[256] = 1;
  complete['b'] = 1;
  for (const int length : complete) lengths.code(static_cast<std::uint32_t>(length), 4);
  lengths.code(1, 4);
  codes.literals = test::canonicalCodes(complete);
  lengths.code(codes.literals['b']).code(codes.literals[256]);
  EXPECT_FALSE(test::rawInflate(lengths.bytes(), kNoLimit, &message).has_value());
  EXPECT_EQ(message, "invalid code lengths set");
  EXPECT_EQ(Flate::inflate(lengths.bytes(), kNoLimit).value(), "b");

  // No end-of-block code: zlib refuses the header, ours reads on until the input ends.
  std::vector<int> noEnd(257, 0);
  noEnd['a'] = 1;
  noEnd['c'] = 1;
  test::DeflateWriter endless;
  codes = test::dynamicHeader(endless, true, noEnd, {1});
  endless.code(codes.literals['a']).code(codes.literals['c']);
  EXPECT_FALSE(test::rawInflate(endless.bytes(), kNoLimit, &message).has_value());
  EXPECT_EQ(message, "invalid code -- missing end-of-block");
  EXPECT_EQ(Flate::inflate(endless.bytes(), kNoLimit).error().message, "unexpected end");

  // The limit: zlib inflates all of it, ours stops at the caller's ceiling.
  const std::string data(100000, 'q');
  const std::string stream = test::rawDeflate(data, 9, Z_DEFAULT_STRATEGY);
  EXPECT_EQ(test::rawInflate(stream, data.size()), data);
  EXPECT_EQ(Flate::inflate(stream, 65536).error().message, "too large");
}

}  // namespace
}  // namespace quv
