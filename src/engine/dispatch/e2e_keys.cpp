/*
 * Loads or makes the device's key set, then seals and opens envelopes with it. One content key
 * encrypts both title and body, and that key is wrapped separately for each receiving device.
 * Opening runs in a fixed order: envelope fields, body digest, signature, this device's wrapped
 * key, and only then the parts. Both directions build their bound bytes from the same label,
 * sigInput, wrapAAD and hpkeInfo calls, so an envelope opens only under the metadata it was sealed
 * with.
 */
#include "engine/dispatch/e2e_keys.h"

#include <string.h>

#include <algorithm>
#include <unordered_set>

#include "engine/account/ed25519.h"
#include "engine/account/keychain_status.h"
#include "engine/base/sha256.h"
#include "engine/base/text.h"
#include "engine/dispatch/dispatch_hpke.h"
#include "engine/dispatch/e2e_labels.h"
#include "engine/json/json_members.h"

namespace quv {

namespace {

using dispatch_e2e::b64;
using dispatch_e2e::unb64;

std::unexpected<DispatchE2EError> refuse(std::string_view text) { return std::unexpected(DispatchE2EError(text)); }
std::unexpected<DispatchE2EError> refuse(const e2e_crypto::CryptoError& error) {
  return std::unexpected(DispatchE2EError(error.what));
}

// Wipes a secret when it goes out of scope, on every way out of the function that holds it.
class Wiped {
 public:
  // Holds a reference, so it must be declared after the string it wipes: it is then destroyed
  // first, while the bytes are still there.
  explicit Wiped(std::string& secret) : secret_(secret) {}
  // A plain memset just before the string dies could be optimised away; explicit_bzero is not.
  ~Wiped() { explicit_bzero(secret_.data(), secret_.size()); }
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;

