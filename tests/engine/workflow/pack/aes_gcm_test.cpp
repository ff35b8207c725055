/*
 * Checks the AES-GCM code against the NIST vector files, against its own failure texts and against
 * its building blocks: counter, keystream and field multiplication. The one-call seal and open are
 * compared with published results, while a Context made from a key and nonce exposes the inner
 * steps. The fixed key and nonce are shared constants that no test changes. A slow multiplication
 * written from the definition serves as the reference for the real one.
 */
#include "engine/workflow/pack/aes_gcm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "rsp_vectors.h"

namespace quv {
namespace {

const std::string kKey(32, '\x42');
// Exactly 12 characters, the only nonce length that seal and open accept.
const std::string kNonce = "nonce-twelve";

std::string bytes(const AES::Block& block) { return std::string(reinterpret_cast<const char*>(block.data()), 16); }

// The 375 entries with 96-bit IVs and 128-bit tags: sealing gives CT followed by Tag.
TEST(AESGCM, NistEncryptVectors) {
  const auto entries = test::readRsp("gcmEncryptExtIV256.rsp");
  // Fixes the number of entries, since a reader that returned none would let the loop below pass
  // without checking anything.
  ASSERT_EQ(entries.size(), 375u);
  for (const auto& entry : entries) {
    const auto sealed = AESGCM::seal(test::fromHex(entry.at("Key")), test::fromHex(entry.at("IV")),
                                     test::fromHex(entry.at("AAD")), test::fromHex(entry.at("PT")));
    ASSERT_TRUE(sealed.has_value()) << entry.section << " Count " << entry.at("Count");
    EXPECT_EQ(test::toHex(*sealed), entry.at("CT") + entry.at("Tag"))
        << entry.section << " Count " << entry.at("Count");
  }
}

// The same selection of the decryption file: the FAIL entries are refused, the others open to PT.
TEST(AESGCM, NistDecryptVectors) {
  const auto entries = test::readRsp("gcmDecrypt256.rsp");
  ASSERT_EQ(entries.size(), 375u);
  // Counted so that the run shows both outcomes really occurred: 191 entries are refused and the
  // other 184 open.
  int refused = 0;
  for (const auto& entry : entries) {
    const auto opened =
        AESGCM::open(test::fromHex(entry.at("Key")), test::fromHex(entry.at("IV")),
                     test::fromHex(entry.at("AAD")), test::fromHex(entry.at("CT") + entry.at("Tag")));
    const std::string where = entry.section + " Count " + entry.at("Count");
    // A refused entry has no plaintext to compare, so the only thing checked is that the failure
    // is the authentication one and not a length error.
    if (entry.fail) {
      ++refused;
      ASSERT_FALSE(opened.has_value()) << where;
      EXPECT_EQ(opened.error().message, "authentication failed") << where;
    } else {
      ASSERT_TRUE(opened.has_value()) << where << ": " << opened.error().message;
      EXPECT_EQ(test::toHex(*opened), entry.at("PT")) << where;
    }
  }
  EXPECT_EQ(refused, 191);
}

TEST(AESGCM, SixteenBytesOpenToNothing) {
  const auto context = AESGCM::Context::make(kKey, kNonce);
  ASSERT_TRUE(context.has_value());
  // With no ciphertext the sealed form is the tag alone, so 16 bytes is the shortest input that
  // can open.
  const std::string tagOnly = bytes(context->tag("header", ""));
  EXPECT_EQ(AESGCM::seal(kKey, kNonce, "header", "").value(), tagOnly);
  const auto opened = AESGCM::open(kKey, kNonce, "header", tagOnly);
  // Success with an empty plaintext has to be told apart from a refusal, so presence is checked
  // before the content.
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(*opened, "");
}

// The checks come in a fixed order: the input's length, then the key, then the nonce, then the tag.
TEST(AESGCM, FailureTextsInTheirOrder) {
  const std::string fifteen(15, 'x');
  const std::string sixteen(16, 'x');
  // Several cases are wrong in more than one way, and the message shows which check came first: a
  // 33-byte key with the nonce "short" reports the key, and a short key with 15 bytes of input
  // reports "truncated".
  struct Case {
    std::string key, nonce, sealed, message;
  } cases[] = {
      {kKey, kNonce, fifteen, "truncated"},
      {std::string(16, 'k'), kNonce, fifteen, "truncated"},
      {"", "", "", "truncated"},
      {std::string(16, 'k'), kNonce, sixteen, "key is 16 bytes, want 32"},
      {std::string(33, 'k'), "short", sixteen, "key is 33 bytes, want 32"},
      {kKey, std::string(8, 'n'), sixteen, "nonce is 8 bytes, want 12"},
      {kKey, "", sixteen, "nonce is 0 bytes, want 12"},
      {kKey, kNonce, sixteen, "authentication failed"},
  };
  for (const auto& c : cases) {
    const auto opened = AESGCM::open(c.key, c.nonce, "", c.sealed);
    ASSERT_FALSE(opened.has_value()) << c.message;
    EXPECT_EQ(opened.error(), AESGCM::Failure{c.message});
  }
  // Sealing has no input length to check, but words its key and nonce failures just as opening
  // does.
  EXPECT_EQ(AESGCM::seal(std::string(16, 'k'), kNonce, "", "x").error().message, "key is 16 bytes, want 32");
  EXPECT_EQ(AESGCM::seal(kKey, std::string(8, 'n'), "", "x").error().message, "nonce is 8 bytes, want 12");
}

// 17 bytes take two counter blocks: inc32(J0) and then J0 with its last word plus 2.
TEST(AESGCM, SecondBlockUsesJ0PlusTwo) {
  const auto context = AESGCM::Context::make(kKey, kNonce);
  ASSERT_TRUE(context.has_value());
  AES::Block j0{};
  std::memcpy(j0.data(), kNonce.data(), 12);
  // For a 12-byte nonce the starting block J0 is the nonce followed by a 32-bit big-endian 1.
  j0[15] = 1;
  EXPECT_EQ(context->j0(), j0);
  AES::Key key;
  std::memcpy(key.data(), kKey.data(), 32);
  const auto roundKeys = AES::expand(key);
  EXPECT_EQ(context->roundKeys(), roundKeys);

  // Encrypting zero bytes gives the keystream itself, because the cipher XORs it with the input.
  const std::string keystream = context->crypt(std::string(17, '\0'));
  ASSERT_EQ(keystream.size(), 17u);
  AES::Block second = j0;
  second[15] = 3;
  AES::Block first = j0;
  // The data starts at counter 2; the block with counter 1 is J0, which GCM keeps for masking the
  // tag.
  first[15] = 2;
  EXPECT_EQ(keystream.substr(0, 16), bytes(AES::encrypt(roundKeys, first)));
  // Of the second block only one byte is used, as 17 = 16 + 1.
  EXPECT_EQ(keystream.substr(16), bytes(AES::encrypt(roundKeys, second)).substr(0, 1));
  EXPECT_EQ(AESGCM::seal(kKey, kNonce, "", std::string(17, 'p'))->size(), 33u);
  EXPECT_EQ(context->crypt(""), "");
}

// The last four bytes count as one big-endian number: 0x000000ff goes to 0x00000100. On overflow
// they wrap to zero without a carry into the 12 bytes before them, which hold the nonce.
TEST(AESGCM, Inc32CountsTheLastWordOnly) {
  struct Case {
    std::string before, after;
  } cases[] = {
      {"000102030405060708090a0b00000001", "000102030405060708090a0b00000002"},
      {"000102030405060708090a0b000000ff", "000102030405060708090a0b00000100"},
      {"ffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffff00000000"},
  };
  for (const auto& c : cases) {
    AES::Block counter;
    std::memcpy(counter.data(), test::fromHex(c.before).data(), 16);
    AESGCM::Context::inc32(counter);
    EXPECT_EQ(test::toHex(bytes(counter)), c.after);
  }
}

// The field's one is the value with only its most significant bit set (GCM reads bits from the left).
TEST(AESGCM, MulInTheGcmField) {
  const AESGCM::Element one{0x8000000000000000ULL, 0};
  const AESGCM::Element x{0x66e94bd4ef8a2c3bULL, 0x884cfa59ca342b2eULL};
  EXPECT_EQ(AESGCM::Context::mul(x, one), x);
  EXPECT_EQ(AESGCM::Context::mul(one, x), x);
  EXPECT_EQ(AESGCM::Context::mul(x, {}), AESGCM::Element{});
  // Multiplying by the element x (the second bit) shifts right once, reducing by 0xe1 when a bit falls off.
  const AESGCM::Element byX{0x4000000000000000ULL, 0};
  EXPECT_EQ(AESGCM::Context::mul(byX, {0, 1}), (AESGCM::Element{0xe100000000000000ULL, 0}));
  // Here the lowest bit is clear, so nothing falls off and no reduction takes place: both halves
  // just move one place to the right.
  EXPECT_EQ(AESGCM::Context::mul(byX, {0x8000000000000000ULL, 2}), (AESGCM::Element{0x4000000000000000ULL, 1}));
  const AESGCM::Element y{0x0388dace60b6a392ULL, 0xf328c2b971b2fe78ULL};
  EXPECT_EQ(AESGCM::Context::mul(x, y), AESGCM::Context::mul(y, x));
}

// The product by the definition (NIST SP 800-38D, algorithm 1): one bit of x at a time from the left.
AESGCM::Element mulByBits(AESGCM::Element x, AESGCM::Element y) {
  AESGCM::Element z, v = y;
  for (int i = 0; i < 128; ++i) {
    // Bit 0 is the top bit of high and bit 64 the top bit of low, matching the left-to-right bit
    // order of GCM.
    const std::uint64_t half = i < 64 ? x.high : x.low;
    if ((half >> (63 - i % 64)) & 1) {
      z.high ^= v.high;
      z.low ^= v.low;
    }
    // The bit that falls off must be read before the shift, and low must be shifted before high,
    // because it takes over the lowest bit of the old high.
    const bool carry = v.low & 1;
    v.low = (v.low >> 1) | (v.high << 63);
    v.high = (v.high >> 1) ^ (carry ? 0xe100000000000000ULL : 0);
  }
  return z;
}

TEST(AESGCM, MulAgreesWithTheBitByBitDefinition) {
  std::mt19937_64 rng(128);
  // All 36 pairs of these halves come first, covering zero, single bits at either end, all ones
  // and regular patterns, before the random values.
  const std::uint64_t edges[] = {0, 1, 0x8000000000000000ULL, ~0ULL, 0x5555555555555555ULL, 0xFFFFFFFF00000000ULL};
  std::vector<AESGCM::Element> values;
  for (auto h : edges) {
    for (auto l : edges) values.push_back({h, l});
  }
  for (int i = 0; i < 20000; ++i) values.push_back({rng(), rng()});
  for (std::size_t i = 0; i + 1 < values.size(); ++i) {
    // Each value is paired with another from the same list: index 0 with 3, index 1 with 10, index
    // 5 with 38. So edge values meet both other edge values and random ones.
    const auto &a = values[i], &b = values[(i * 7 + 3) % values.size()];
    ASSERT_EQ(AESGCM::Context::mul(a, b), mulByBits(a, b)) << i;
  }
}

}  // namespace
}  // namespace quv
