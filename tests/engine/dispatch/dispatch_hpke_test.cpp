/*
 * Checks the HKDF steps and the HPKE seal and open built on them, first against published vectors
 * and then against altered input. Vector files are read as hex or JSON and turned into raw bytes,
 * and both HPKE vectors go through checkVector, which follows one message from key agreement to
 * opened plaintext. The remaining tests use fixed text or freshly generated keys to cover length
 * limits and refusals, so they depend on no vector file.
 */
#include "engine/dispatch/dispatch_hpke.h"

#include <gtest/gtest.h>

#include "vectors.h"

namespace quv::dispatch_hpke {
namespace {

using test::fromHex;
using test::toHex;

TEST(DispatchHPKE, HKDFMatchesRFC5869) {
  const auto cases = test::readVectorBlocks("e2e/rfc5869-hkdf-sha256.txt", "COUNT");
  ASSERT_EQ(cases.size(), 3u);
  for (const auto& c : cases) {
    const std::string prk = extract(fromHex(c.at("salt")), fromHex(c.at("IKM")));
    EXPECT_EQ(toHex(prk), c.at("PRK"));
    EXPECT_EQ(toHex(expand(prk, fromHex(c.at("info")), std::stoul(c.at("L")))), c.at("OKM"));
  }
}

TEST(DispatchHPKE, HKDFEdges) {
  EXPECT_EQ(extract("", "ikm"), extract(std::string(32, '\0'), "ikm"));
  const std::string prk = extract("salt", "ikm");
  const std::string first = expand(prk, "info", 32);
  EXPECT_EQ(expand(prk, "info", 0), "");
  EXPECT_EQ(expand(prk, "info", 12), first.substr(0, 12));
  // One HMAC-SHA256 block gives 32 bytes, so 33 needs a second block; the first 32 must not change
  // with the requested length.
  const std::string two = expand(prk, "info", 33);
  EXPECT_EQ(two.substr(0, 32), first);
  EXPECT_EQ(two.size(), 33u);
  // 8160 is 255 blocks of 32 bytes, the most HKDF can give because its block counter is a single
  // byte.
  EXPECT_EQ(expand(prk, "info", 8160).size(), 8160u);
  EXPECT_EQ(v1().size(), 7u);
  EXPECT_EQ(toHex(kemSuite()), "4b454d0020");
  EXPECT_EQ(toHex(suite()), "48504b45002000010003");
}

// Raw bytes, not hex. Callers fill the fields by position and all share one type, so a swapped
// pair still compiles and shows up only as a failed comparison.
struct Vector {
  std::string info, skEm, skRm, enc, sharedSecret, key, baseNonce, aad, pt, ct;
};

// Both directions of one published vector: the key schedule, the sender steps given the published ephemeral key, and
// the receiver's open.
void checkVector(const Vector& v) {
  const auto skE = e2e_crypto::X25519PrivateKey::fromRaw(v.skEm);
  const auto skR = e2e_crypto::X25519PrivateKey::fromRaw(v.skRm);
  ASSERT_TRUE(skE && skR);
  EXPECT_EQ(toHex(skE->publicKey()), toHex(v.enc));
  // The shared secret is bound to the encapsulated key followed by the recipient's public key, in
  // that order.
  const std::string secret = sharedSecret(skE->agree(skR->publicKey()).value(), v.enc + skR->publicKey());
  EXPECT_EQ(toHex(secret), toHex(v.sharedSecret));
  const Schedule schedule = keySchedule(secret, v.info);
  EXPECT_EQ(toHex(schedule.key), toHex(v.key));
  EXPECT_EQ(toHex(schedule.nonce), toHex(v.baseNonce));
  EXPECT_EQ(keySchedule(secret, v.info).key, schedule.key);
  // Sealing with the published ephemeral key instead of a fresh one makes the output repeatable,
  // so it can be compared byte for byte.
  const auto sealed = seal(*skE, skR->publicKey(), v.info, v.aad, v.pt);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->enc, v.enc);
  EXPECT_EQ(toHex(sealed->ct), toHex(v.ct));
  EXPECT_EQ(open(*skR, v.enc, v.info, v.aad, v.ct), v.pt);
}

TEST(DispatchHPKE, RFC9180A21) {
  const auto c = test::readVectorBlocks("e2e/rfc9180-a21.txt", "mode").at(0);
  checkVector({fromHex(c.at("info")), fromHex(c.at("skEm")), fromHex(c.at("skRm")), fromHex(c.at("enc")),
               fromHex(c.at("shared_secret")), fromHex(c.at("key")), fromHex(c.at("base_nonce")), fromHex(c.at("aad")),
               fromHex(c.at("pt")), fromHex(c.at("ct"))});
}

TEST(DispatchHPKE, CIRCLDraft08Vector) {
  const auto parsed = JSONValue::parse(test::readVectorFile("e2e/hpke-circl-v08-x25519-sha256-chacha20poly1305.json"));
  ASSERT_TRUE(parsed);
  const auto hex = [&](const JSONValue& o, const char* name) { return fromHex(*o.find(name)->asString()); };
  ASSERT_EQ(*parsed->find("mode")->asNumber(), 0);
  ASSERT_EQ(*parsed->find("kem_id")->asNumber(), 0x20);
  ASSERT_EQ(*parsed->find("aead_id")->asNumber(), 3);
  const JSONValue& first = parsed->find("encryptions")->asArray()->at(0);
  // HPKE combines the base nonce with the message number by XOR, so only message 0 uses it
  // unchanged. That is the one message a single seal produces, hence the first entry.
  EXPECT_EQ(hex(first, "nonce"), hex(*parsed, "base_nonce"));
  checkVector({hex(*parsed, "info"), hex(*parsed, "skEm"), hex(*parsed, "skRm"), hex(*parsed, "enc"),
               hex(*parsed, "shared_secret"), hex(*parsed, "key"), hex(*parsed, "base_nonce"), hex(first, "aad"),
               hex(first, "plaintext"), hex(first, "ciphertext")});
}

TEST(DispatchHPKE, OpenRefusesEveryChange) {
  const auto skR = e2e_crypto::X25519PrivateKey::generate().value();
  const auto skE = e2e_crypto::X25519PrivateKey::generate().value();
  const std::string key(32, 'K');
  const auto sealed = seal(skE, skR.publicKey(), "info", "aad", key).value();
  // 32 bytes of plaintext plus a 16-byte tag: bytes 0 to 31 are ciphertext and 32 to 47 the tag,
  // which is why flipping byte 40 below hits the tag.
  ASSERT_EQ(sealed.ct.size(), 48u);
  ASSERT_EQ(open(skR, sealed.enc, "info", "aad", sealed.ct), key);
  const auto bent = [](std::string s, std::size_t at) {
    s[at] ^= 0x01;
    return s;
  };
  EXPECT_FALSE(open(skR, bent(sealed.enc, 3), "info", "aad", sealed.ct));
  EXPECT_FALSE(open(skR, sealed.enc, "infp", "aad", sealed.ct));
  EXPECT_FALSE(open(skR, sealed.enc, "info", "aae", sealed.ct));
  EXPECT_FALSE(open(skR, sealed.enc, "info", "aad", bent(sealed.ct, 0)));   // ciphertext
  EXPECT_FALSE(open(skR, sealed.enc, "info", "aad", bent(sealed.ct, 40)));  // tag
  EXPECT_FALSE(open(skR, sealed.enc.substr(1), "info", "aad",
                    sealed.ct));  // enc of 31 bytes
  // 15 bytes cannot even hold a tag; this gives an ordinary error too.
  EXPECT_EQ(open(skR, sealed.enc, "info", "aad", sealed.ct.substr(0, 15)).error().description,
            "e2e: the content key does not open");
  // The tag alone: an empty plaintext.
  const auto empty = seal(skE, skR.publicKey(), "info", "", "").value();
  ASSERT_EQ(empty.ct.size(), 16u);
  EXPECT_EQ(open(skR, empty.enc, "info", "", empty.ct), "");
  // Fresh ephemeral keys give fresh encapsulations.
  const auto again = seal(e2e_crypto::X25519PrivateKey::generate().value(), skR.publicKey(), "info", "aad", key);
  EXPECT_NE(again->enc, sealed.enc);
  EXPECT_NE(again->ct, sealed.ct);
}

}  // namespace
}  // namespace quv::dispatch_hpke
