// Public-key pins: their form, the DER pieces they are built from, and the pins of real certificates made
// here, compared with what the openssl command computes from the certificate's own SubjectPublicKeyInfo.
#include "engine/mcp/tls_pin.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

#include "support/command_output.h"
#include "support/test_ca.h"

namespace quv {
namespace {

// Writes each byte as two capital digits with a space between bytes, so n bytes take 3n - 1
// characters. The DER tests count back from that.
std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned because a byte of 128 or more could otherwise be negative and index before
  // the digits.
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// What the command prints, without its line ends.
std::string shell(const std::string& command) {
  std::string out = test::commandOutput(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};

// Null if the file cannot be opened or holds no readable certificate; otherwise the caller owns
// the certificate.
std::unique_ptr<X509, X509Free> readCertificate(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return nullptr;
  X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  return std::unique_ptr<X509, X509Free>(certificate);
}

// A pin is the base64 text of 32 bytes: 44 characters, the last of them "=".
TEST(TLSPin, ChecksTheFormOfAPin) {
  const std::string good = "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";  // the SHA-256 of nothing
  ASSERT_EQ(good.size(), 44u);
  EXPECT_TRUE(tls_pin::isValid(good));
  EXPECT_TRUE(tls_pin::isValid(tls_pin::fingerprint("any key")));
  // The length alone does not decide: the second entry has 44 characters too, but its two "="
  // leave only 31 bytes.
  const std::string bad[] = {
      good.substr(0, 43),                                                  // without its "="
      "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuF==",                      // 31 bytes
      good + "=",                                                          // 45 characters
      "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hS FU=",                      // a space
      "47DEQpj8HBSa-_TImW+5JCeuQeRkm5NMpJWZG3hSuFU=",                      // URL-safe letters
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",  // hexadecimal
      "",
  };
  for (const auto& pin : bad) EXPECT_FALSE(tls_pin::isValid(pin)) << pin;
  EXPECT_EQ(tls_pin::fingerprint(""), good);
}

TEST(TLSPin, WritesDERLengths) {
  // The sizes sit on both sides of each change of form: up to 127 the length is one byte, from 128
  // it takes a count byte and one more, from 256 a count byte and two.
  const struct {
    std::size_t size;
    const char* head;
  } cases[] = {{0, "30 00"},      {127, "30 7F"},       {128, "30 81 80"},
               {255, "30 81 FF"}, {256, "30 82 01 00"}, {65535, "30 82 FF FF"}};
  for (const auto& c : cases) {
    auto element = tls_pin::der(0x30, std::string(c.size, 'x'));
    ASSERT_TRUE(element);
    std::string head(c.head);
    // Turns the printed head back into a number of bytes: "30 82 01 00" has 11 characters, and (11
    // + 1) / 3 is 4.
    EXPECT_EQ(hex(element->substr(0, (head.size() + 1) / 3)), head);
    EXPECT_EQ(element->size(), (head.size() + 1) / 3 + c.size);
  }
  // 65535 is the most that two length bytes hold. One more is refused, and spki passes that
  // refusal on instead of returning a wrong length.
  EXPECT_FALSE(tls_pin::der(0x30, std::string(65536, 'x')));
  EXPECT_FALSE(tls_pin::spki(tls_pin::KeyKind::rsa, std::string(65536, 'x')));
}

TEST(TLSPin, BuildsSubjectPublicKeyInfos) {
  // An uncompressed P-256 point: the marker 04 and two coordinates of 32 bytes make 65.
  std::string point(65, '\x11');
  point[0] = '\x04';
  auto ec = tls_pin::spki(tls_pin::KeyKind::ecP256, point);
  ASSERT_TRUE(ec);
  // A head of 26 bytes and the 65 of the point make 91. The outer length 59 is 89 in decimal,
  // which is 91 without the first two bytes.
  EXPECT_EQ(ec->size(), 91u);
  EXPECT_EQ(hex(ec->substr(0, 26)), "30 59 30 13 06 07 2A 86 48 CE 3D 02 01 06 08 2A 86 48 CE 3D 03 01 07 03 42 00");
  EXPECT_EQ(ec->substr(26), point);

  auto rsa = tls_pin::spki(tls_pin::KeyKind::rsa, std::string(270, '\x22'));
  ASSERT_TRUE(rsa);
  // The outer length 01 22 is 290 in decimal; with the four bytes of its own head that makes 294.
  EXPECT_EQ(rsa->size(), 294u);
  EXPECT_EQ(hex(rsa->substr(0, 6)), "30 82 01 22 30 0D");
}

class TLSPinCertificates : public ::testing::Test {
 protected:
  test::TestCA ca;

  std::optional<std::string> pinOf(const test::TLSIdentity& identity) {
    auto certificate = readCertificate(identity.certificate);
    // A fatal assertion cannot be used in a function that returns a value. A null certificate goes
    // on to certificateFingerprint, which gives no pin for it, so the caller's check fails too.
    EXPECT_TRUE(certificate);
    return tls_pin::certificateFingerprint(certificate.get());
  }
  // Computes the pin without the engine's code: public key out of the certificate, as DER, hashed,
  // in base64. The line end that base64 prints is removed by shell, or no comparison could
  // succeed.
  std::string opensslPin(const test::TLSIdentity& identity) {
    return shell("openssl x509 -in '" + identity.certificate.string() +
                 "' -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64");
  }
};

TEST_F(TLSPinCertificates, PinsRSAAndTheNISTCurvesLikeOpenSSL) {
  const std::vector<std::vector<std::string>> keys{
      {"ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"},
      {"ec", "-pkeyopt", "ec_paramgen_curve:secp384r1"},
      {"ec", "-pkeyopt", "ec_paramgen_curve:secp521r1"},
      {"rsa:2048"},
      {"rsa:1024"},
      {"rsa:3072"},
  };
  for (const auto& key : keys) {
    auto identity = ca.selfSigned("pin.example", key);
    auto pin = pinOf(identity);
    ASSERT_TRUE(pin) << key.back();
    EXPECT_EQ(pin->size(), 44u);
    EXPECT_EQ(*pin, opensslPin(identity)) << key.back();
  }
}

TEST_F(TLSPinCertificates, OtherKeysHaveNoPin) {
  // Two of these are elliptic-curve keys like the supported ones, so the curve has to be checked
  // and not only the kind of key.
  const std::vector<std::vector<std::string>> keys{
      {"ed25519"},
      {"ec", "-pkeyopt", "ec_paramgen_curve:secp224r1"},
      {"ec", "-pkeyopt", "ec_paramgen_curve:secp256k1"},
      {"rsa-pss", "-pkeyopt", "rsa_keygen_bits:2048"},
  };
  for (const auto& key : keys) EXPECT_FALSE(pinOf(ca.selfSigned("pin.example", key))) << key.back();
  EXPECT_FALSE(tls_pin::certificateFingerprint(nullptr));
  EXPECT_FALSE(tls_pin::leafFingerprint(nullptr));
}

}  // namespace
}  // namespace quv
