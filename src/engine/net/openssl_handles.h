// Owning handles for the OpenSSL objects the engine and the app core make, and a guard that keeps a thread's
// OpenSSL error queue as it was.
#pragma once

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace quv::openssl {

// Frees an object with the library's own function for it.
template <auto Free>
struct Freer {
  template <class T>
  void operator()(T* object) const {
    Free(object);
  }
};

using Key = std::unique_ptr<EVP_PKEY, Freer<&EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Freer<&EVP_PKEY_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Freer<&EVP_MD_CTX_free>>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Freer<&EVP_CIPHER_CTX_free>>;
using MacContext = std::unique_ptr<EVP_MAC_CTX, Freer<&EVP_MAC_CTX_free>>;
using Number = std::unique_ptr<BIGNUM, Freer<&BN_free>>;
using ECDSASignature = std::unique_ptr<ECDSA_SIG, Freer<&ECDSA_SIG_free>>;

// Drops whatever the calls within its life left on this thread's error queue, and only that: the next TLS or
// crypto call on the thread would otherwise read those entries as its own.
class ErrorMark {
 public:
  ErrorMark() { ERR_set_mark(); }
  ~ErrorMark() { ERR_pop_to_mark(); }
  ErrorMark(const ErrorMark&) = delete;
  ErrorMark& operator=(const ErrorMark&) = delete;
};

}  // namespace quv::openssl
