// Ed25519 keys and signatures made by OpenSSL, for the tests of signature checks.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quv::test {

// Wraps one OpenSSL private key, freshly generated or rebuilt from a seed, and hands out its raw
// 32-byte public key and 64-byte signatures as byte strings. Both constructors throw rather than
// leave key_ empty, so the methods use it unchecked. The deleter ties the key's life to the
// object, which can be moved but not copied. A separate hex decoder turns printed test vectors
// into the same kind of byte strings.
class Ed25519Key {
 public:
  Ed25519Key() {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* made = nullptr;
    if (context == nullptr || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &made) != 1) {
      // Freeing a null context does nothing, so this path also serves a failed allocation.
      EVP_PKEY_CTX_free(context);
      throw std::runtime_error("OpenSSL could not make an Ed25519 key");
    }
    EVP_PKEY_CTX_free(context);
    key_.reset(made);
  }
  // A key from its 32-byte seed (RFC 8032's "secret key").
  explicit Ed25519Key(std::string_view seed)
      : key_(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*>(seed.data()), seed.size())) {
    if (!key_) throw std::runtime_error("not an Ed25519 seed");
  }

  std::string publicKey() const {
    std::string raw(32, '\0');
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
    return raw;
  }

  std::string sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    // Ed25519 does its own hashing, so no digest is named and the message goes in whole, in one
    // call.
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
      throw std::runtime_error("OpenSSL could not sign");
    }
    return signature;
  }

 private:
  struct Free {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  };
  std::unique_ptr<EVP_PKEY, Free> key_;
};

inline std::string fromHex(std::string_view hex) {
  std::string out;
  // Two digits make one byte: "d75a" gives D7 5A. Empty input gives an empty string.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

}  // namespace quv::test
