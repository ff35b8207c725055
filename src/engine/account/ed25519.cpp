#include "engine/account/ed25519.h"

#include <memory>

#include "engine/net/openssl_handles.h"

namespace quv::ed25519 {

namespace {

bool verify(const net::OpenSSLLibrary& o, std::string_view signature, std::string_view message,
            std::string_view publicKey) {
  const openssl::Key key(o.EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()));
  if (!key) return false;
  const openssl::DigestContext context(o.EVP_MD_CTX_new());
  if (!context || o.EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // OpenSSL reads a null pointer as no bytes only with a zero length; give it a valid one anyway.
  static const unsigned char kNothing = 0;
  const auto* bytes = message.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(message.data());
  return o.EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), bytes, message.size()) == 1;
}

}  // namespace

bool isValid(std::string_view signature, std::string_view message, std::string_view publicKey) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  const net::OpenSSLLibrary* o = net::OpenSSLLibrary::get();
  if (o == nullptr) return false;  // nothing can be verified
  // A refused key or signature leaves entries on this thread's OpenSSL error queue, where the next TLS
  // or crypto call on the thread would read them as its own: drop what this check added, and only that.
  const openssl::ErrorMark mark(*o);
  return verify(*o, signature, message, publicKey);
}

}  // namespace quv::ed25519
