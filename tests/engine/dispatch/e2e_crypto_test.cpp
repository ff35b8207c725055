#include "engine/dispatch/e2e_crypto.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <sstream>

#include "engine/account/ed25519.h"
#include "vectors.h"

namespace quv::e2e_crypto {
namespace {

using test::fromHex;
using test::readVectorBlocks;
using test::toHex;

TEST(E2ECrypto, HMACSHA256MatchesRFC4231) {
  const auto cases = readVectorBlocks("e2e/rfc4231-hmac-sha256.txt", "Len");
  ASSERT_EQ(cases.size(), 6u);
  for (const auto& c : cases) EXPECT_EQ(toHex(hmacSHA256(fromHex(c.at("Key")), fromHex(c.at("Msg")))), c.at("MD"));
  EXPECT_EQ(hmacSHA256("", "").size(), 32u);
}

TEST(E2ECrypto, X25519MatchesRFC7748) {
  const auto cases = readVectorBlocks("e2e/rfc7748-x25519.txt", "COUNT");
  ASSERT_EQ(cases.size(), 3u);
  for (const auto& c : cases) {
    auto key = X25519PrivateKey::fromRaw(fromHex(c.at("INPUT_SCALAR")));
    ASSERT_TRUE(key);
    EXPECT_EQ(toHex(key->agree(fromHex(c.at("INPUT_U"))).value()), c.at("OUTPUT_U"));
    // The raw form is kept as given, not clamped, so a stored key reads back the same.
    EXPECT_EQ(toHex(key->raw()), c.at("INPUT_SCALAR"));
  }
  // RFC 7748 section 6.1: both sides of a Diffie-Hellman exchange.
  auto alice = X25519PrivateKey::fromRaw(fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
  auto bob = X25519PrivateKey::fromRaw(fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
  EXPECT_EQ(toHex(alice->publicKey()), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(alice->agree(bob->publicKey()), bob->agree(alice->publicKey()));
  EXPECT_EQ(toHex(alice->agree(bob->publicKey()).value()),
            "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
}

TEST(E2ECrypto, Ed25519SigningMatchesRFC8032ByteForByte) {
  std::istringstream lines(test::readVectorFile("ed25519/rfc8032-tests.input"));
  std::string line;
  for (int n = 0; n < 3 && std::getline(lines, line); ++n) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string part; std::getline(fields, part, ':');) f.push_back(part);
    const std::string seed = fromHex(f[0].substr(0, 64)), message = fromHex(f[2]);
    auto key = Ed25519PrivateKey::fromSeed(seed);
    ASSERT_TRUE(key);
    EXPECT_EQ(toHex(key->publicKey()), f[1]);
    EXPECT_EQ(toHex(key->seed()), f[0].substr(0, 64));
    const auto signature = key->sign(message);
    EXPECT_EQ(toHex(signature.value()), f[3].substr(0, 128)) << "test " << n + 1;
    EXPECT_TRUE(ed25519::isValid(*signature, message, key->publicKey()));
  }
}

TEST(E2ECrypto, ChaCha20Poly1305MatchesRFC8439A5BothWays) {
  const auto c = readVectorBlocks("e2e/rfc8439-a5-chacha20poly1305.txt", "COUNT").at(0);
  const std::string key = fromHex(c.at("Key")), nonce = fromHex(c.at("IV")), aad = fromHex(c.at("AAD"));
  const std::string sealed = fromHex(c.at("Ciphertext")) + fromHex(c.at("Tag"));
  EXPECT_EQ(open(key, nonce, aad, sealed), fromHex(c.at("Plaintext")));
  EXPECT_EQ(toHex(seal(key, nonce, aad, fromHex(c.at("Plaintext"))).value()), toHex(sealed));
  // The box form carries the nonce in front.
  const auto box = sealBox(key, nonce, aad, fromHex(c.at("Plaintext")));
  EXPECT_EQ(box, nonce + sealed);
  EXPECT_EQ(openBox(key, aad, *box), fromHex(c.at("Plaintext")));
  // Any changed byte (ciphertext, tag, nonce) or other additional data fails the tag.
  for (const std::size_t at : {std::size_t{0}, nonce.size() + 5, box->size() - 1}) {
    std::string bent = *box;
    bent[at] ^= 1;
    EXPECT_FALSE(openBox(key, aad, bent)) << at;
  }
  EXPECT_FALSE(openBox(key, aad + "x", *box));
  // Empty plaintext and empty additional data: just the tag.
  const auto empty = seal(key, nonce, "", "");
  ASSERT_EQ(empty->size(), tagSize);
  EXPECT_EQ(open(key, nonce, "", *empty), "");
}

TEST(E2ECrypto, WrongSizesAreErrorsAndLeaveNoErrorQueue) {
  const std::string k32(32, 'k'), n12(12, 'n');
  ERR_clear_error();
  const std::vector<std::pair<std::string, bool>> outcomes = {
      {"key 31", !seal(std::string(31, 'k'), n12, "", "x")},
      {"key 33", !open(std::string(33, 'k'), n12, "", std::string(16, 't'))},
      {"nonce 11", !seal(k32, std::string(11, 'n'), "", "x")},
      {"nonce 0", !seal(k32, "", "", "x")},
      {"sealed 15", !open(k32, n12, "", std::string(15, 't'))},
      {"box 27", !openBox(k32, "", std::string(27, 'b'))},
      {"bad tag", !open(k32, n12, "", std::string(16, 't'))},
      {"x25519 31", !X25519PrivateKey::fromRaw(std::string(31, 'x'))},
      {"x25519 peer 33", !X25519PrivateKey::fromRaw(k32)->agree(std::string(33, 'p'))},
      // A peer key of small order (zero) gives an all-zero secret, which is refused.
      {"x25519 zero peer", !X25519PrivateKey::fromRaw(k32)->agree(std::string(32, '\0'))},
      {"ed25519 seed 0", !Ed25519PrivateKey::fromSeed("")},
      {"ed25519 seed 64", !Ed25519PrivateKey::fromSeed(std::string(64, 's'))},
      {"x25519 public 31", !isX25519PublicKey(std::string(31, 'p'))},
      {"ed25519 public 33", !isEd25519PublicKey(std::string(33, 'p'))},
  };
  for (const auto& [name, refused] : outcomes) EXPECT_TRUE(refused) << name;
  EXPECT_EQ(ERR_peek_error(), 0u);
  EXPECT_EQ(seal(std::string(31, 'k'), n12, "", "x").error().what, "ChaCha20-Poly1305: the key is not 32 bytes");
}

TEST(E2ECrypto, GeneratedKeysAreFreshAndRoundTrip) {
  const auto a = X25519PrivateKey::generate(), b = X25519PrivateKey::generate();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->raw(), b->raw());
  EXPECT_EQ(X25519PrivateKey::fromRaw(a->raw())->publicKey(), a->publicKey());
  const auto s = Ed25519PrivateKey::generate();
  EXPECT_EQ(Ed25519PrivateKey::fromSeed(s->seed())->publicKey(), s->publicKey());
  EXPECT_NE(randomBytes(32), randomBytes(32));
  EXPECT_EQ(randomBytes(0), "");
}

}  // namespace
}  // namespace quv::e2e_crypto
