/*
 * Makes the app's nonce and proof for a dial and checks the host's answer to them. headers() and
 * verifyHost() both go through proof(), with different side names, so an answer that merely echoes
 * the app's own proof does not match.
 */
#include "core/remote/remote_proof.h"

#include <array>
#include <cstdint>
#include <stdexcept>

#include "engine/base/ids.h"
#include "engine/dispatch/e2e_crypto.h"
#include "engine/net/openssl_library.h"

namespace quv {

namespace {

std::string hex(std::string_view bytes) {
  return ids::hexLower(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

// Throws when OpenSSL cannot be loaded or gives no random bytes, rather than going on with the
// zeroed buffer.
std::string RemoteProof::nonce() {
  const net::OpenSSLLibrary* o = net::OpenSSLLibrary::get();
  if (o == nullptr) throw std::runtime_error(std::string(net::OpenSSLLibrary::unavailable));
  std::array<unsigned char, 32> raw{};
  if (o->RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
    throw std::runtime_error("the system's random generator failed");
  }
  return hex(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

std::string RemoteProof::proof(std::string_view token, std::string_view side, std::string_view nonce) {
  std::string message;
  message.reserve(context.size() + side.size() + 1 + nonce.size());
  // For "client" and a 64-digit nonce the message is 23 + 6 + 1 + 64 = 94 bytes.
  message.append(context).append(side).append("\n").append(nonce);
  return hex(e2e_crypto::hmacSHA256(token, message));
}

std::map<std::string, std::string> RemoteProof::headers(std::string_view token, std::string_view nonce) {
  return {{std::string(nonceHeader), std::string(nonce)},
          {std::string(proofHeader), proof(token, "client", nonce)}};
}

bool RemoteProof::verifyHost(std::string_view token, std::string_view nonce, const std::optional<std::string>& answer) {
  const net::OpenSSLLibrary* o = net::OpenSSLLibrary::get();
  if (!answer || o == nullptr) return false;
  const std::string expected = proof(token, "host", nonce);
  // CRYPTO_memcmp reads expected.size() bytes from both texts, so a shorter answer must be turned
  // away first.
  if (answer->size() != expected.size()) return false;
  return o->CRYPTO_memcmp(answer->data(), expected.data(), expected.size()) == 0;
}

}  // namespace quv
