// OpenSSLLibrary: libssl and the libcrypto it brings, loaded when first needed rather than linked: together they
// are the biggest of the program's libraries to load and bind, and a launch needs neither before its window is
// drawn. The table holds the functions the engine and the app core call, under the library's own names and with
// its own types (its headers are compiled against, the library is not linked). Macros of the headers that stand
// for one of these calls (SSL_CTX_set_mode, OPENSSL_free) are written out as that call.
#pragma once

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <optional>
#include <string>
#include <string_view>

namespace quv::net {

struct OpenSSLLibrary {
  decltype(&::BN_bn2binpad) BN_bn2binpad;
  decltype(&::BN_free) BN_free;
  decltype(&::CRYPTO_free) CRYPTO_free;
  decltype(&::CRYPTO_memcmp) CRYPTO_memcmp;
  decltype(&::ECDSA_SIG_free) ECDSA_SIG_free;
  decltype(&::ERR_clear_error) ERR_clear_error;
  decltype(&::ERR_pop_to_mark) ERR_pop_to_mark;
  decltype(&::ERR_set_mark) ERR_set_mark;
  decltype(&::EVP_CIPHER_CTX_ctrl) EVP_CIPHER_CTX_ctrl;
  decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free;
  decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new;
  decltype(&::EVP_CIPHER_fetch) EVP_CIPHER_fetch;
  decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex;
  decltype(&::EVP_DecryptInit_ex2) EVP_DecryptInit_ex2;
  decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate;
  decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
  decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
  decltype(&::EVP_DigestSign) EVP_DigestSign;
  decltype(&::EVP_DigestSignInit) EVP_DigestSignInit;
  decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
  decltype(&::EVP_DigestVerify) EVP_DigestVerify;
  decltype(&::EVP_DigestVerifyInit) EVP_DigestVerifyInit;
  decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex;
  decltype(&::EVP_EncryptInit_ex2) EVP_EncryptInit_ex2;
  decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate;
  decltype(&::EVP_MAC_CTX_free) EVP_MAC_CTX_free;
  decltype(&::EVP_MAC_CTX_new) EVP_MAC_CTX_new;
  decltype(&::EVP_MAC_fetch) EVP_MAC_fetch;
  decltype(&::EVP_MAC_final) EVP_MAC_final;
  decltype(&::EVP_MAC_init) EVP_MAC_init;
  decltype(&::EVP_MAC_update) EVP_MAC_update;
  decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
  decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
  decltype(&::EVP_PKEY_CTX_free) EVP_PKEY_CTX_free;
  decltype(&::EVP_PKEY_CTX_new_from_pkey) EVP_PKEY_CTX_new_from_pkey;
  decltype(&::EVP_PKEY_derive) EVP_PKEY_derive;
  decltype(&::EVP_PKEY_derive_init) EVP_PKEY_derive_init;
  decltype(&::EVP_PKEY_derive_set_peer) EVP_PKEY_derive_set_peer;
  decltype(&::EVP_PKEY_free) EVP_PKEY_free;
  decltype(&::EVP_PKEY_get_base_id) EVP_PKEY_get_base_id;
  decltype(&::EVP_PKEY_get_bits) EVP_PKEY_get_bits;
  decltype(&::EVP_PKEY_get_bn_param) EVP_PKEY_get_bn_param;
  decltype(&::EVP_PKEY_get_group_name) EVP_PKEY_get_group_name;
  decltype(&::EVP_PKEY_get_raw_private_key) EVP_PKEY_get_raw_private_key;
  decltype(&::EVP_PKEY_get_raw_public_key) EVP_PKEY_get_raw_public_key;
  decltype(&::EVP_PKEY_get_utf8_string_param) EVP_PKEY_get_utf8_string_param;
  decltype(&::EVP_PKEY_is_a) EVP_PKEY_is_a;
  decltype(&::EVP_PKEY_new_raw_private_key) EVP_PKEY_new_raw_private_key;
  decltype(&::EVP_PKEY_new_raw_public_key) EVP_PKEY_new_raw_public_key;
  decltype(&::EVP_sha256) EVP_sha256;
  decltype(&::OSSL_PARAM_construct_end) OSSL_PARAM_construct_end;
  decltype(&::OSSL_PARAM_construct_utf8_string) OSSL_PARAM_construct_utf8_string;
  decltype(&::RAND_bytes) RAND_bytes;
  decltype(&::SHA1) SHA1;
  decltype(&::SSL_CTX_ctrl) SSL_CTX_ctrl;
  decltype(&::SSL_CTX_free) SSL_CTX_free;
  decltype(&::SSL_CTX_new) SSL_CTX_new;
  decltype(&::SSL_CTX_set_cert_verify_callback) SSL_CTX_set_cert_verify_callback;
  decltype(&::SSL_CTX_set_default_verify_paths) SSL_CTX_set_default_verify_paths;
  decltype(&::SSL_CTX_set_verify) SSL_CTX_set_verify;
  decltype(&::SSL_connect) SSL_connect;
  decltype(&::SSL_ctrl) SSL_ctrl;
  decltype(&::SSL_free) SSL_free;
  decltype(&::SSL_get_error) SSL_get_error;
  decltype(&::SSL_new) SSL_new;
  decltype(&::SSL_read) SSL_read;
  decltype(&::SSL_set1_host) SSL_set1_host;
  decltype(&::SSL_set_alpn_protos) SSL_set_alpn_protos;
  decltype(&::SSL_set_fd) SSL_set_fd;
  decltype(&::SSL_set_hostflags) SSL_set_hostflags;
  decltype(&::SSL_write) SSL_write;
  decltype(&::TLS_client_method) TLS_client_method;
  decltype(&::X509_STORE_CTX_get0_cert) X509_STORE_CTX_get0_cert;
  decltype(&::X509_STORE_CTX_set_error) X509_STORE_CTX_set_error;
  decltype(&::X509_get_pubkey) X509_get_pubkey;
  decltype(&::d2i_ECDSA_SIG) d2i_ECDSA_SIG;
  decltype(&::d2i_PUBKEY) d2i_PUBKEY;
  decltype(&::i2d_ECDSA_SIG) i2d_ECDSA_SIG;
  decltype(&::i2d_PublicKey) i2d_PublicKey;

  // The library's file name for the ABI of the headers compiled against; libcrypto comes with it.
  static constexpr const char* fileName = "libssl.so.3";
  // What a call that needs the library answers when it cannot be loaded.
  static constexpr std::string_view unavailable = "OpenSSL cannot be loaded";

  // OpenSSL, loaded from fileName on the first call. Nothing when it cannot be loaded, said once on the
  // standard error: then nothing can be signed, sealed or checked and no TLS connection made. Safe from any
  // thread.
  static const OpenSSLLibrary* get();
  // The loaded library, for code that holds something the library made (a key, a context, a connection) and so
  // knows that it is loaded.
  static const OpenSSLLibrary& loaded() { return *get(); }

  // The table of `file`, loaded (and left loaded); nothing, and `why` set, when it cannot be loaded or lacks
  // one of the functions.
  static std::optional<OpenSSLLibrary> load(const std::string& file, std::string& why);
};

}  // namespace quv::net
