#include "engine/workflow/pack/aes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "rsp_vectors.h"

namespace quv {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> arrayFromHex(const std::string& hex) {
  const std::string bytes = test::fromHex(hex);
  EXPECT_EQ(bytes.size(), N) << hex;
  std::array<std::uint8_t, N> out{};
  std::memcpy(out.data(), bytes.data(), std::min(N, bytes.size()));
  return out;
}

std::string hex(const AES::Block& block) {
  return test::toHex(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
}

TEST(AES, SboxIsTheStandardsTable) {
  const auto& box = AES::sbox();
  // FIPS 197 figure 7: the first row, and entries the text works through (0x53 -> 0xed) and the last.
  EXPECT_EQ(test::toHex(std::string_view(reinterpret_cast<const char*>(box.data()), 16)),
            "637c777bf26b6fc53001672bfed7ab76");
  EXPECT_EQ(box[0x53], 0xed);
  EXPECT_EQ(box[0xff], 0x16);
  // A permutation: every byte appears once.
  std::vector<int> seen(256, 0);
  for (const auto b : box) ++seen[b];
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256);
}

TEST(AES, SboxBuiltOnceWhoeverAsksFirst) {
  std::vector<const std::array<std::uint8_t, 256>*> seen(8);
  std::vector<std::jthread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &AES::sbox(); });
  threads.clear();
  for (const auto* table : seen) {
    EXPECT_EQ(table, &AES::sbox());
    EXPECT_EQ((*table)[0], 0x63);
  }
}

TEST(AES, KeyScheduleOfFips197AppendixA3) {
  const auto keys = AES::expand(arrayFromHex<32>("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"));
  const std::string all = test::toHex(std::string_view(reinterpret_cast<const char*>(keys.data()), keys.size()));
  EXPECT_EQ(all.substr(0, 64), "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  EXPECT_EQ(all.substr(64, 8), "9ba35411");   // w8
  EXPECT_EQ(all.substr(472, 8), "706c631e");  // w59
}

// Every entry of the four AESVS files; the DECRYPT entries run forwards (their plaintext encrypts to their
// ciphertext), since the cipher has no inverse direction.
TEST(AES, NistEcbVectors) {
  int entries = 0;
  for (const char* file : {"ECBVarKey256.rsp", "ECBVarTxt256.rsp", "ECBGFSbox256.rsp", "ECBKeySbox256.rsp"}) {
    for (const auto& entry : test::readRsp(file)) {
      const auto keys = AES::expand(arrayFromHex<32>(entry.at("KEY")));
      EXPECT_EQ(hex(AES::encrypt(keys, arrayFromHex<16>(entry.at("PLAINTEXT")))), entry.at("CIPHERTEXT"))
          << file << " " << entry.section << " COUNT " << entry.at("COUNT");
      ++entries;
    }
  }
  EXPECT_EQ(entries, 810);
}

}  // namespace
}  // namespace quv
