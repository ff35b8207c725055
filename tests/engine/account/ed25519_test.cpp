/*
 * Checks the signature verifier against the RFC's published vectors and against keys and
 * signatures made by OpenSSL. The vectors come from a data file, parsed afresh by each test that
 * uses them. The refusal cases start from a signature, message and key that belong together and
 * then alter one of them, so a refusal can be traced to that change.
 */
#include "engine/account/ed25519.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "ed25519_keys.h"

namespace quv {
namespace {

using test::fromHex;

TEST(Ed25519, RFC8032FirstVectorEmptyMessage) {
  const std::string publicKey = fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const std::string signature = fromHex(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
      "65"
      "5141438e7a100b");
  EXPECT_TRUE(ed25519::isValid(signature, "", publicKey));
  // The same pair from the seed through OpenSSL.
  const test::Ed25519Key key(fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
  EXPECT_EQ(key.publicKey(), publicKey);
  // Ed25519 signatures are deterministic, so the bytes can be compared and not just verified.
  EXPECT_EQ(key.sign(""), signature);
}

TEST(Ed25519, EverythingWrongWithTheInputsIsFalse) {
  const test::Ed25519Key key, other;
  // The length is given because the literal holds a NUL: 14 bytes, the NUL and 11 more make 26,
  // where the plain constructor would stop at 14.
  const std::string message = std::string("payload bytes \0 with a NUL", 26);
  const std::string signature = key.sign(message);
  const std::string publicKey = key.publicKey();
  // Without an accepted starting point the refusals below would prove nothing.
  ASSERT_TRUE(ed25519::isValid(signature, message, publicKey));

  std::string changedMessage = message;
  changedMessage[3] ^= 1;
  std::string changedSignature = signature;
  // Byte 40 lies in S, the second half of the signature, so R stays as signed.
  changedSignature[40] ^= 0x80;
  struct Case {
    const char* what;
    std::string signature, message, publicKey;
  };
  const Case cases[] = {
      {"a message changed in one byte", signature, changedMessage, publicKey},
      {"a signature changed in one bit", changedSignature, message, publicKey},
      {"another key", signature, message, other.publicKey()},
      {"a 31-byte key", signature, message, publicKey.substr(0, 31)},
      {"a 33-byte key", signature, message, publicKey + "x"},
      {"an empty key", signature, message, ""},
      {"a 63-byte signature", signature.substr(0, 63), message, publicKey},
      {"a 65-byte signature", signature + "x", message, publicKey},
      {"an empty signature", "", message, publicKey},
      {"a key of 32 0xFF bytes", signature, message, std::string(32, '\xFF')},
  };
  for (const auto& c : cases) EXPECT_FALSE(ed25519::isValid(c.signature, c.message, c.publicKey)) << c.what;
}

struct Vector {
  std::string seed, publicKey, message, signature;
};

// The RFC's cases in the reference implementation's line format (see tests/data/ed25519/ORIGIN.md).
std::vector<Vector> rfcVectors() {
  std::ifstream file(std::string(QUV_TESTDATA_DIR) + "/ed25519/rfc8032-tests.input");
  std::vector<Vector> out;
  std::string line;
  while (std::getline(file, line)) {
    std::vector<std::string> fields;
    std::stringstream parts(line);
    // An empty message leaves an empty field between two colons, which is still pushed, so the
    // signature stays at index 3.
    for (std::string field; std::getline(parts, field, ':');) fields.push_back(field);
    if (fields.size() < 4) continue;
    const std::string message = fromHex(fields[2]);
    // The first and fourth fields may run on past the seed and the signature, so they are cut to
    // 32 and 64 bytes.
    out.push_back({fromHex(fields[0]).substr(0, 32), fromHex(fields[1]), message, fromHex(fields[3]).substr(0, 64)});
  }
  return out;
}

TEST(Ed25519, RFC8032Tests1To3And1024) {
  const auto vectors = rfcVectors();
  // A data file that cannot be opened yields no vectors and fails here.
  ASSERT_EQ(vectors.size(), 4u);
  EXPECT_EQ(vectors[3].message.size(), 1023u);
  for (const Vector& v : vectors) {
    EXPECT_TRUE(ed25519::isValid(v.signature, v.message, v.publicKey)) << v.message.size();
    EXPECT_EQ(test::Ed25519Key(v.seed).sign(v.message), v.signature);
    // An empty message has no byte to flip, so a single NUL takes its place.
    std::string changed = v.message.empty() ? std::string("\0", 1) : v.message;
    changed[changed.size() / 2] ^= 0x01;
    EXPECT_FALSE(ed25519::isValid(v.signature, changed, v.publicKey)) << v.message.size();
  }
}

TEST(Ed25519, ANonCanonicalSIsRefused) {
  // S + L signs the same under a check that reduces S modulo L; RFC 8032 requires S < L.
  const unsigned char order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                   0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                   0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  for (const Vector& v : rfcVectors()) {
    std::string signature = v.signature;
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
      // Both numbers are little-endian, so the carry moves up from index 0: F0 + ED = 1DD stores
      // DD and carries 1. The cast keeps bytes above 7F from counting as negative.
      const unsigned sum = static_cast<unsigned char>(signature[32 + i]) + order[i] + carry;
      signature[32 + i] = static_cast<char>(sum & 0xFF);
      carry = sum >> 8;
    }
    // S is below L, which is a little over 2^252, so the sum fits in the 32 bytes.
    ASSERT_EQ(carry, 0u);
    EXPECT_FALSE(ed25519::isValid(signature, v.message, v.publicKey)) << v.message.size();
  }
}

}  // namespace
}  // namespace quv
