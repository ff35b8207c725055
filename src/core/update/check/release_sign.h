// ReleaseSign: the proof that downloaded release files are what the release process published. A release
// folder's "sha256sums.txt" carries "sha256sums.txt.sig", a base64 DER ECDSA P-256 signature over its exact
// bytes; the keys it is checked against are built into the app.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quv {

struct ReleaseSign {
  ReleaseSign() = delete;

  enum class Decision { accept, acceptWithWarning, reject };

  // Development builds need a signature like release builds.
  static constexpr bool requireSignatureInDev = true;
  // The longest signature text accepted, in bytes, after trimming.
  static constexpr std::size_t maxSignatureBytes = 4096;

  // The trusted release keys, each the standard base64 text of a DER P-256 SubjectPublicKeyInfo, in the order
  // they are tried; fixed when the app is built (empty unless configured: then nothing verifies).
  static const std::vector<std::string>& publicKeys();
  // fingerprint(of:) of the first key's DER bytes, fixed beside the keys; "" when none is configured.
  static std::string_view primaryFingerprint();

  // True when one of the keys verifies the signature over the exact sums bytes (ECDSA P-256 with SHA-256).
  // Empty sums, a signature text that does not decode, and keys that are not strict base64 of a P-256 key
  // never verify; nothing is thrown.
  static bool verifySums(std::string_view sums, std::string_view signatureText, const std::vector<std::string>& keys);
  // The DER signature of a signature text: trimmed, at most 4096 bytes, strict standard base64 (no line
  // breaks inside), 8 to 80 bytes starting with a DER SEQUENCE.
  static std::optional<std::string> decodeSignature(std::string_view text);
  // The policy: no signature is refused on release builds and wherever `requireInDev` holds, else let
  // through with a warning; a present signature stands or falls with its verification.
  static Decision decide(bool isRelease, const std::optional<std::string>& signature, bool verified,
                         bool requireInDev);
  // The lower-case hex SHA-256 of some bytes (64 digits).
  static std::string fingerprint(std::string_view bytes);
  static std::string sha256Hex(std::string_view bytes);

  // Every check of one downloaded file at once: the signature over the sums, the digest the sums list for
  // `name`, and the file's own digest equal to it. The updater calls it at download and again just before
  // installing, since nothing on disk that says "verified" is proof.
  static bool verifyFile(std::string_view sums, std::string_view signatureText, const std::vector<std::string>& keys,
                         const std::filesystem::path& file, std::string_view name);
};

}  // namespace quv
