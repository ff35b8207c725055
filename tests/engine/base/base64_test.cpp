#include "engine/base/base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <random>
#include <string>

namespace quv::base64 {
namespace {

// OpenSSL's block encoder, the reference for random inputs.
std::string opensslEncode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

TEST(Base64, KnownVectorsBothWays) {
  // RFC 4648 section 10, and bytes that use the last two letters of the alphabet.
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {"\xFF\xFE", "//4="},
                                                         {std::string("\0\0\0", 3), "AAAA"},
                                                         {"\xFB\xFF", "+/8="}};
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(encode(plain), coded) << coded;
    EXPECT_EQ(decode(coded), plain) << coded;
  }
}

TEST(Base64, RoundTripsRandomBytesAndAgreesWithOpenSSL) {
  std::mt19937 rng(7);
  for (std::size_t size = 0; size < 300; ++size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    const std::string coded = encode(bytes);
    ASSERT_EQ(coded, opensslEncode(bytes)) << size;
    ASSERT_EQ(decode(coded), bytes) << size;
  }
}

TEST(Base64, StrictDecodingRefusesAnythingButCanonicalShape) {
  using namespace std::string_literals;
  const std::string bad[] = {"Zg",     "Zg=",   "Zm8",    "Zg==Zg==",   "Z===",    "====",     "=Zm8",
                             "Zm=8",   " Zm8=", "Zm8=\n", "Zm9v\nYmFy", "Zm 9v",   "Zm9v\r\n", "-_8=",
                             "Zm9v\t", "A",     "AAAAA",  "Zm9vYmFy=",  "Zm8=\0"s, "Zm\08"s,   "\0\0\0\0"s};
  for (const auto& text : bad) EXPECT_FALSE(decode(text)) << text;
  // Leftover bits in the last character are ignored, as most decoders do.
  EXPECT_EQ(decode("Zh=="), "f");
  EXPECT_EQ(decode("Zm9="), "fo");
  // Refused on request: only the spelling encode writes passes, every other check stays.
  EXPECT_FALSE(decode("Zh==", LeftOverBits::refused));
  EXPECT_FALSE(decode("Zm9=", LeftOverBits::refused));
  EXPECT_EQ(decode("Zg==", LeftOverBits::refused), "f");
  EXPECT_EQ(decode("Zm8=", LeftOverBits::refused), "fo");
  EXPECT_EQ(decode("Zm9v", LeftOverBits::refused), "foo");
  EXPECT_EQ(decode("", LeftOverBits::refused), "");
  for (const auto& text : bad) EXPECT_FALSE(decode(text, LeftOverBits::refused)) << text;
}

TEST(Base64URL, MatchesTheStandardAlphabetWithoutPaddingAndRoundTrips) {
  EXPECT_EQ(encodeURL(""), "");
  EXPECT_EQ(encodeURL("\xfb\xff\xbf"), "-_-_");
  EXPECT_EQ(encodeURL("f"), "Zg");
  EXPECT_EQ(encodeURL(std::string(32, '\0')).size(), 43u);
  EXPECT_EQ(encodeURL(std::string(64, '\0')).size(), 86u);
  EXPECT_EQ(decodeURL(""), "");
  std::mt19937 rng(7);
  for (std::size_t n = 0; n < 70; ++n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    std::string expected = opensslEncode(bytes);
    std::erase(expected, '=');
    std::ranges::replace(expected, '+', '-');
    std::ranges::replace(expected, '/', '_');
    EXPECT_EQ(encodeURL(bytes), expected);
    EXPECT_EQ(decodeURL(expected), bytes) << expected;
  }
}

TEST(Base64URL, DecodingRefusesEveryOtherSpelling) {
  using namespace std::string_literals;
  // Padding, the standard alphabet, white space, impossible lengths, NUL; and texts whose last character
  // carries set bits that no byte fills ("Zh" and "Zm9" would decode to "f" and "fo" if those bits were
  // ignored, a second spelling of the same bytes).
  const std::string bad[] = {"Zg==",  "Zg=",    "Zm8=", "+_8", "-/8", "Zm 9", " Zm9", "Zm9\n",  "A",
                             "AAAAA", "Zm\08"s, "Zh",   "Zm9", "Zp",  "AB",   "AAB",  "AAAAAAB"};
  for (const auto& text : bad) EXPECT_FALSE(decodeURL(text)) << text;
  EXPECT_EQ(decodeURL("Zg"), "f");
  EXPECT_EQ(decodeURL("Zm8"), "fo");
  EXPECT_EQ(decodeURL("-_-_"), "\xfb\xff\xbf");
}

}  // namespace
}  // namespace quv::base64
