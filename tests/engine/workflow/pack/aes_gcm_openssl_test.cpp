// The cipher beside OpenSSL's EVP_aes_256_gcm over random keys, nonces, additional data and plaintexts.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <optional>
#include <random>
#include <string>

#include "engine/workflow/pack/aes_gcm.h"

namespace quv {
namespace {

// EVP takes unsigned char pointers while std::string holds char. Two overloads are needed because
// inputs are const and the output and tag buffers are written through or passed as mutable.
const unsigned char* u(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* u(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// Returns the ciphertext with the 16-byte tag behind it, the layout AESGCM::seal gives, so both
// results can be compared as whole strings.
std::string opensslSeal(const std::string& key, const std::string& nonce, const std::string& aad,
                        const std::string& plaintext) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(plaintext.size() + 16, '\0');
  int n = 0;
  // No nonce length is set, so OpenSSL uses its GCM default of 12 bytes; callers must pass exactly
  // that many, and a 32-byte key.
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, u(key), u(nonce));
  // A null output pointer marks this input as additional data. It has to go in before the
  // plaintext.
  EVP_EncryptUpdate(ctx, nullptr, &n, u(aad), static_cast<int>(aad.size()));
  EVP_EncryptUpdate(ctx, u(out), &n, u(plaintext), static_cast<int>(plaintext.size()));
  // GCM has no padding, so this writes no bytes, but it completes the tag that the next call
  // reads.
  EVP_EncryptFinal_ex(ctx, u(out) + plaintext.size(), &n);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, u(out) + plaintext.size());
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

std::optional<std::string> opensslOpen(const std::string& key, const std::string& nonce, const std::string& aad,
                                       const std::string& sealed) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The input must hold at least the 16 tag bytes, otherwise this unsigned subtraction wraps
  // around.
  const std::size_t bodySize = sealed.size() - 16;
  std::string out(bodySize, '\0');
  std::string tag = sealed.substr(bodySize);
  int n = 0;
  EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, u(key), u(nonce));
  EVP_DecryptUpdate(ctx, nullptr, &n, u(aad), static_cast<int>(aad.size()));
  EVP_DecryptUpdate(ctx, u(out), &n, u(sealed), static_cast<int>(bodySize));
  // The expected tag must be set before the final call, because that call does the comparison.
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, u(tag));
  const int ok = EVP_DecryptFinal_ex(ctx, u(out) + bodySize, &n);
  EVP_CIPHER_CTX_free(ctx);
  // The decrypted bytes are already in out at this point; they are dropped unless the tag matched.
  if (ok != 1) return std::nullopt;
  return out;
}

std::string randomBytes(std::mt19937_64& rng, std::size_t n) {
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

void flipBit(std::string& s, std::mt19937_64& rng) {
  // The string must not be empty, as the modulus would be zero. Bit 13, for example, is bit 5 of
  // byte 1.
  const std::size_t bit = rng() % (s.size() * 8);
  s[bit / 8] = static_cast<char>(s[bit / 8] ^ (1 << (bit % 8)));
}

// Each case seals with both, opens each one's output with the other, and changes one bit of one input (the
// body, the tag, the additional data, the nonce or the key, in turn) to see the open refused.
TEST(AESGCMOpenSSL, TwoThousandRandomCases) {
  // The fixed seed makes the run repeatable, so a case number in a failure names the same inputs
  // each time.
  std::mt19937_64 rng(151);
  const std::size_t fixedSizes[] = {0, 1, 15, 16, 17, 4096, 5000, 31, 32, 33};
  for (int i = 0; i < 2000; ++i) {
    // The first 40 cases go through the ten fixed sizes four times, covering lengths just around
    // the 16-byte block; the rest draw sizes from 0 to 5000.
    const std::size_t size = i < 40 ? fixedSizes[i % std::size(fixedSizes)] : rng() % 5001;
    const std::string key = randomBytes(rng, 32);
    const std::string nonce = randomBytes(rng, 12);
    // For the first 40 cases i / 10 runs from 0 to 3, giving 0, 33, 66 and 99 bytes, so each fixed
    // size meets each of these lengths once.
    const std::string aad = randomBytes(rng, i < 40 ? (i / 10) * 33 % 101 : rng() % 101);
    const std::string plaintext = randomBytes(rng, size);
    const std::string where =
        "case " + std::to_string(i) + ": " + std::to_string(size) + " bytes, aad " + std::to_string(aad.size());

    const auto ours = AESGCM::seal(key, nonce, aad, plaintext);
    ASSERT_TRUE(ours.has_value()) << where;
    const std::string theirs = opensslSeal(key, nonce, aad, plaintext);
    // GCM is deterministic for a given key and nonce, so the two outputs must agree byte for byte.
    ASSERT_EQ(*ours, theirs) << where;
    ASSERT_EQ(opensslOpen(key, nonce, aad, *ours), plaintext) << where;
    const auto opened = AESGCM::open(key, nonce, aad, theirs);
    ASSERT_TRUE(opened.has_value()) << where;
    ASSERT_EQ(*opened, plaintext) << where;

    std::string k = key, n = nonce, a = aad, sealed = theirs;
    int place = i % 5;
    // An empty body has no bit to change, so the tag is changed instead; likewise empty additional
    // data hands over to the nonce.
    if (place == 0 && plaintext.empty()) place = 1;
    if (place == 2 && aad.empty()) place = 3;
    switch (place) {
      case 0: {  // the body: any bit before the tag
        const std::size_t bit = rng() % (plaintext.size() * 8);
        sealed[bit / 8] = static_cast<char>(sealed[bit / 8] ^ (1 << (bit % 8)));
        break;
      }
      case 1: {  // the tag
        const std::size_t bit = rng() % 128;
        // The tag starts right behind the body. With 5 bytes of plaintext, bit 10 falls in byte 5
        // + 1 = 6.
        const std::size_t at = plaintext.size() + bit / 8;
        sealed[at] = static_cast<char>(sealed[at] ^ (1 << (bit % 8)));
        break;
      }
      case 2:
        flipBit(a, rng);
        break;
      case 3:
        flipBit(n, rng);
        break;
      default:
        flipBit(k, rng);
    }
    const auto refused = AESGCM::open(k, n, a, sealed);
    ASSERT_FALSE(refused.has_value()) << where << ", bit changed in place " << place;
    // Whichever input was changed, the message is the same and does not tell where the difference
    // lies.
    ASSERT_EQ(refused.error().message, "authentication failed") << where;
  }
}

}  // namespace
}  // namespace quv
