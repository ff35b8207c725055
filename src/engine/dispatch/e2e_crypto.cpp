/*
 * Turns OpenSSL calls into functions that return a value or a CryptoError. Entry points that need
 * no existing key ask OpenSSLLibrary::get() first and stop if it gives null; methods of a finished
 * key use loaded(), because a non-null key_ proves that get() succeeded earlier. Both key classes
 * are filled through privateKey, which pairs the OpenSSL handle with its public bytes. sealBox and
 * openBox only join or split the nonce, and leave the cipher work and the remaining checks to seal
 * and open.
 */
#include "engine/dispatch/e2e_crypto.h"

#include <openssl/core_names.h>
#include <string.h>

#include <climits>
#include <new>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "engine/net/openssl_handles.h"

namespace quv::e2e_crypto {

namespace {

using net::OpenSSLLibrary;

// std::unexpected converts to a CryptoResult of whatever value type, so one helper serves
// functions with different results.
std::unexpected<CryptoError> fail(std::string what) { return std::unexpected(CryptoError{std::move(what)}); }
std::unexpected<CryptoError> unavailable() { return fail(std::string(OpenSSLLibrary::unavailable)); }

// OpenSSL reads a null pointer as no bytes only with a zero length; always give it a valid one.
const unsigned char* bytesOf(std::string_view s) {
  // Static, so the returned pointer stays valid after the call. A default-constructed string_view
  // has a null data(), which is the case this replaces.
  static const unsigned char kNothing = 0;
  return s.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(s.data());
}
// The writable overload needs no such replacement: data() of a std::string is non-null even when
// the string is empty.
unsigned char* bytesOf(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// Must pass before a length is cast to the int that OpenSSL takes: 2147483647 fits, one more would
// not survive the cast.
bool fitsInt(std::size_t n) { return n <= static_cast<std::size_t>(INT_MAX); }

// Returns an empty string on failure, which cannot be mistaken for a key because a good result has
// exactly 32 bytes. `size` carries the capacity in and the written length out.
std::string rawPublic(const OpenSSLLibrary& o, EVP_PKEY* key) {
  std::string out(keySize, '\0');
  std::size_t size = out.size();
  if (o.EVP_PKEY_get_raw_public_key(key, bytesOf(out), &size) != 1 || size != keySize) return {};
  return out;
}

// Same contract as rawPublic. The callers raw() and seed() pass the empty string on, so it is
// their sign of failure too.
std::string rawPrivate(const OpenSSLLibrary& o, EVP_PKEY* key) {
  std::string out(keySize, '\0');
  std::size_t size = out.size();
  if (o.EVP_PKEY_get_raw_private_key(key, bytesOf(out), &size) != 1 || size != keySize) return {};
  return out;
}

// Null stands for both a wrong length and a refusal by OpenSSL; a caller that wants separate
// messages checks the length itself first, as agree does.
openssl::Key publicKeyOf(const OpenSSLLibrary& o, int type, std::string_view raw) {
  if (raw.size() != keySize) return nullptr;
  return openssl::Key(o.EVP_PKEY_new_raw_public_key(type, nullptr, bytesOf(raw), raw.size()));
}

// The algorithms, fetched once for the life of the process: an implicit fetch on every call costs more than sealing a
// short text.
EVP_CIPHER* chacha(const OpenSSLLibrary& o) {
  // Initialisation of a local static runs once even with several threads calling. A null from a
  // failed fetch is kept as well, so callers test the result before using it.
  static EVP_CIPHER* const cipher = o.EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  return cipher;
}
EVP_MAC* hmac(const OpenSSLLibrary& o) {
  // Holds the algorithm alone; the state of a computation lives in the context that each
  // hmacSHA256 call creates for itself.
  static EVP_MAC* const mac = o.EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return mac;
}

// A returned value means something is wrong, nullopt means both sizes fit. The init calls take key
// and nonce as bare pointers without lengths, so a 31-byte key would be read past its end if this
// check were skipped.
std::optional<CryptoError> checkSizes(std::string_view key, std::string_view nonce) {
  if (key.size() != keySize) return CryptoError{"ChaCha20-Poly1305: the key is not 32 bytes"};
  if (nonce.size() != nonceSize) return CryptoError{"ChaCha20-Poly1305: the nonce is not 12 bytes"};
  return std::nullopt;
}

}  // namespace

CryptoResult<std::string> randomBytes(std::size_t count) {
  const OpenSSLLibrary* o = OpenSSLLibrary::get();
  if (o == nullptr) return unavailable();
  const openssl::ErrorMark mark(*o);
  std::string out(count, '\0');
  // Zero bytes is a valid request and gives an empty string without calling the generator.
  if (count == 0) return out;
  // The range test comes first so that the cast in the second operand is reached only with a count
  // that fits.
  if (!fitsInt(count) || o->RAND_bytes(bytesOf(out), static_cast<int>(count)) != 1) {
    return fail("random bytes: the generator failed");
  }
  return out;
}

namespace {

// A private key of `type` from its 32 raw bytes, with the raw form of its public key; `name` begins the errors.
CryptoResult<std::pair<std::shared_ptr<evp_pkey_st>, std::string>> privateKey(int type, std::string_view raw,
                                                                              std::string_view name) {
  const OpenSSLLibrary* o = OpenSSLLibrary::get();
  if (o == nullptr) return unavailable();
  // Declared before the key handle, so it is destroyed after it; keep this order when adding
  // handles.
  const openssl::ErrorMark mark(*o);
  if (raw.size() != keySize) return fail(std::string(name) + " is not 32 bytes");
  openssl::Key key(o->EVP_PKEY_new_raw_private_key(type, nullptr, bytesOf(raw), raw.size()));
  if (!key) return fail(std::string(name) + " was refused");
  // The public half is worked out once here and stored, so publicKey() later needs no OpenSSL call
  // and cannot fail.
  std::string publicKey = rawPublic(*o, key.get());
  if (publicKey.empty()) return fail(std::string(name) + " gives no public key");
  // release() hands the handle over to the shared_ptr, which keeps the matching free function as
  // its deleter. The header can therefore hold the pointer with evp_pkey_st merely declared.
  return std::pair(std::shared_ptr<evp_pkey_st>(key.release(), openssl::Freer<&OpenSSLLibrary::EVP_PKEY_free>{}),
                   std::move(publicKey));
}

// A key made by `make` from 32 fresh random bytes, which are wiped afterwards.
template <class Key>
CryptoResult<Key> fromRandom(CryptoResult<Key> (*make)(std::string_view)) {
  auto raw = randomBytes(keySize);
  if (!raw) return std::unexpected(raw.error());
  auto key = make(*raw);
  // Runs whether or not `make` succeeded. A plain memset just before the buffer dies could be
  // dropped by the optimiser; explicit_bzero is not. The key holds its own copy of the bytes by
  // now.
  explicit_bzero(raw->data(), raw->size());
  return key;
}

}  // namespace

CryptoResult<X25519PrivateKey> X25519PrivateKey::fromRaw(std::string_view raw) {
  auto made = privateKey(EVP_PKEY_X25519, raw, "X25519: the private key");
  if (!made) return std::unexpected(made.error());
  X25519PrivateKey out;
  // Moves the handle and the public bytes out together, so a key returned without error has both
  // members filled.
  std::tie(out.key_, out.public_) = std::move(*made);
  return out;
}

CryptoResult<X25519PrivateKey> X25519PrivateKey::generate() { return fromRandom(&X25519PrivateKey::fromRaw); }

std::string X25519PrivateKey::raw() const {
  // A default-constructed object has no handle and yields an empty string instead of reaching
  // OpenSSL.
  if (!key_) return {};
  const OpenSSLLibrary& o = OpenSSLLibrary::loaded();
  const openssl::ErrorMark mark(o);
  return rawPrivate(o, key_.get());
}

CryptoResult<std::string> X25519PrivateKey::agree(std::string_view peerPublicKey) const {
  if (!key_) return fail("X25519: the key agreement was refused");
  const OpenSSLLibrary& o = OpenSSLLibrary::loaded();
  const openssl::ErrorMark mark(o);
  if (peerPublicKey.size() != keySize) return fail("X25519: the public key is not 32 bytes");
  const openssl::Key peer = publicKeyOf(o, EVP_PKEY_X25519, peerPublicKey);
  if (!peer) return fail("X25519: the public key was refused");
  // The context is bound to the own private key; the peer's key joins it later through set_peer.
  const openssl::KeyContext context(o.EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
  std::string out(keySize, '\0');
  std::size_t size = out.size();
  // The order is fixed: init, then peer, then derive, and the chain stops at the first failure.
  // The refusal of an all-zero secret also arrives here, as a failed derive. `size` enters as 32
  // and must come back as 32.
  if (!context || o.EVP_PKEY_derive_init(context.get()) != 1 ||
      o.EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1 ||
      o.EVP_PKEY_derive(context.get(), bytesOf(out), &size) != 1 || size != keySize) {
    return fail("X25519: the key agreement was refused");
  }
  return out;
}

bool isX25519PublicKey(std::string_view raw) {
  const OpenSSLLibrary* o = OpenSSLLibrary::get();
  // False also covers an unavailable library, so it does not by itself prove that the bytes are
  // malformed.
  if (o == nullptr) return false;
  const openssl::ErrorMark mark(*o);
  return publicKeyOf(*o, EVP_PKEY_X25519, raw) != nullptr;
}

// The raw private form of an Ed25519 key in OpenSSL is the seed itself, so seed() gives back the
// same 32 bytes that were passed here.
CryptoResult<Ed25519PrivateKey> Ed25519PrivateKey::fromSeed(std::string_view seed) {
  auto made = privateKey(EVP_PKEY_ED25519, seed, "Ed25519: the seed");
  if (!made) return std::unexpected(made.error());
  Ed25519PrivateKey out;
  std::tie(out.key_, out.public_) = std::move(*made);
  return out;
}

CryptoResult<Ed25519PrivateKey> Ed25519PrivateKey::generate() { return fromRandom(&Ed25519PrivateKey::fromSeed); }

std::string Ed25519PrivateKey::seed() const {
  if (!key_) return {};
  const OpenSSLLibrary& o = OpenSSLLibrary::loaded();
  const openssl::ErrorMark mark(o);
  return rawPrivate(o, key_.get());
}

CryptoResult<std::string> Ed25519PrivateKey::sign(std::string_view message) const {
  if (!key_) return fail("Ed25519: signing failed");
  const OpenSSLLibrary& o = OpenSSLLibrary::loaded();
  const openssl::ErrorMark mark(o);
  const openssl::DigestContext context(o.EVP_MD_CTX_new());
  std::string out(signatureSize, '\0');
  std::size_t size = out.size();
  // The digest argument stays null because Ed25519 does its own hashing and OpenSSL rejects a
  // digest named here. The whole message goes into one EVP_DigestSign call, since plain Ed25519
  // has no update-and-final form.
  if (!context || o.EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      o.EVP_DigestSign(context.get(), bytesOf(out), &size, bytesOf(message), message.size()) != 1 ||
      size != signatureSize) {
    return fail("Ed25519: signing failed");
  }
  return out;
}

bool isEd25519PublicKey(std::string_view raw) {
  const OpenSSLLibrary* o = OpenSSLLibrary::get();
  if (o == nullptr) return false;
  const openssl::ErrorMark mark(*o);
  return publicKeyOf(*o, EVP_PKEY_ED25519, raw) != nullptr;
}

std::string hmacSHA256(std::string_view key, std::string_view data) {
  const OpenSSLLibrary* library = OpenSSLLibrary::get();
  // The return type has no room for an error, so this function reports by exception where the
  // others return a CryptoError.
  if (library == nullptr) throw std::runtime_error(std::string(OpenSSLLibrary::unavailable));
  const OpenSSLLibrary& o = *library;
  const openssl::ErrorMark mark(o);
  // A failed fetch leaves the context null, which the check below treats like a failed step.
  const openssl::MacContext context(hmac(o) ? o.EVP_MAC_CTX_new(hmac(o)) : nullptr);
  // A writable array because the parameter constructor takes a non-const pointer. The parameter
  // points at this buffer, so it must live until EVP_MAC_init returns; length 0 tells OpenSSL to
  // measure the string.
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {o.OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               o.OSSL_PARAM_construct_end()};
  std::string out(32, '\0');
  // Output only: unlike in agree, the capacity is passed to EVP_MAC_final as a separate argument.
  std::size_t size = 0;
  if (!context || o.EVP_MAC_init(context.get(), bytesOf(key), key.size(), params) != 1 ||
      o.EVP_MAC_update(context.get(), bytesOf(data), data.size()) != 1 ||
      o.EVP_MAC_final(context.get(), bytesOf(out), &size, out.size()) != 1 || size != out.size()) {
    // With the default provider loaded HMAC has no failure but running out of memory.
    throw std::bad_alloc();
  }
  return out;
}

CryptoResult<std::string> seal(std::string_view key, std::string_view nonce, std::string_view aad,
                               std::string_view plaintext) {
  const OpenSSLLibrary* library = OpenSSLLibrary::get();
  if (library == nullptr) return unavailable();
  const OpenSSLLibrary& o = *library;
  const openssl::ErrorMark mark(o);
  if (auto wrong = checkSizes(key, nonce)) return std::unexpected(*wrong);
  if (!fitsInt(aad.size()) || !fitsInt(plaintext.size())) return fail("ChaCha20-Poly1305: the input is too long");
  const openssl::CipherContext context(o.EVP_CIPHER_CTX_new());
  // The ciphertext is as long as the plaintext, so 5 bytes of text need 5 + 16 = 21 bytes here.
  std::string out(plaintext.size() + tagSize, '\0');
  int n = 0;
  // Additional data must go in before the plaintext, and a null output pointer marks it as such.
  // Final emits no bytes for this cipher, so its pointer may rest where the tag goes. The tag can
  // be read only after Final, and is written right behind the ciphertext.
  const bool ok =
      context && chacha(o) &&
      o.EVP_EncryptInit_ex2(context.get(), chacha(o), bytesOf(key), bytesOf(nonce), nullptr) == 1 &&
      (aad.empty() ||
       o.EVP_EncryptUpdate(context.get(), nullptr, &n, bytesOf(aad), static_cast<int>(aad.size())) == 1) &&
      (plaintext.empty() || o.EVP_EncryptUpdate(context.get(), bytesOf(out), &n, bytesOf(plaintext),
                                                static_cast<int>(plaintext.size())) == 1) &&
      o.EVP_EncryptFinal_ex(context.get(), bytesOf(out) + plaintext.size(), &n) == 1 &&
      o.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(tagSize),
                          bytesOf(out) + plaintext.size()) == 1;
  if (!ok) return fail("ChaCha20-Poly1305: sealing failed");
  return out;
}

CryptoResult<std::string> open(std::string_view key, std::string_view nonce, std::string_view aad,
                               std::string_view sealed) {
  const OpenSSLLibrary* library = OpenSSLLibrary::get();
  if (library == nullptr) return unavailable();
  const OpenSSLLibrary& o = *library;
  const openssl::ErrorMark mark(o);
  if (auto wrong = checkSizes(key, nonce)) return std::unexpected(*wrong);
  // Must precede the subtraction below, which would wrap around for a shorter input. Exactly 16
  // bytes is accepted and means an empty ciphertext.
  if (sealed.size() < tagSize) return fail("ChaCha20-Poly1305: the input is shorter than its tag");
  if (!fitsInt(aad.size()) || !fitsInt(sealed.size())) return fail("ChaCha20-Poly1305: the input is too long");
  const std::string_view ciphertext = sealed.substr(0, sealed.size() - tagSize);
  // Copied because the control call takes a non-const pointer, while the input is a read-only
  // view.
  std::string tag(sealed.substr(ciphertext.size()));
  const openssl::CipherContext context(o.EVP_CIPHER_CTX_new());
  std::string out(ciphertext.size(), '\0');
  int n = 0;
  // Gives Final a valid place to point at; it emits no bytes for this cipher.
  unsigned char end[1];
  // The expected tag has to be set before Final, because Final does the comparison. By then `out`
  // already holds decrypted but unverified text.
  const bool ok =
      context && chacha(o) &&
      o.EVP_DecryptInit_ex2(context.get(), chacha(o), bytesOf(key), bytesOf(nonce), nullptr) == 1 &&
      (aad.empty() ||
       o.EVP_DecryptUpdate(context.get(), nullptr, &n, bytesOf(aad), static_cast<int>(aad.size())) == 1) &&
      (ciphertext.empty() || o.EVP_DecryptUpdate(context.get(), bytesOf(out), &n, bytesOf(ciphertext),
                                                 static_cast<int>(ciphertext.size())) == 1) &&
      o.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(tagSize), bytesOf(tag)) == 1 &&
      o.EVP_DecryptFinal_ex(context.get(), end, &n) == 1;
  if (!ok) {
    // Wipes the unverified text before the buffer is released, so a failed call leaves none of it
    // there.
    explicit_bzero(out.data(), out.size());
    return fail("ChaCha20-Poly1305: the authentication tag does not verify");
  }
  return out;
}

CryptoResult<std::string> sealBox(std::string_view key, std::string_view nonce, std::string_view aad,
                                  std::string_view plaintext) {
  // seal checks the nonce length, so a box is built only from a 12-byte nonce and openBox can
  // split at a fixed offset. The caller must not use a nonce twice under one key. Five bytes of
  // text give 12 + 5 + 16 = 33.
  auto sealed = seal(key, nonce, aad, plaintext);
  if (!sealed) return sealed;
  std::string box;
  box.reserve(nonce.size() + sealed->size());
  box.append(nonce).append(*sealed);
  return box;
}

CryptoResult<std::string> openBox(std::string_view key, std::string_view aad, std::string_view box) {
  // 28 is 12 + 16, a box with empty text. The check also keeps the second substr from throwing on
  // a short box. Of 33 bytes, 12 become the nonce and 21 go to open, which returns 5.
  if (box.size() < nonceSize + tagSize) return fail("ChaCha20-Poly1305: the box is shorter than 28 bytes");
  return open(key, box.substr(0, nonceSize), aad, box.substr(nonceSize));
}

}  // namespace quv::e2e_crypto
