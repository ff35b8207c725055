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
#include "engine/json/json_value.h"
#include "engine/mcp/mcp_call_filter.h"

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
  // nothing). The set comes with a pin store and a replay cache over the same store; the replay cache and the send
  // times of its seals read `clock`.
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

  // The end-to-end call filter, a run hook of the dispatch server's call filter: a "dispatch_send" with
  // content is sealed for exactly the devices of the sessions the service lists for its address and only the
  // envelope is sent (tried again, sealed anew, when the service reports a recipient mismatch); the answers of
  // "dispatch_inbox" and "dispatch_read" come back opened; every other call passes unchanged. `forward` reaches
  // the server without this filter, so the filter's own queries do not pass it again. Its refusals are
  // end-to-end errors carried as filter failures (e2e_hooks.h); a call stopped through `scope` sends nothing
  // more. Keeps no state between calls: any number may run at once.
  MCPCallFilter::Result call(const MCPCallFilter::Forward& forward, const std::string& tool,
                             const JSONValue& arguments, const MCPCallScope& scope = {}) const;
  // The same as a run hook that keeps the key set alive.
  static MCPCallFilter::RunHook hook(std::shared_ptr<const DispatchE2EKeys> keys);

  // An inbox or read answer with every sealed message opened and marked; never fails. A read that does not open
  // becomes an error answer; an inbox entry that does not open keeps its address fields and says why. Marks
  // that the service wrote itself into messages this device did not open are removed.
  MCPToolAnswer receive(std::string_view tool, std::string_view text) const;
  // One sealed message opened, checked against its sender, the replay cache and the pinned keys, with its
  // plain title, body and links and the verdict marks. A message in this device's own name must carry this
  // device's keys; one under keys other than its sender device's pin opens unverified, with a warning and the
  // keys it came under (which the user may accept). `read`: the message of a "dispatch_read", which must carry
  // its body.
  DispatchE2EResult<JSONObject> openMessage(const JSONObject& message, bool read) const;

 private:
  DispatchE2EKeys(std::string device, e2e_crypto::X25519PrivateKey kem, e2e_crypto::Ed25519PrivateKey sign)
      : device_(std::move(device)), kem_(std::move(kem)), sign_(std::move(sign)) {}

  MCPCallFilter::Result send(const MCPCallFilter::Forward& forward, const JSONValue& arguments,
                             const MCPCallScope& scope) const;

  std::string device_;
  e2e_crypto::X25519PrivateKey kem_;
  e2e_crypto::Ed25519PrivateKey sign_;
  std::shared_ptr<DispatchE2EPeers> peers_;
  std::shared_ptr<DispatchE2ESeen> seen_;
  std::shared_ptr<Clock> clock_ = Clock::systemShared();  // the send time of a seal
};

}  // namespace quv
