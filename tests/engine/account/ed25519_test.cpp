#include "engine/account/ed25519.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(key.sign(""), signature);
}

TEST(Ed25519, EverythingWrongWithTheInputsIsFalse) {
  const test::Ed25519Key key, other;
  const std::string message = std::string("payload bytes \0 with a NUL", 26);
  const std::string signature = key.sign(message);
  const std::string publicKey = key.publicKey();
  ASSERT_TRUE(ed25519::isValid(signature, message, publicKey));

  std::string changedMessage = message;
  changedMessage[3] ^= 1;
  std::string changedSignature = signature;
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

}  // namespace
}  // namespace quv
