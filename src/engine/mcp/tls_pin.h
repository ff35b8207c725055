// TLS public-key pins: the standard base64 of the SHA-256 digest of a certificate's SubjectPublicKeyInfo.
// The structure is rebuilt from the key's raw form (PKCS #1 for RSA, the uncompressed point for the NIST
// curves) and its kind, so only these four kinds of key can be pinned; any other key has no pin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct x509_st;
struct x509_store_ctx_st;

namespace quv::tls_pin {

enum class KeyKind { rsa, ecP256, ecP384, ecP521 };

// 44 characters of standard base64 that decode to exactly 32 bytes.
bool isValid(std::string_view pin);
// The pin of a SubjectPublicKeyInfo given as DER bytes.
std::string fingerprint(std::string_view spki);
// The SubjectPublicKeyInfo (DER) of a raw key of that kind: for RSA the RSAPublicKey DER, for the curves
// the point 0x04 || X || Y. Nothing when a part outgrows the DER lengths written here.
std::optional<std::string> spki(KeyKind kind, std::string_view raw);
// One DER element: the tag, the length (short form, or 0x81 / 0x82 and one or two bytes) and the content.
// Content longer than 65,535 bytes has no element here: nothing.
std::optional<std::string> der(std::uint8_t tag, std::string_view content);

// The pin of a certificate's key; nothing for any key but RSA and the P-256, P-384 and P-521 curves.
std::optional<std::string> certificateFingerprint(x509_st* certificate);
// The pin of the leaf certificate presented in a TLS handshake; nothing when there is none or it has no pin.
std::optional<std::string> leafFingerprint(x509_store_ctx_st* handshake);

}  // namespace quv::tls_pin
