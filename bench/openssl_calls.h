// The bare OpenSSL calls the sealing benches' references are made of, using nothing of ours: ChaCha20-Poly1305,
// HKDF-SHA256 (OpenSSL's own), X25519 agreement, Ed25519 checks and SHA-256, each a plain function over bytes.
// Errors are not reported: a reference that fails gives wrong bytes, which its bench's check catches.
#pragma once

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/sha.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace quv::bench::openssl {

inline const unsigned char* u(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
inline unsigned char* u(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// ChaCha20-Poly1305 over `in`: sealing appends the 16-byte tag, opening takes it from the end of `in`.
inline std::string aead(bool encrypt, std::string_view key, std::string_view nonce, std::string_view aad,
                        std::string_view in) {
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  if (!encrypt && in.size() < 16) return {};
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  const std::size_t body = encrypt ? in.size() : in.size() - 16;
  std::string out(body + (encrypt ? 16 : 0), '\0');
  int n = 0;
  EVP_CipherInit_ex2(c, cipher, u(key), u(nonce), encrypt ? 1 : 0, nullptr);
  EVP_CipherUpdate(c, nullptr, &n, u(aad), static_cast<int>(aad.size()));
  if (!encrypt) EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_AEAD_SET_TAG, 16, const_cast<unsigned char*>(u(in)) + body);
  EVP_CipherUpdate(c, u(out), &n, u(in), static_cast<int>(body));
  const bool good = EVP_CipherFinal_ex(c, u(out) + body, &n) == 1;
  if (encrypt) EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_AEAD_GET_TAG, 16, u(out) + body);
  EVP_CIPHER_CTX_free(c);
  if (!good) return {};
  out.resize(body + (encrypt ? 16 : 0));
  return out;
}

inline std::string hkdf(int mode, std::string_view salt, std::string_view key, std::string_view info,
                        std::size_t length) {
  static EVP_KDF* const kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX* c = EVP_KDF_CTX_new(kdf);
  char digest[] = "SHA256";
  // An empty salt or info is left out: OpenSSL refuses the derivation when either is given empty.
  OSSL_PARAM params[6];
  std::size_t n = 0;
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[n++] = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(key.data()), key.size());
  if (!salt.empty()) {
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size());
  }
  if (!info.empty()) {
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size());
  }
  params[n] = OSSL_PARAM_construct_end();
  std::string out(length, '\0');
  if (EVP_KDF_derive(c, u(out), length, params) != 1) out.clear();
  EVP_KDF_CTX_free(c);
  return out;
}
inline std::string extract(std::string_view salt, std::string_view ikm) {
  return hkdf(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, salt, ikm, {}, 32);
}
inline std::string expand(std::string_view prk, std::string_view info, std::size_t length) {
  return hkdf(EVP_KDF_HKDF_MODE_EXPAND_ONLY, {}, prk, info, length);
}

// X25519 of a private key and a peer's raw public key.
inline std::string agree(EVP_PKEY* mine, std::string_view peer) {
  EVP_PKEY* p = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, u(peer), peer.size());
  EVP_PKEY_CTX* c = EVP_PKEY_CTX_new_from_pkey(nullptr, mine, nullptr);
  std::string out(32, '\0');
  std::size_t n = 32;
  EVP_PKEY_derive_init(c);
  EVP_PKEY_derive_set_peer(c, p);
  EVP_PKEY_derive(c, u(out), &n);
  EVP_PKEY_CTX_free(c);
  EVP_PKEY_free(p);
  return out;
}

// The raw public key of a raw X25519 or Ed25519 private key (`type` EVP_PKEY_X25519 or EVP_PKEY_ED25519).
inline std::string publicOf(int type, std::string_view raw) {
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(type, nullptr, u(raw), raw.size());
  std::string out(32, '\0');
  std::size_t n = 32;
  EVP_PKEY_get_raw_public_key(key, u(out), &n);
  EVP_PKEY_free(key);
  return out;
}

// Whether `sig` is an Ed25519 signature of `message` under the raw public key `signPublic`.
inline bool verify(std::string_view signPublic, std::string_view sig, std::string_view message) {
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, u(signPublic), signPublic.size());
  EVP_MD_CTX* m = EVP_MD_CTX_new();
  const bool valid = key && m && EVP_DigestVerifyInit(m, nullptr, nullptr, nullptr, key) == 1 &&
                     EVP_DigestVerify(m, u(sig), sig.size(), u(message), message.size()) == 1;
  EVP_MD_CTX_free(m);
  EVP_PKEY_free(key);
  return valid;
}

inline std::string sha256(std::string_view bytes) {
  std::string out(32, '\0');
  ::SHA256(u(bytes), bytes.size(), u(out));
  return out;
}

}  // namespace quv::bench::openssl
