// Ed25519 signature checks (RFC 8032, plain Ed25519: no pre-hash, no context), over OpenSSL.
#pragma once

#include <string_view>

namespace quv::ed25519 {

// Whether `signature` (64 bytes, R then S) signs `message` under the raw 32-byte `publicKey`. Anything
// wrong with the inputs (a key of another length or not a curve point, a signature of another length)
// gives false; nothing is thrown or logged.
bool isValid(std::string_view signature, std::string_view message, std::string_view publicKey);

}  // namespace quv::ed25519
