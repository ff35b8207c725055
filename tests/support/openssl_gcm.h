// OpenSSL's EVP_aes_256_gcm as the reference sealer of AES-256-GCM: the ciphertext followed by its 16-byte tag,
// for the workflow pack's tests and benchmark. Header-only: the users link libcrypto themselves.
#pragma once

#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace quv::test {

inline std::string opensslGCMSeal(std::string_view key, std::string_view nonce, std::string_view aad,
                                  std::string_view plaintext) {
  const auto in = [](std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  std::string out(plaintext.size() + 16, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, in(key), in(nonce));
  EVP_EncryptUpdate(ctx, nullptr, &n, in(aad), static_cast<int>(aad.size()));
  EVP_EncryptUpdate(ctx, o, &n, in(plaintext), static_cast<int>(plaintext.size()));
  EVP_EncryptFinal_ex(ctx, o + plaintext.size(), &n);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, o + plaintext.size());
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

}  // namespace quv::test
