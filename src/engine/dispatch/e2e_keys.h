// This device's end-to-end key set: an X25519 key for key agreement and an Ed25519 key for signing, made once per
// installation and kept in the secret store; it publishes their public halves, seals a message's title and body for the
// receiving devices and opens envelopes addressed to this device. Immutable once made: any thread may seal and open at
// once.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/account/secret_store.h"
#include "engine/base/clock.h"
#include "engine/dispatch/e2e.h"
#include "engine/dispatch/e2e_crypto.h"
#include "engine/dispatch/e2e_peers.h"
#include "engine/dispatch/e2e_records.h"
#include "engine/dispatch/e2e_seen.h"

namespace quv {

// What `DispatchE2EKeys::load` fails with: the store's own error, or a stored record that is no key.
struct DispatchE2ELoadError {
  std::variant<SecretError, DispatchE2EError> error;
  std::string describe() const;
};

class DispatchE2EKeys {
 public:
  struct Opened {
    std::string title;
    std::optional<std::string> body;  // absent when the envelope carried no body
    bool operator==(const Opened&) const = default;
  };
  // An ephemeral X25519 key for one receiving device (by id).
  using Ephemeral = std::function<DispatchE2EResult<e2e_crypto::X25519PrivateKey>(std::string_view device)>;

  static constexpr std::size_t maxDevices = 64;
  static constexpr std::size_t maxTitleBytes = 800;
  static constexpr std::size_t maxBodyBytes = 131'072;

  static DispatchE2EError notForMe() { return DispatchE2EError(e2e_texts::notForMe); }

  // The key set stored under "dispatch-e2e-key", made and stored first when the item is absent (a failed write keeps
  // nothing). The set comes with a pin store and a replay cache over the same store; the replay cache reads `clock`.
  static std::expected<std::shared_ptr<const DispatchE2EKeys>, DispatchE2ELoadError> load(
      std::shared_ptr<SecretStore> store, std::string device, std::shared_ptr<Clock> clock = Clock::systemShared());

  // A key set from raw keys (32 bytes each), without pin store and replay cache.
  static DispatchE2EResult<DispatchE2EKeys> make(std::string device, std::string_view kemRaw, std::string_view seed);

  const std::string& device() const { return device_; }
  const e2e_crypto::X25519PrivateKey& kem() const { return kem_; }
  const e2e_crypto::Ed25519PrivateKey& sign() const { return sign_; }
  const std::shared_ptr<DispatchE2EPeers>& peers() const { return peers_; }
  const std::shared_ptr<DispatchE2ESeen>& seen() const { return seen_; }

  DispatchE2EPublicKeys publicKeys() const;

  // Seals with a fresh content key, fresh nonces and a fresh ephemeral key for every device.
  DispatchE2EResult<DispatchE2EEnvelope> seal(const DispatchE2EMeta& meta, std::string_view title,
                                              std::string_view body,
                                              const std::vector<DispatchE2EDevice>& devices) const;
  // Seals with every random input given: apart from `sig`, the envelope depends only on the inputs.
  DispatchE2EResult<DispatchE2EEnvelope> seal(const DispatchE2EMeta& meta, std::string_view title,
                                              std::string_view body, const std::vector<DispatchE2EDevice>& devices,
                                              std::string_view key, std::string_view titleNonce,
                                              std::string_view bodyNonce, const Ephemeral& ephemeral) const;

  // The signed bytes: label("sig", ctx), a zero byte, SHA-256 of the title box, the body digest.
  static std::string sigInput(const DispatchE2EMeta& meta, std::string_view titleCT, std::string_view ctSum);
  // The additional data of one device's wrapped key.
  static std::string wrapAAD(const DispatchE2EMeta& meta, std::string_view device);
  // The HPKE info of the metadata's version: the version label and the suffix.
  static std::string hpkeInfo(const DispatchE2EMeta& meta);

  // Checks and opens an envelope addressed to this device, sent by the holder of `sender`.
  DispatchE2EResult<Opened> open(const DispatchE2EEnvelope& env, const DispatchE2EMeta& meta,
                                 const DispatchE2EPublicKeys& sender) const;

 private:
  DispatchE2EKeys(std::string device, e2e_crypto::X25519PrivateKey kem, e2e_crypto::Ed25519PrivateKey sign)
      : device_(std::move(device)), kem_(std::move(kem)), sign_(std::move(sign)) {}

  std::string device_;
  e2e_crypto::X25519PrivateKey kem_;
  e2e_crypto::Ed25519PrivateKey sign_;
  std::shared_ptr<DispatchE2EPeers> peers_;
  std::shared_ptr<DispatchE2ESeen> seen_;
};

}  // namespace quv
