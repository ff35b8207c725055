// The primitives of end-to-end sealing, over OpenSSL: X25519 keys and key agreement (RFC 7748), Ed25519 signing from a
// 32-byte seed (RFC 8032), ChaCha20-Poly1305 (RFC 8439), HMAC-SHA256 and random bytes. Inputs of the wrong size are
// errors, never crashes; no call leaves anything on OpenSSL's error queue.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace quv::e2e_crypto {

inline constexpr std::size_t keySize = 32;        // X25519 and Ed25519 keys, ChaCha20-Poly1305 keys
inline constexpr std::size_t nonceSize = 12;      // ChaCha20-Poly1305 nonces
inline constexpr std::size_t tagSize = 16;        // Poly1305 tags
inline constexpr std::size_t signatureSize = 64;  // Ed25519 signatures

// What a primitive refused, as a short English text ("X25519: the public key is not 32 bytes").
struct CryptoError {
  std::string what;
  const std::string& describe() const { return what; }
  bool operator==(const CryptoError&) const = default;
};

template <class T>
using CryptoResult = std::expected<T, CryptoError>;

CryptoResult<std::string> randomBytes(std::size_t count);

// An X25519 private key. Copies share one immutable key; any thread may use it.
class X25519PrivateKey {
 public:
  // From its 32 raw bytes (clamped when used, as RFC 7748 says).
  static CryptoResult<X25519PrivateKey> fromRaw(std::string_view raw);
  // A fresh random key.
  static CryptoResult<X25519PrivateKey> generate();

  std::string raw() const;
  // The 32 raw bytes of the public key.
  const std::string& publicKey() const { return public_; }
  // X25519 of this key and a peer's raw public key: the 32-byte shared secret. A result of all zeros (a peer key of
  // small order) is refused.
  CryptoResult<std::string> agree(std::string_view peerPublicKey) const;

 private:
  std::shared_ptr<evp_pkey_st> key_;
  std::string public_;
};

// Whether the bytes are a raw X25519 public key (32 bytes the library takes as one).
bool isX25519PublicKey(std::string_view raw);

// An Ed25519 private key made from its 32-byte seed. Copies share one immutable key.
class Ed25519PrivateKey {
 public:
  static CryptoResult<Ed25519PrivateKey> fromSeed(std::string_view seed);
  static CryptoResult<Ed25519PrivateKey> generate();

  std::string seed() const;
  const std::string& publicKey() const { return public_; }
  // The 64-byte signature of the message (plain Ed25519, deterministic).
  CryptoResult<std::string> sign(std::string_view message) const;

 private:
  std::shared_ptr<evp_pkey_st> key_;
  std::string public_;
};

// Whether the bytes are a raw Ed25519 public key (32 bytes the library takes as one).
bool isEd25519PublicKey(std::string_view raw);

// HMAC-SHA256 of the data under the key (any lengths): 32 bytes.
std::string hmacSHA256(std::string_view key, std::string_view data);

// ChaCha20-Poly1305 with the ciphertext and its tag together: ciphertext ‖ tag.
CryptoResult<std::string> seal(std::string_view key, std::string_view nonce, std::string_view aad,
                               std::string_view plaintext);
// Opens ciphertext ‖ tag; an error when the tag does not verify.
CryptoResult<std::string> open(std::string_view key, std::string_view nonce, std::string_view aad,
                               std::string_view sealed);

// The combined box: nonce ‖ ciphertext ‖ tag.
CryptoResult<std::string> sealBox(std::string_view key, std::string_view nonce, std::string_view aad,
                                  std::string_view plaintext);
CryptoResult<std::string> openBox(std::string_view key, std::string_view aad, std::string_view box);

}  // namespace quv::e2e_crypto
