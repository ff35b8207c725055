/*
 * Checks random UUIDs, random bytes and their hex text, along with the strict test for lower-case
 * UUIDs. Random output has no fixed answer, so the tests look at form, distinctness and rough
 * distribution, with bounds that chance will practically never cross.
 */
#include "engine/base/ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

namespace quv::ids {
namespace {

bool isHex(char c, bool upper) {
  return (c >= '0' && c <= '9') || (upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f'));
}

void expectVersion4(const std::string& id, bool upper) {
  // An ASSERT leaves only this helper, not the calling test; it keeps the fixed positions read
  // below within the string.
  ASSERT_EQ(id.size(), 36u) << id;
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(id[i], '-') << id;
    } else {
      EXPECT_TRUE(isHex(id[i], upper)) << id;
    }
  }
  EXPECT_EQ(id[14], '4') << id;
  // The digit at 19 holds the variant, whose top two bits are 10, so only 8, 9, a and b can
  // appear.
  EXPECT_NE(std::string(upper ? "89AB" : "89ab").find(id[19]), std::string::npos) << id;
}

TEST(Ids, UuidsAreVersion4InTheAskedCaseAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string upper = uuidUpper();
    const std::string lower = uuidLower();
    expectVersion4(upper, true);
    expectVersion4(lower, false);
    EXPECT_TRUE(isCanonicalLowerUUID(lower));
    // An upper-case one is canonical lower only when it happens to hold no letter.
    const bool letters = std::ranges::any_of(upper, [](char c) { return c >= 'A' && c <= 'F'; });
    EXPECT_EQ(isCanonicalLowerUUID(upper), !letters) << upper;
    seen.insert(lower);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Ids, CanonicalLowerUuidCheck) {
  EXPECT_TRUE(isCanonicalLowerUUID("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
  EXPECT_TRUE(isCanonicalLowerUUID("00000000-0000-0000-0000-000000000000"));
  // Each entry breaks one rule, such as letter case, hyphens, length, braces or a non-hex letter.
  for (const char* text : {"", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "e621e1f8c36c495a93fc0c247a3e6e5f",
                           "e621e1f8-c36c-495a-93fc-0c247a3e6e5", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f0",
                           "{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}", "e621e1f8-c36c-495a-93fc_0c247a3e6e5f",
                           "g621e1f8-c36c-495a-93fc-0c247a3e6e5f", "e621e1f8-c36c-495a-93fc-0c247a3e6e5F"}) {
    EXPECT_FALSE(isCanonicalLowerUUID(text)) << text;
  }
}

TEST(Ids, RandomHexAndBytes) {
  EXPECT_EQ(randomHex(0), "");
  const std::string hex = randomHex(16);
  ASSERT_EQ(hex.size(), 32u);
  for (char c : hex) EXPECT_TRUE(isHex(c, false)) << hex;
  EXPECT_NE(randomHex(16), randomHex(16));

  // A large buffer is filled throughout, not just its first chunk.
  std::vector<std::uint8_t> big(1 << 20, 0);
  randomBytes(big);
  std::size_t zeros = 0;
  for (std::uint8_t b : big) zeros += b == 0;
  // About one byte in 256 is zero by chance, near 4096 of the 1048576; the bound is twice that,
  // 8192, which a sizeable unfilled stretch would far exceed.
  EXPECT_LT(zeros, big.size() / 128);
}

TEST(Ids, HexLower) {
  const std::array<std::uint8_t, 4> bytes{0x00, 0x0f, 0xa0, 0xff};
  // Each byte gives two digits, so 0x0f keeps its leading zero.
  EXPECT_EQ(hexLower(bytes), "000fa0ff");
  EXPECT_EQ(hexLower({}), "");
}

}  // namespace
}  // namespace quv::ids
