/*
 * Fills a table of OpenSSL function pointers from a library opened at run time, so that the rest
 * of the engine calls OpenSSL through the table. load() hands table() to the loader, which
 * supplies the library's handle; get() wraps load() with the default file name and the message for
 * a failure. A table is handed out complete or not at all, so callers test for the table and not
 * for single functions.
 */
#include "engine/net/openssl_library.h"

#include "engine/base/loaded_library.h"

namespace quv::net {

namespace {

// Looks up the functions one by one and tests the outcome once, at the end. A function added to
// the table needs its own line here, or its pointer stays null while the load still succeeds.
std::optional<OpenSSLLibrary> table(void* handle, std::string& why) {
  // The braces set every pointer to null until it is resolved.
  OpenSSLLibrary o{};
  LoadedLibrary resolve(handle, why);
  // The string is the symbol's exported name and is looked up only at run time, so the compiler
  // does not notice a misspelt one. Nor does it notice two functions of the same signature being
  // swapped.
  resolve(o.BN_bn2binpad, "BN_bn2binpad");
  resolve(o.BN_free, "BN_free");
  // OPENSSL_free is a macro over this function, so the function itself has to be in the table.
  resolve(o.CRYPTO_free, "CRYPTO_free");
  resolve(o.CRYPTO_memcmp, "CRYPTO_memcmp");
  resolve(o.ECDSA_SIG_free, "ECDSA_SIG_free");
  resolve(o.ERR_clear_error, "ERR_clear_error");
  resolve(o.ERR_pop_to_mark, "ERR_pop_to_mark");
  resolve(o.ERR_set_mark, "ERR_set_mark");
  resolve(o.EVP_CIPHER_CTX_ctrl, "EVP_CIPHER_CTX_ctrl");
  resolve(o.EVP_CIPHER_CTX_free, "EVP_CIPHER_CTX_free");
  resolve(o.EVP_CIPHER_CTX_new, "EVP_CIPHER_CTX_new");
  resolve(o.EVP_CIPHER_fetch, "EVP_CIPHER_fetch");
  resolve(o.EVP_DecryptFinal_ex, "EVP_DecryptFinal_ex");
  resolve(o.EVP_DecryptInit_ex2, "EVP_DecryptInit_ex2");
  resolve(o.EVP_DecryptUpdate, "EVP_DecryptUpdate");
  resolve(o.EVP_DigestFinal_ex, "EVP_DigestFinal_ex");
  resolve(o.EVP_DigestInit_ex, "EVP_DigestInit_ex");
  resolve(o.EVP_DigestSign, "EVP_DigestSign");
  resolve(o.EVP_DigestSignInit, "EVP_DigestSignInit");
  resolve(o.EVP_DigestUpdate, "EVP_DigestUpdate");
  resolve(o.EVP_DigestVerify, "EVP_DigestVerify");
  resolve(o.EVP_DigestVerifyInit, "EVP_DigestVerifyInit");
  resolve(o.EVP_EncryptFinal_ex, "EVP_EncryptFinal_ex");
  resolve(o.EVP_EncryptInit_ex2, "EVP_EncryptInit_ex2");
  resolve(o.EVP_EncryptUpdate, "EVP_EncryptUpdate");
  resolve(o.EVP_MAC_CTX_free, "EVP_MAC_CTX_free");
  resolve(o.EVP_MAC_CTX_new, "EVP_MAC_CTX_new");
  resolve(o.EVP_MAC_fetch, "EVP_MAC_fetch");
  resolve(o.EVP_MAC_final, "EVP_MAC_final");
  resolve(o.EVP_MAC_init, "EVP_MAC_init");
  resolve(o.EVP_MAC_update, "EVP_MAC_update");
  resolve(o.EVP_MD_CTX_free, "EVP_MD_CTX_free");
  resolve(o.EVP_MD_CTX_new, "EVP_MD_CTX_new");
  resolve(o.EVP_PKEY_CTX_free, "EVP_PKEY_CTX_free");
  resolve(o.EVP_PKEY_CTX_new_from_pkey, "EVP_PKEY_CTX_new_from_pkey");
  resolve(o.EVP_PKEY_derive, "EVP_PKEY_derive");
  resolve(o.EVP_PKEY_derive_init, "EVP_PKEY_derive_init");
  resolve(o.EVP_PKEY_derive_set_peer, "EVP_PKEY_derive_set_peer");
  resolve(o.EVP_PKEY_free, "EVP_PKEY_free");
  resolve(o.EVP_PKEY_get_base_id, "EVP_PKEY_get_base_id");
  resolve(o.EVP_PKEY_get_bits, "EVP_PKEY_get_bits");
  resolve(o.EVP_PKEY_get_bn_param, "EVP_PKEY_get_bn_param");
  resolve(o.EVP_PKEY_get_group_name, "EVP_PKEY_get_group_name");
  resolve(o.EVP_PKEY_get_raw_private_key, "EVP_PKEY_get_raw_private_key");
  resolve(o.EVP_PKEY_get_raw_public_key, "EVP_PKEY_get_raw_public_key");
  resolve(o.EVP_PKEY_get_utf8_string_param, "EVP_PKEY_get_utf8_string_param");
  resolve(o.EVP_PKEY_is_a, "EVP_PKEY_is_a");
  resolve(o.EVP_PKEY_new_raw_private_key, "EVP_PKEY_new_raw_private_key");
  resolve(o.EVP_PKEY_new_raw_public_key, "EVP_PKEY_new_raw_public_key");
  resolve(o.EVP_sha256, "EVP_sha256");
  resolve(o.OSSL_PARAM_construct_end, "OSSL_PARAM_construct_end");
  resolve(o.OSSL_PARAM_construct_utf8_string, "OSSL_PARAM_construct_utf8_string");
  resolve(o.RAND_bytes, "RAND_bytes");
  resolve(o.SHA1, "SHA1");
  // Several SSL_CTX setters, such as the one for the lowest protocol version, are macros over this
  // function.
  resolve(o.SSL_CTX_ctrl, "SSL_CTX_ctrl");
  resolve(o.SSL_CTX_free, "SSL_CTX_free");
  resolve(o.SSL_CTX_new, "SSL_CTX_new");
  resolve(o.SSL_CTX_set_cert_verify_callback, "SSL_CTX_set_cert_verify_callback");
  resolve(o.SSL_CTX_set_default_verify_paths, "SSL_CTX_set_default_verify_paths");
  resolve(o.SSL_CTX_set_verify, "SSL_CTX_set_verify");
  resolve(o.SSL_connect, "SSL_connect");
  // SSL_set_tlsext_host_name is a macro over this one; the connector passes its command directly.
  resolve(o.SSL_ctrl, "SSL_ctrl");
  resolve(o.SSL_free, "SSL_free");
  resolve(o.SSL_get_error, "SSL_get_error");
  resolve(o.SSL_new, "SSL_new");
  resolve(o.SSL_read, "SSL_read");
  resolve(o.SSL_set1_host, "SSL_set1_host");
  resolve(o.SSL_set_alpn_protos, "SSL_set_alpn_protos");
  resolve(o.SSL_set_fd, "SSL_set_fd");
  resolve(o.SSL_set_hostflags, "SSL_set_hostflags");
  resolve(o.SSL_write, "SSL_write");
  resolve(o.TLS_client_method, "TLS_client_method");
  resolve(o.X509_STORE_CTX_get0_cert, "X509_STORE_CTX_get0_cert");
  resolve(o.X509_STORE_CTX_set_error, "X509_STORE_CTX_set_error");
  resolve(o.X509_get_pubkey, "X509_get_pubkey");
  resolve(o.d2i_ECDSA_SIG, "d2i_ECDSA_SIG");
  resolve(o.d2i_PUBKEY, "d2i_PUBKEY");
  resolve(o.i2d_ECDSA_SIG, "i2d_ECDSA_SIG");
  resolve(o.i2d_PublicKey, "i2d_PublicKey");
  // A single missing symbol rejects the whole library, even if the program at hand would not call
  // that function.
  if (!resolve.ok()) return std::nullopt;
  return o;
}

}  // namespace

std::optional<OpenSSLLibrary> OpenSSLLibrary::load(const std::string& file, std::string& why) {
  return LoadedLibrary::load(file, why, table);
}

// The result can be null and has to be tested before the library is used, as clientContext() does
// ahead of its first call through loaded().
const OpenSSLLibrary* OpenSSLLibrary::get() {
  return LoadedLibrary::once<OpenSSLLibrary>([](std::string& why) { return load(fileName, why); },
                                             "OpenSSL cannot be loaded, nothing can be signed or sealed, nor sent over TLS");
}

}  // namespace quv::net
