// PackArchive: the sealed archive a workflow pack travels in. A blob is the plain header
// "quv-workflow-pack-v1:" + name + "\n", a 12-byte GCM nonce, then the AES-256-GCM sealing of a raw DEFLATE
// stream of the payload; the payload is a plain run of entries, each a 4-byte big-endian name length, the
// name, a 4-byte big-endian data length and the data. The AAD (name, version and distribution digest
// joined by zero bytes) is not stored: the opener must know it. Stateless; any thread.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace quv::workflow::PackArchive {

inline constexpr std::string_view marker = "quv-workflow-pack-v1:";

namespace Prefix {
inline constexpr std::string_view original = "o/";
inline constexpr std::string_view corrections = "c/";
inline constexpr std::string_view index = "i/";
}  // namespace Prefix

// The most a payload may inflate to.
inline constexpr std::size_t kInflateLimit = 268435456;

struct Failure {
  std::string message;  // "pack: …" or "pack payload: …"
  const std::string& describe() const { return message; }
  friend bool operator==(const Failure&, const Failure&) = default;
};

// Entry name to bytes; std::string orders names by their unsigned bytes, the writer's order.
using Entries = std::map<std::string, std::string>;

std::string aad(std::string_view name, std::string_view version, std::string_view distributionDigest);

// Header and nonce, then the sealed stored-block DEFLATE of `payload` and its tag. A key that is not 32 bytes
// or a nonce that is not 12 fails with "pack: " and the cipher's refusal.
std::expected<std::string, Failure> seal(std::string_view name, std::string_view key, std::string_view nonce,
                                         std::string_view aad, std::string_view payload);

// The inflated payload (still encoded), or the first failure: the header, "pack: blob is truncated",
// "pack: decrypt: …", "pack: decompress: …". Nothing is decrypted unless the tag matches.
std::expected<std::string, Failure> open(std::string_view name, std::string_view blob, std::string_view key,
                                         std::string_view aad);

std::string encodePayload(const Entries& entries);
// Names are read as UTF-8 with every invalid sequence replaced by U+FFFD; "pack payload: truncated" or
// `pack payload: duplicate entry "name"`, and then no entries at all.
std::expected<Entries, Failure> decodePayload(std::string_view payload);

}  // namespace quv::workflow::PackArchive
