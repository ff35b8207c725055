// HPKE (RFC 9180) as the sealing of dispatch messages uses it: base mode, DHKEM(X25519, HKDF-SHA256), HKDF-SHA256 and
// ChaCha20Poly1305, one single-shot encryption per key schedule (sequence number 0). The labelled derivations and the
// key schedule are written here over X25519, HMAC-SHA256 and ChaCha20-Poly1305; they give exactly RFC 9180's values,
// since the other end is another installation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/dispatch/e2e.h"
#include "engine/dispatch/e2e_crypto.h"

namespace quv::dispatch_hpke {

// "HPKE-v1"; the KEM's suite_id ("KEM" and 0x0020); the HPKE suite_id ("HPKE", 0x0020, 0x0001, 0x0003).
std::string_view v1();
std::string_view kemSuite();
std::string_view suite();

// HKDF-SHA256 (RFC 5869). An empty salt stands for 32 zero bytes. `length` is 0 to 8,160.
std::string extract(std::string_view salt, std::string_view ikm);
std::string expand(std::string_view prk, std::string_view info, std::size_t length);

// DHKEM's ExtractAndExpand: the 32-byte shared secret of an X25519 result and the KEM context (enc ‖ pkR).
std::string sharedSecret(std::string_view dh, std::string_view kemContext);

struct Schedule {
  std::string key;    // 32 bytes
  std::string nonce;  // 12 bytes, the base nonce
};
// The base-mode key schedule with an empty PSK and PSK id.
Schedule keySchedule(std::string_view sharedSecret, std::string_view info);

struct Sealed {
  std::string enc;  // the ephemeral public key, 32 bytes
  std::string ct;   // ciphertext ‖ tag
};
// The sender side: Encap to the raw public key `pkR` with the ephemeral key, then Seal of the plaintext.
e2e_crypto::CryptoResult<Sealed> seal(const e2e_crypto::X25519PrivateKey& ephemeral, std::string_view pkR,
                                      std::string_view info, std::string_view aad, std::string_view plaintext);

// The receiver side: Decap of `enc` with this device's key, then Open of ct ‖ tag. A ct shorter than the tag is "e2e:
// the content key does not open"; the primitives' refusals pass up as their own texts.
DispatchE2EResult<std::string> open(const e2e_crypto::X25519PrivateKey& skR, std::string_view enc,
                                    std::string_view info, std::string_view aad, std::string_view ct);

}  // namespace quv::dispatch_hpke