 private:
  std::string& secret_;
};

// Gives the 32 raw bytes, not hex, the same form that open compares with the decoded ctSHA256.
std::string digest(std::string_view bytes) {
  const SHA256::Digest d = SHA256::digest(bytes);
  return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}

// The key set in a stored record, or nothing when the record is no quv-e2e-1 key.
std::optional<std::pair<std::string, std::string>> storedKeys(std::string_view bytes) {
  const auto parsed = JSONValue::parse(text::repairUTF8(bytes));
  if (!parsed || !parsed->isObject() || json_members::stringMember(*parsed, "suite") != dispatch_e2e::suite) {
    return std::nullopt;
  }
  const std::string* kem = json_members::string(*parsed, "kem_private");
  const std::string* seed = json_members::string(*parsed, "sign_seed");
  auto kemRaw = kem ? unb64(*kem) : std::nullopt;
  auto seedRaw = seed ? unb64(*seed) : std::nullopt;
  // A missing member, bad base64 and a wrong length all end as nothing, so neither half is used
  // without the other.
  if (!kemRaw || kemRaw->size() != e2e_crypto::keySize || !seedRaw || seedRaw->size() != e2e_crypto::keySize) {
    return std::nullopt;
  }
  return std::pair(std::move(*kemRaw), std::move(*seedRaw));
}

// A key the store could not take without asking the user (no keyring yet, or a locked one).
bool keptOnlyHere(const SecretError& error) {
  const auto* own = std::get_if<SecretStoreError>(&error);
  // With any other store error load fails and the freshly made keys are dropped.
  return own != nullptr && own->kind == SecretStoreError::Kind::keychain &&
         (own->status == keychain_status::noSuchObject || own->status == keychain_status::locked);
}

}  // namespace

std::string DispatchE2ELoadError::describe() const {
  if (const auto* e2e = std::get_if<DispatchE2EError>(&error)) return e2e->description;
  return quv::describe(std::get<SecretError>(error));
}

std::expected<std::shared_ptr<const DispatchE2EKeys>, DispatchE2ELoadError> DispatchE2EKeys::load(
    std::shared_ptr<SecretStore> store, std::string device, std::shared_ptr<Clock> clock) {
  using Failure = std::unexpected<DispatchE2ELoadError>;
  // The result has two layers: an error means the store could not be read and ends the load, while
  // an empty optional means there is no item yet. Only the second leads to a new key, so a read
  // failure does not replace an existing one.
  auto stored = store->read(dispatch_e2e::secretName);
  if (!stored) return Failure(DispatchE2ELoadError{stored.error()});

  std::optional<DispatchE2EKeys> keys;
  if (!*stored) {
    auto kem = e2e_crypto::X25519PrivateKey::generate();
    // A failed first key hands its error on to sign, so the one check below covers both.
    auto sign = kem ? e2e_crypto::Ed25519PrivateKey::generate() : std::unexpected(kem.error());
    if (!sign) return Failure(DispatchE2ELoadError{DispatchE2EError(sign.error().what)});
    std::string kemRaw = kem->raw(), seed = sign->seed();
    std::string record =
        JSONValue(JSONObject{{"kem_private", b64(kemRaw)}, {"sign_seed", b64(seed)}, {"suite", dispatch_e2e::suite}})
            .jsonString();
    explicit_bzero(kemRaw.data(), kemRaw.size());
    explicit_bzero(seed.data(), seed.size());
    // The device key is made without the user asking: it must not bring up the keyring's password prompt.
    // Where the keyring has no unlocked collection to hold it, it serves this launch unstored; a later
    // launch stores one once the user has set the keyring up.
    auto written = store->writeUnprompted(dispatch_e2e::secretName, record);
    // Wiped before the write's result is judged, so the early return is covered too.
    explicit_bzero(record.data(), record.size());
    if (!written && !keptOnlyHere(written.error())) return Failure(DispatchE2ELoadError{written.error()});
    keys.emplace(DispatchE2EKeys(std::move(device), std::move(*kem), std::move(*sign)));
  } else {
    auto raw = storedKeys(**stored);
    explicit_bzero((*stored)->data(), (*stored)->size());
    // A record that does not parse and keys that make rejects are reported alike, and the stored
    // item is left as it is.
    auto made = raw ? make(std::move(device), raw->first, raw->second) : refuse(e2e_texts::badStoredKey);
    // make reads these strings through views, so they can be wiped only after it has returned.
    if (raw) {
      explicit_bzero(raw->first.data(), raw->first.size());
      explicit_bzero(raw->second.data(), raw->second.size());
    }
    if (!made) return Failure(DispatchE2ELoadError{DispatchE2EError(e2e_texts::badStoredKey)});
    keys.emplace(std::move(*made));
  }
  keys->peers_ = std::make_shared<DispatchE2EPeers>(store);
  // Copied here because the next line moves the pointer away; in the other order clock_ could end
  // up empty.
  keys->clock_ = clock;
  keys->seen_ = std::make_shared<DispatchE2ESeen>(store, std::move(clock));
  return std::make_shared<const DispatchE2EKeys>(std::move(*keys));
}

// Leaves the pin store and the replay cache null; load attaches them before the set becomes const
// and shared.
DispatchE2EResult<DispatchE2EKeys> DispatchE2EKeys::make(std::string device, std::string_view kemRaw,
                                                         std::string_view seed) {
  auto kem = e2e_crypto::X25519PrivateKey::fromRaw(kemRaw);
  if (!kem) return refuse(kem.error());
  auto sign = e2e_crypto::Ed25519PrivateKey::fromSeed(seed);
  if (!sign) return refuse(sign.error());
  return DispatchE2EKeys(std::move(device), std::move(*kem), std::move(*sign));
}

DispatchE2EPublicKeys DispatchE2EKeys::publicKeys() const {
  return {std::string(dispatch_e2e::suite), b64(kem_.publicKey()), b64(sign_.publicKey())};
}

// Takes the body box's digest instead of the box, so the signature can still be checked when the
// envelope came without its body. Both hashes are raw: with a 32-byte ctSum, 64 bytes follow the
// zero byte.
std::string DispatchE2EKeys::sigInput(const DispatchE2EMeta& meta, std::string_view titleCT, std::string_view ctSum) {
  std::string out = meta.label(e2e_labels::signature, meta.ctx());
  out += '\0';
  out += digest(titleCT);
  out += ctSum;
  return out;
}

// The receiving device's id is part of the bound data, so a key wrapped for one device does not
// open under another's id. seal passes the recipient's id here and open passes its own.
std::string DispatchE2EKeys::wrapAAD(const DispatchE2EMeta& meta, std::string_view device) {
  return meta.label(e2e_labels::wrap,
                    DispatchE2EMeta::join({meta.senderDevice, device, meta.kind, meta.to, meta.replyTo, meta.sentAt}));
}

// A version 1 message gives "quv-dispatch-e2e/1/hpke", 23 bytes.
std::string DispatchE2EKeys::hpkeInfo(const DispatchE2EMeta& meta) {
  return std::string(meta.versionLabel()).append(e2e_labels::hpkeSuffix);
}

DispatchE2EResult<DispatchE2EEnvelope> DispatchE2EKeys::seal(const DispatchE2EMeta& meta, std::string_view title,
                                                             std::string_view body,
                                                             const std::vector<DispatchE2EDevice>& devices) const {
  auto key = e2e_crypto::randomBytes(e2e_crypto::keySize);
  // One draw supplies both nonces, the first half for the title and the second for the body. They
  // must differ, because both parts are encrypted under the same key.
  auto nonces = key ? e2e_crypto::randomBytes(2 * e2e_crypto::nonceSize) : std::unexpected(key.error());
  if (!nonces) return refuse(nonces.error());
  const std::string_view both = *nonces;
  const Ephemeral fresh = [](std::string_view) -> DispatchE2EResult<e2e_crypto::X25519PrivateKey> {
    auto made = e2e_crypto::X25519PrivateKey::generate();
    if (!made) return refuse(made.error());
    return std::move(*made);
  };
  auto sealed = seal(meta, title, body, devices, *key, both.substr(0, e2e_crypto::nonceSize),
                     both.substr(e2e_crypto::nonceSize), fresh);
  // Reached whether sealing succeeded or not, since the result is returned only afterwards.
  explicit_bzero(key->data(), key->size());
  return sealed;
}

DispatchE2EResult<DispatchE2EEnvelope> DispatchE2EKeys::seal(const DispatchE2EMeta& meta, std::string_view title,
                                                             std::string_view body,
                                                             const std::vector<DispatchE2EDevice>& devices,
                                                             std::string_view key, std::string_view titleNonce,
                                                             std::string_view bodyNonce,
                                                             const Ephemeral& ephemeral) const {
  // Counts entries before repeated ids are dropped, so 65 entries are refused even if some name
  // the same device.
  if (devices.empty() || devices.size() > maxDevices) return refuse(e2e_texts::deviceCount(devices.size()));
  // Limits are in bytes, not characters: 401 two-byte letters make 802 bytes and are refused. A
  // title must not be empty, but a body may be.
  if (title.empty() || title.size() > maxTitleBytes) return refuse(e2e_texts::titleSize(title.size()));
  if (body.size() > maxBodyBytes) return refuse(e2e_texts::bodySize(body.size()));

  const std::string ctx = meta.ctx();
  // Title and body are bound to different labels, so one box does not open in the place of the
  // other.
  auto titleBox = e2e_crypto::sealBox(key, titleNonce, meta.label(e2e_labels::title, ctx), title);
  if (!titleBox) return refuse(titleBox.error());
  auto bodyBox = e2e_crypto::sealBox(key, bodyNonce, meta.label(e2e_labels::body, ctx), body);
  if (!bodyBox) return refuse(bodyBox.error());
  const std::string ctSum = digest(*bodyBox);
  auto sig = sign_.sign(sigInput(meta, *titleBox, ctSum));
  if (!sig) return refuse(sig.error());

  // Every version other than 2 is written as 1, the same mapping that open applies before
  // comparing.
  DispatchE2EEnvelope env{meta.v == 2 ? 2 : 1,
                          std::string(dispatch_e2e::suite),
                          meta.senderDevice,
                          meta.sentAt,
                          b64(*titleBox),
                          b64(*bodyBox),
                          b64(ctSum),
                          {},
                          b64(*sig)};
  const std::string info = hpkeInfo(meta);
  // Holds views of the ids in devices, which stays unchanged during the loop.
  std::unordered_set<std::string_view> seen;
  for (const DispatchE2EDevice& device : devices) {
    // The first entry of a repeated id wins: ids A, B, A give two recipients, with A under its
    // first key.
    if (!seen.insert(device.id).second) continue;
    const auto pkR = unb64(device.kemPublic);
    // One unusable key refuses the whole seal; no envelope goes out that silently leaves a device
    // out.
    if (!pkR || !e2e_crypto::isX25519PublicKey(*pkR)) return refuse(e2e_texts::notX25519(device.id));
    const std::string aad = wrapAAD(meta, device.id);
    auto skE = ephemeral(device.id);
    if (!skE) return std::unexpected(skE.error());
    auto wrapped = dispatch_hpke::seal(*skE, *pkR, info, aad, key);
    if (!wrapped) return refuse(wrapped.error());
    env.recipients.push_back({device.id, b64(wrapped->enc), b64(wrapped->ct)});
  }
  return env;
}

DispatchE2EResult<DispatchE2EKeys::Opened> DispatchE2EKeys::open(const DispatchE2EEnvelope& env,
                                                                 const DispatchE2EMeta& meta,
                                                                 const DispatchE2EPublicKeys& sender) const {
  const std::int64_t version = meta.v == 2 ? 2 : 1;
  if (env.v != version || env.suite != dispatch_e2e::suite || sender.suite != dispatch_e2e::suite) {
    return refuse(e2e_texts::unknownSuite(env.suite));
  }
  // The boxes and the signature bind the values in meta, so the envelope's own copies must agree
  // with them.
  if (env.senderDevice != meta.senderDevice || env.sentAt != meta.sentAt) return refuse(e2e_texts::senderOrTime);
  const auto titleBox = unb64(env.titleCT);
  if (!titleBox) return refuse(e2e_texts::badTitleCT);
  const auto ctSum = unb64(env.ctSHA256);
  if (!ctSum || ctSum->size() != 32) return refuse(e2e_texts::badDigest);
  std::optional<std::string> bodyBox;
  // An empty ct means the body was left out, not that it is empty: a sealed empty body still has
  // its nonce and tag. The digest stays required, as the signature covers it.
  if (!env.ct.empty()) {
    bodyBox = unb64(env.ct);
    if (!bodyBox) return refuse(e2e_texts::badCT);
    // The signature covers only the digest, so this comparison is what ties the body box to it.
    if (digest(*bodyBox) != *ctSum) return refuse(e2e_texts::digestMismatch);
  }
  const auto signer = unb64(sender.signPublic);
  if (!signer || !e2e_crypto::isEd25519PublicKey(*signer)) return refuse(e2e_texts::badSigningKey);
  const auto sig = unb64(env.sig);
  // Checked before the private key is used, so nothing is decrypted for an envelope with a bad
  // signature.
  if (!sig || !ed25519::isValid(*sig, sigInput(meta, *titleBox, *ctSum), *signer)) {
    return refuse(e2e_texts::badSignature);
  }

  // Searches from the back, so the last entry with this id counts: with ids A, B, A, device A uses
  // the third.
  const auto mine = std::find_if(env.recipients.rbegin(), env.recipients.rend(),
                                 [&](const auto& r) { return r.deviceID == device_; });
  if (mine == env.recipients.rend()) return std::unexpected(notForMe());
  const auto enc = unb64(mine->enc);
  const auto wrapped = unb64(mine->wrappedKey);
  if (!enc || !wrapped) return refuse(e2e_texts::badWrappedKey);
  auto key = dispatch_hpke::open(kem_, *enc, hpkeInfo(meta), wrapAAD(meta, device_), *wrapped);
  if (!key) return refuse(e2e_texts::keyDoesNotOpen);
  // Covers every return from here on, including the size check and a part that does not open.
  const Wiped wiped(*key);
  if (key->size() != e2e_crypto::keySize) return refuse(e2e_texts::keyDoesNotOpen);

  const std::string ctx = meta.ctx();
  // `word` names the part in the errors.
  const auto openPart = [&](std::string_view part, std::string_view word,
                            std::string_view box) -> DispatchE2EResult<std::string> {
    // A box of exactly this length is allowed and holds an empty part.
    if (box.size() < e2e_crypto::nonceSize + e2e_crypto::tagSize) return refuse(e2e_texts::tooShort(word));
    auto plain = e2e_crypto::openBox(*key, meta.label(part, ctx), box);
    if (!plain) return refuse(e2e_texts::doesNotOpen(word));
    return std::move(*plain);
  };
  auto title = openPart(e2e_labels::title, "title", *titleBox);
  if (!title) return std::unexpected(title.error());
  // Only the title is repaired to valid UTF-8; the body is handed on byte for byte.
  Opened out{text::repairUTF8(*title), std::nullopt};
  if (bodyBox) {
    auto body = openPart(e2e_labels::body, "body", *bodyBox);
    // A body that does not open fails the whole call, so the title already opened is not returned
    // alone.
    if (!body) return std::unexpected(body.error());
    out.body = std::move(*body);
  }
  return out;
}

}  // namespace quv
