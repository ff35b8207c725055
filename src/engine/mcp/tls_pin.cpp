/*
 * Computes a pin from a certificate's public key by writing out the SubjectPublicKeyInfo itself
 * and hashing it. leafFingerprint takes the certificate from a handshake and passes it to
 * certificateFingerprint, which determines the kind of key, extracts its raw bytes, has spki wrap
 * them through der, and gives the result to fingerprint. A step that cannot go on returns nothing,
 * and that ends the chain without a pin. The bytes must match the standard encoding exactly, since
 * one differing byte changes the whole digest.
 */
#include "engine/mcp/tls_pin.h"

#include <openssl/core_names.h>

#include <memory>

#include "engine/base/base64.h"
#include "engine/base/sha256.h"
#include "engine/net/openssl_handles.h"

namespace quv::tls_pin {

namespace {

using namespace std::string_view_literals;

// Object identifiers and parameters as DER (the "sv" literals keep their zero bytes).
constexpr std::string_view oidRSA = "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01"sv;
constexpr std::string_view asnNull = "\x05\x00"sv;
constexpr std::string_view oidEC = "\x06\x07\x2A\x86\x48\xCE\x3D\x02\x01"sv;
constexpr std::string_view oidP256 = "\x06\x08\x2A\x86\x48\xCE\x3D\x03\x01\x07"sv;
constexpr std::string_view oidP384 = "\x06\x05\x2B\x81\x04\x00\x22"sv;
constexpr std::string_view oidP521 = "\x06\x05\x2B\x81\x04\x00\x23"sv;


// OpenSSL's own curve names and the NIST names are both accepted, so either spelling gives the
// same kind. Another group, or a key that reports none, gives nothing.
std::optional<KeyKind> curveKind(const net::OpenSSLLibrary& o, EVP_PKEY* key) {
  char name[64] = {};
  std::size_t length = 0;
  if (o.EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, &length) != 1) {
    return std::nullopt;
  }
  std::string_view group(name, length);
  if (group == "prime256v1" || group == "P-256") return KeyKind::ecP256;
  if (group == "secp384r1" || group == "P-384") return KeyKind::ecP384;
  if (group == "secp521r1" || group == "P-521") return KeyKind::ecP521;
  return std::nullopt;
}

// The uncompressed point 0x04 || X || Y, each coordinate as wide as the curve's field.
std::optional<std::string> uncompressedPoint(const net::OpenSSLLibrary& o, EVP_PKEY* key) {
  // Null pointers make OpenSSL allocate the numbers. A failed call leaves its pointer null, so the
  // check after both calls stands in for their return values.
  BIGNUM* rawX = nullptr;
  BIGNUM* rawY = nullptr;
  o.EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_X, &rawX);
  o.EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_Y, &rawY);
  openssl::Number x(rawX), y(rawY);
  if (!x || !y) return std::nullopt;
  // Rounded up to whole bytes: 256 bits give 32 and a 65-byte point, 521 bits give 66 and a
  // 133-byte point.
  const int width = (o.EVP_PKEY_get_bits(key) + 7) / 8;
  std::string point(1 + 2 * static_cast<std::size_t>(width), '\0');
  point[0] = '\x04';
  auto* out = reinterpret_cast<unsigned char*>(point.data());
  // The padded form keeps leading zero bytes. Without it a small coordinate would come out shorter
  // and the point would no longer have its fixed layout.
  if (o.BN_bn2binpad(x.get(), out + 1, width) != width ||
      o.BN_bn2binpad(y.get(), out + 1 + width, width) != width) {
    return std::nullopt;
  }
  return point;
}

std::optional<std::string> rsaPublicKey(const net::OpenSSLLibrary& o, EVP_PKEY* key) {
  unsigned char* raw = nullptr;
  // With a null output pointer OpenSSL allocates the buffer, which is copied and then released
  // with OpenSSL's own free function.
  int length = o.i2d_PublicKey(key, &raw);
  if (length <= 0 || !raw) return std::nullopt;
  std::string bytes(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(length));
  o.CRYPTO_free(raw, OPENSSL_FILE, OPENSSL_LINE);
  return bytes;
}

}  // namespace

bool isValid(std::string_view pin) {
  // 32 bytes take 44 base64 characters, but 44 characters can also hold 31 or 33 bytes, so the
  // decoded size is checked too.
  if (pin.size() != 44) return false;
  auto bytes = base64::decode(pin);
  return bytes && bytes->size() == 32;
}

std::string fingerprint(std::string_view spki) {
  SHA256::Digest digest = SHA256::digest(spki);
  return base64::encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::optional<std::string> der(std::uint8_t tag, std::string_view content) {
  const std::size_t n = content.size();
  if (n > 0xFFFF) return std::nullopt;
  std::string out(1, static_cast<char>(tag));
  // A content of 89 bytes gets the single length byte 0x59, 155 bytes get 0x81 0x9B, and 300 bytes
  // get 0x82 0x01 0x2C.
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else if (n <= 0xFF) {
    out += '\x81';
    out += static_cast<char>(n);
  } else {
    out += '\x82';
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n & 0xFF);
  }
  out += content;
  return out;
}

std::optional<std::string> spki(KeyKind kind, std::string_view raw) {
  std::string algorithm;
  switch (kind) {
    case KeyKind::rsa:
      // RSA carries an explicit NULL as its parameter, where the curves carry the identifier of
      // the curve.
      algorithm = std::string(oidRSA) + std::string(asnNull);
      break;
    case KeyKind::ecP256:
      algorithm = std::string(oidEC) + std::string(oidP256);
      break;
    case KeyKind::ecP384:
      algorithm = std::string(oidEC) + std::string(oidP384);
      break;
    case KeyKind::ecP521:
      algorithm = std::string(oidEC) + std::string(oidP521);
      break;
  }
  auto identifier = der(0x30, algorithm);
  // A BIT STRING starts with its count of unused bits, zero here because the key is whole bytes.
  auto bits = der(0x03, std::string(1, '\0') + std::string(raw));
  if (!identifier || !bits) return std::nullopt;
  // For P-256 the identifier takes 21 bytes and the bit string 68, so the outer element holds 89
  // and is 91 long.
  return der(0x30, *identifier + *bits);
}

std::optional<std::string> certificateFingerprint(X509* certificate) {
  if (!certificate) return std::nullopt;
  const net::OpenSSLLibrary& o = net::OpenSSLLibrary::loaded();  // the certificate is one of its objects
  openssl::Key key(o.X509_get_pubkey(certificate));
  if (!key) return std::nullopt;
  std::optional<KeyKind> kind;
  std::optional<std::string> raw;
  // RSA-PSS keys have a base id of their own, so they match neither branch and get no pin.
  if (o.EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA) {
    kind = KeyKind::rsa;
    raw = rsaPublicKey(o, key.get());
  } else if (o.EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_EC) {
    kind = curveKind(o, key.get());
    if (kind) raw = uncompressedPoint(o, key.get());
  }
  if (!kind || !raw) return std::nullopt;
  auto info = spki(*kind, *raw);
  if (!info) return std::nullopt;
  return fingerprint(*info);
}

std::optional<std::string> leafFingerprint(X509_STORE_CTX* handshake) {
  if (!handshake) return std::nullopt;
  // The certificate is borrowed from the context and must not be freed here.
  return certificateFingerprint(net::OpenSSLLibrary::loaded().X509_STORE_CTX_get0_cert(handshake));
}

}  // namespace quv::tls_pin
