// AES-256-GCM (NIST SP 800-38D) in the one configuration the workflow pack uses: a 32-byte key, a 12-byte
// nonce and a full 16-byte tag. `open` checks the tag before it decrypts anything; `seal` is its inverse for
// the archive writer. GHASH multiplies without tables or branches that follow the bits.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "engine/workflow/pack/aes.h"

namespace quv::AESGCM {

struct Failure {
  std::string message;  // "truncated", "authentication failed", or a key or nonce of the wrong length
  std::string describe() const { return message; }
  friend bool operator==(const Failure&, const Failure&) = default;
};

// A 128-bit value of GF(2^128) as two halves read big-endian, the high half first.
struct Element {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  friend bool operator==(const Element&, const Element&) = default;
};

// The state of one key and nonce: used by `open` and `seal`, visible here for the tests of its steps.
class Context {
 public:
  // Refuses a key that is not 32 bytes ("key is N bytes, want 32"), then a nonce that is not 12 bytes.
  static std::expected<Context, Failure> make(std::string_view key, std::string_view nonce);

  // Counter-mode encryption from inc32(J0); decryption is the same operation.
  std::string crypt(std::string_view data) const;
  // GHASH over the additional data and the ciphertext and their bit lengths, masked with AES(K, J0).
  AES::Block tag(std::string_view aad, std::string_view ciphertext) const;

  const AES::RoundKeys& roundKeys() const { return roundKeys_; }
  const Element& hashKey() const { return hashKey_; }
  const AES::Block& j0() const { return j0_; }

  // The last 4 bytes as a big-endian number plus one, modulo 2^32; the first 12 bytes untouched.
  static void inc32(AES::Block& counter);
  // The product in GF(2^128): the carry-less product of the two, reduced by x^128 + x^7 + x^2 + x + 1.
  static Element mul(Element x, Element y);

 private:
  Context() = default;

  AES::RoundKeys roundKeys_{};
  Element hashKey_;
  AES::Block j0_{};
};

// `sealed` is the ciphertext followed by its 16-byte tag. Fails with "truncated" below 16 bytes (before the key
// is looked at), with the context's refusal, or with "authentication failed"; a failure decrypts nothing.
std::expected<std::string, Failure> open(std::string_view key, std::string_view nonce, std::string_view aad,
                                         std::string_view sealed);

// The ciphertext followed by its tag (16 bytes longer than the plaintext), or the context's refusal.
std::expected<std::string, Failure> seal(std::string_view key, std::string_view nonce, std::string_view aad,
                                         std::string_view plaintext);

}  // namespace quv::AESGCM
