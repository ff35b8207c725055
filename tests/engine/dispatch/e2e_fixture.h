// Fixed key sets and metadata for the sealing tests: a sender, a receiver and other devices made from fixed raw keys,
// so that every run seals the same way.
#pragma once

#include <string>
#include <vector>

#include "engine/dispatch/e2e_keys.h"

namespace quv::test {

inline DispatchE2EKeys fixedKeys(const std::string& device, char fill) {
  return DispatchE2EKeys::make(device, std::string(32, fill), std::string(32, static_cast<char>(fill + 1))).value();
}

inline DispatchE2EDevice deviceOf(const DispatchE2EKeys& keys) { return {keys.device(), keys.publicKeys().kemPublic}; }

// An ephemeral-key factory that gives the key of 32 bytes `fill` for every device.
inline DispatchE2EKeys::Ephemeral fixedEphemeral(char fill) {
  return [fill](std::string_view) -> DispatchE2EResult<e2e_crypto::X25519PrivateKey> {
    return e2e_crypto::X25519PrivateKey::fromRaw(std::string(32, fill)).value();
  };
}

inline DispatchE2EMeta fixedMeta(std::int64_t v = 1) {
  return {"dev-sender-0001",
          "request",
          "session:quv-mac:S1",
          "",
          "2026-01-02T03:04:05Z",
          v,
          v == 2 ? "auto=1;wg=g;hop=1" : ""};
}

// The same bytes in base64url with a set leftover bit in the last character (the text must hold a partial last group):
// the second spelling a lax decoder would take for them.
inline std::string respelled(std::string text) {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  text.back() = alphabet[alphabet.find(text.back()) + 1];
  return text;
}

}  // namespace quv::test
