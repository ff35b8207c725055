// The records that travel between devices: published keys, the metadata every seal binds (with the byte strings built
// from it), the sealed envelope and a receiving device. Readers are lenient and check nothing beyond the JSON shapes:
// sealing and opening refuse what does not decode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"

namespace quv {

// A device's published keys: the suite and the raw X25519 and Ed25519 public keys in base64url.
struct DispatchE2EPublicKeys {
  std::string suite;
  std::string kemPublic;
  std::string signPublic;

  // {"kem_public", "sign_public", "suite"}, all three always written.
  JSONValue json() const;
  // Nothing for an absent value (nullptr) or a non-object; otherwise each member's text or "".
  static std::optional<DispatchE2EPublicKeys> fromJSON(const JSONValue* value);
  bool operator==(const DispatchE2EPublicKeys&) const = default;
};

// The metadata bound into a seal. `v` is 2 exactly when the message carries a workgroup execution mark.
struct DispatchE2EMeta {
  std::string senderDevice;
  std::string kind;
  std::string to;
  std::string replyTo;
  std::string sentAt;
  std::int64_t v = 1;
  std::string execution;

  // The texts' UTF-8 bytes with one zero byte between neighbours.
  static std::string join(const std::vector<std::string_view>& texts);
  // The version label of this metadata's version (18 bytes).
  std::string_view versionLabel() const;
  // join(sender, kind, to, replyTo, sentAt), then for version 2 a zero byte and the execution text.
  std::string ctx() const;
  // The version label, "/", the part name, a zero byte and the data.
  std::string label(std::string_view part, std::string_view data) const;
  bool operator==(const DispatchE2EMeta&) const = default;
};

// A sealed message. Byte fields are base64url without padding.
struct DispatchE2EEnvelope {
  struct Recipient {
    std::string deviceID;
    std::string enc;
    std::string wrappedKey;
    bool operator==(const Recipient&) const = default;
  };

  std::int64_t v = 0;
  std::string suite;
  std::string senderDevice;
  std::string sentAt;
  std::string titleCT;
  std::string ct;  // "" when the envelope carries no body
  std::string ctSHA256;
  std::vector<Recipient> recipients;
  std::string sig;

  // "ct" is written only when not empty; every other member always.
  JSONValue json() const;
  // Nothing for an absent value or a non-object. "v" is read only as a whole number in the signed 64-bit range (0
  // otherwise); a recipient element that is no object keeps its place with three empty texts.
  static std::optional<DispatchE2EEnvelope> fromJSON(const JSONValue* value);
  bool operator==(const DispatchE2EEnvelope&) const = default;
};

// One receiving device: its id and its published X25519 key.
struct DispatchE2EDevice {
  std::string id;
  std::string kemPublic;
  bool operator==(const DispatchE2EDevice&) const = default;
};

}  // namespace quv
