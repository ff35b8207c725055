/*
 * Checks SHA-256 results against fixed digests of known messages, OpenSSL's digest of the same
 * bytes, and the sha256sum tool run on a file holding them. The helpers give each outside answer
 * as lowercase hex, so results compare as plain strings. Random inputs come from fixed seeds, so a
 * failing length or split fails again on the next run. One-shot calls and the update/finish path
 * are held to the same answers, and the two block functions are compared directly, without
 * padding.
 */
#include "engine/base/sha256.h"

#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "engine/base/sha256_blocks.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

std::string opensslHex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr), 1);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out.push_back(kHex[md[i] >> 4]);
    out.push_back(kHex[md[i] & 0xF]);
  }
  return out;
}

// The tool prints the digest before the file name, so the first 64 characters are the hex. An
// empty or short result, when the command cannot run, fails the caller's comparison.
std::string sha256sumOf(const std::filesystem::path& file) {
  const std::string command = "sha256sum '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char buf[65] = {};
  const std::size_t n = std::fread(buf, 1, 64, pipe);
  ::pclose(pipe);
  return std::string(buf, n);
}

std::string randomBytes(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

TEST(SHA256, PublishedVectors) {
  EXPECT_EQ(SHA256::hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(SHA256::hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(SHA256::hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(SHA256::digestText("abc"), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const SHA256::Digest d = SHA256::digest("abc");
  EXPECT_EQ(d[0], 0xba);
  EXPECT_EQ(d[31], 0xad);
}

TEST(SHA256, PaddingEdgesMatchOpenSSLAndSha256sum) {
  test::TempDir dir;
  // Padding adds one marker byte and an 8-byte length: 55 + 1 + 8 = 64 still fits one block, while
  // 56 spills into a second. 119 and 120 are the same edge one block later.
  for (std::size_t n : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129}) {
    const std::string data = randomBytes(n, n);
    const std::string ours = SHA256::hex(data);
    EXPECT_EQ(ours, opensslHex(data)) << n << " bytes";
    EXPECT_EQ(ours, sha256sumOf(dir.write("in" + std::to_string(n), data))) << n << " bytes";
    EXPECT_EQ(ours.size(), 64u);
    EXPECT_EQ(ours.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
}

TEST(SHA256, PiecesAtEverySplitGiveTheWholeDigest) {
  const std::string data = randomBytes(200, 1);
  const std::string expected = opensslHex(data);
  for (std::size_t i = 0; i <= data.size(); ++i) {
    // The pieces are [0, i), [i, j) and [j, 200). Some are empty, as when i is 0 or j equals i,
    // and an empty update must change nothing.
    for (std::size_t j = i; j <= data.size(); j += 7) {
      SHA256 hasher;
      hasher.update(std::string_view(data).substr(0, i));
      hasher.update(std::string_view(data).substr(i, j - i));
      hasher.update(std::string_view(data).substr(j));
      ASSERT_EQ(SHA256::hex(hasher.finish()), expected) << "split at " << i << " and " << j;
    }
  }
  SHA256 reused;
  reused.update("garbage from an earlier message");
  (void)reused.finish();
  reused.update(data);
  EXPECT_EQ(SHA256::hex(reused.finish()), expected) << "finish starts the hasher over";
}

TEST(SHA256, LargeInputInRandomPieces) {
  const std::string data = randomBytes(8 << 20, 99);
  std::mt19937 rng(3);
  SHA256 hasher;
  for (std::size_t at = 0; at < data.size();) {
    // A draw of 0 feeds an empty piece and leaves the position alone; the next draw moves on.
    const std::size_t n = std::min<std::size_t>(rng() % 5000, data.size() - at);
    hasher.update(std::string_view(data).substr(at, n));
    at += n;
  }
  const std::string expected = opensslHex(data);
  EXPECT_EQ(SHA256::hex(hasher.finish()), expected);
  EXPECT_EQ(SHA256::hex(data), expected);
}

// The digests above go through the processor's SHA instructions where it has them; the portable block
// function must give the same states.
TEST(SHA256, PortableAndAcceleratedBlocksAgree) {
  const std::string data = randomBytes(64 * 40, 7);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  for (std::size_t count : {1, 2, 3, 17, 40}) {
    // Arbitrary chaining values, not the standard starting state. The copy must be taken before
    // the portable call, which updates its state in place.
    sha256_blocks::State portable{1, 2, 3, 4, 5, 6, 7, static_cast<std::uint32_t>(count)};
    sha256_blocks::State accelerated = portable;
    sha256_blocks::portable(portable, bytes, count);
    if (!sha256_blocks::accelerated(accelerated, bytes, count)) GTEST_SKIP() << "no SHA instructions here";
    EXPECT_EQ(portable, accelerated) << count << " blocks";
  }
}

}  // namespace
}  // namespace quv
