// Owning handles for the OpenSSL objects the engine and the app core make, and a guard that keeps a thread's
// OpenSSL error queue as it was. Both call the library through its loaded table: only code that has loaded it
// makes them.
#pragma once

#include <memory>

#include "engine/net/openssl_library.h"

namespace quv::openssl {

// Frees an object with the library's own function for it, a member of the table.
template <auto Free>
struct Freer {
  template <class T>
  void operator()(T* object) const {
    (net::OpenSSLLibrary::loaded().*Free)(object);
  }
};

using Key = std::unique_ptr<EVP_PKEY, Freer<&net::OpenSSLLibrary::EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Freer<&net::OpenSSLLibrary::EVP_PKEY_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Freer<&net::OpenSSLLibrary::EVP_MD_CTX_free>>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Freer<&net::OpenSSLLibrary::EVP_CIPHER_CTX_free>>;
using MacContext = std::unique_ptr<EVP_MAC_CTX, Freer<&net::OpenSSLLibrary::EVP_MAC_CTX_free>>;
using Number = std::unique_ptr<BIGNUM, Freer<&net::OpenSSLLibrary::BN_free>>;
using ECDSASignature = std::unique_ptr<ECDSA_SIG, Freer<&net::OpenSSLLibrary::ECDSA_SIG_free>>;

// Drops whatever the calls within its life left on this thread's error queue, and only that: the next TLS or
// crypto call on the thread would otherwise read those entries as its own.
class ErrorMark {
 public:
  explicit ErrorMark(const net::OpenSSLLibrary& library) : library_(library) { library_.ERR_set_mark(); }
  ~ErrorMark() { library_.ERR_pop_to_mark(); }
  ErrorMark(const ErrorMark&) = delete;
  ErrorMark& operator=(const ErrorMark&) = delete;

 private:
  const net::OpenSSLLibrary& library_;
};

}  // namespace quv::openssl
