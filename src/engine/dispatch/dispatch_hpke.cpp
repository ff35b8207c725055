/*
 * Derives a key and nonce from an X25519 agreement and encrypts or decrypts a single message with
 * them. seal and open mirror each other: agreement, sharedSecret, keySchedule, then the cipher.
 * Both ends must pass the same info and aad and build the KEM context in the same order, or the
 * tag check fails. No state is kept between calls.
 */
#include "engine/dispatch/dispatch_hpke.h"

#include <array>

namespace quv::dispatch_hpke {

namespace {

using namespace std::string_view_literals;

constexpr std::size_t hashSize = 32;

std::string labeledExtract(std::string_view salt, std::string_view suiteID, std::string_view label,
                           std::string_view ikm) {
  std::string input;
  input.reserve(v1().size() + suiteID.size() + label.size() + ikm.size());
  input.append(v1()).append(suiteID).append(label).append(ikm);
  return extract(salt, input);
}

std::string labeledExpand(std::string_view prk, std::string_view suiteID, std::string_view label, std::string_view info,
                          std::size_t length) {
  std::string input;
  input.reserve(2 + v1().size() + suiteID.size() + label.size() + info.size());
  // The length goes in as two bytes, high byte first: 32 becomes 00 20. Outputs of different
  // lengths therefore come from different inputs.
  input += static_cast<char>(length >> 8 & 0xFF);
  input += static_cast<char>(length & 0xFF);
  input.append(v1()).append(suiteID).append(label).append(info);
  return expand(prk, input, length);
}

}  // namespace

std::string_view v1() { return "HPKE-v1"sv; }
// The sv suffix keeps the zero bytes: this view has 5 bytes, while a plain C string would end
// after "KEM".
std::string_view kemSuite() { return "KEM\x00\x20"sv; }
std::string_view suite() { return "HPKE\x00\x20\x00\x01\x00\x03"sv; }

std::string extract(std::string_view salt, std::string_view ikm) {
  static constexpr std::array<char, hashSize> zeros{};
  return e2e_crypto::hmacSHA256(salt.empty() ? std::string_view(zeros.data(), zeros.size()) : salt, ikm);
}

std::string expand(std::string_view prk, std::string_view info, std::size_t length) {
  std::string out;
  out.reserve(length + hashSize);
  std::string block;
  std::string input;
  // The counter is a single byte, so there are at most 255 blocks of 32 bytes. A length of 44
  // takes two rounds, and the resulting 64 bytes are cut to 44.
  for (unsigned counter = 1; out.size() < length && counter <= 255; ++counter) {
    // Each block hashes the one before it; the first round starts from an empty block.
    input.assign(block).append(info) += static_cast<char>(counter);
    block = e2e_crypto::hmacSHA256(prk, input);
    out += block;
  }
  // The min keeps resize from padding a result that is too short with zero bytes.
  out.resize(std::min(length, out.size()));
  return out;
}

std::string sharedSecret(std::string_view dh, std::string_view kemContext) {
  const std::string prk = labeledExtract({}, kemSuite(), "eae_prk", dh);
  return labeledExpand(prk, kemSuite(), "shared_secret", kemContext, hashSize);
}

Schedule keySchedule(std::string_view sharedSecret, std::string_view info) {
  const std::string pskIDHash = labeledExtract({}, suite(), "psk_id_hash", {});
  const std::string infoHash = labeledExtract({}, suite(), "info_hash", info);
  // The context is 65 bytes: the mode byte and two hashes of 32 bytes. The empty PSK id is hashed
  // too, as the layout has a fixed place for it.
  std::string context(1, '\0');  // mode_base
  context.append(pskIDHash).append(infoHash);
  // The shared secret is the salt here and the empty PSK the key material; swapping them would
  // give other keys.
  const std::string secret = labeledExtract(sharedSecret, suite(), "secret", {});
  return {labeledExpand(secret, suite(), "key", context, e2e_crypto::keySize),
          labeledExpand(secret, suite(), "base_nonce", context, e2e_crypto::nonceSize)};
}

// The ephemeral key must be new for each message: the same key, receiver and info give the same
// cipher key and nonce again.
e2e_crypto::CryptoResult<Sealed> seal(const e2e_crypto::X25519PrivateKey& ephemeral, std::string_view pkR,
                                      std::string_view info, std::string_view aad, std::string_view plaintext) {
  auto dh = ephemeral.agree(pkR);
  if (!dh) return std::unexpected(dh.error());
  Sealed out{ephemeral.publicKey(), {}};
  const Schedule schedule = keySchedule(sharedSecret(*dh, out.enc + std::string(pkR)), info);
  auto ct = e2e_crypto::seal(schedule.key, schedule.nonce, aad, plaintext);
  if (!ct) return std::unexpected(ct.error());
  out.ct = std::move(*ct);
  return out;
}

DispatchE2EResult<std::string> open(const e2e_crypto::X25519PrivateKey& skR, std::string_view enc,
                                    std::string_view info, std::string_view aad, std::string_view ct) {
  // A ct of exactly the tag's size passes, as it stands for an empty plaintext.
  if (ct.size() < e2e_crypto::tagSize) return std::unexpected(DispatchE2EError(e2e_texts::keyDoesNotOpen));
  auto dh = skR.agree(enc);
  if (!dh) return std::unexpected(DispatchE2EError(dh.error().what));
  // The context is enc and then the receiver's public key, as in seal.
  const Schedule schedule = keySchedule(sharedSecret(*dh, std::string(enc) + skR.publicKey()), info);
  auto plaintext = e2e_crypto::open(schedule.key, schedule.nonce, aad, ct);
  if (!plaintext) return std::unexpected(DispatchE2EError(plaintext.error().what));
  return std::move(*plaintext);
}

}  // namespace quv::dispatch_hpke
