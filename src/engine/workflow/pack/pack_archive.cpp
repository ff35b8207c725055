/*
 * Packs entries into one byte string and seals it into a named blob, and does the reverse. On the
 * way out `encodePayload` feeds `seal`, which wraps the payload in stored DEFLATE blocks, encrypts
 * it and puts header and nonce in front; on the way back `open` undoes these steps in reverse and
 * `decodePayload` splits the result. Both sides must pass the same name, key and additional data.
 */
#include "engine/workflow/pack/pack_archive.h"

#include <cstdint>

#include "engine/base/text.h"
#include "engine/workflow/pack/aes_gcm.h"
#include "engine/workflow/pack/flate.h"

namespace quv::workflow::PackArchive {

namespace {

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

// The newline ends the name. Without it, a blob sealed for "abc" would also pass the prefix test
// for "ab".
std::string header(std::string_view name) {
  std::string out(marker);
  out += name;
  out += '\n';
  return out;
}

// Big-endian, whatever the host's byte order: a size of 300 is written as 00 00 01 2C.
void appendLength(std::string& out, std::size_t size) {
  const auto n = static_cast<std::uint32_t>(size);
  out += static_cast<char>(n >> 24);
  out += static_cast<char>(n >> 16);
  out += static_cast<char>(n >> 8);
  out += static_cast<char>(n);
}

// One length-prefixed field at `at`, which it advances; nothing when it runs past the end.
std::optional<std::string_view> readField(std::string_view payload, std::size_t& at) {
  // `at` must not be past the end on entry, or this subtraction would wrap; both advances below
  // keep it so.
  if (payload.size() - at < 4) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(payload.data() + at);
  const std::size_t length = std::size_t{p[0]} << 24 | std::size_t{p[1]} << 16 | std::size_t{p[2]} << 8 | p[3];
  at += 4;
  if (payload.size() - at < length) return std::nullopt;
  const std::string_view field = payload.substr(at, length);
  at += length;
  return field;
}

}  // namespace

// The zero bytes keep the parts apart: "ab" with "c" and "a" with "bc" would otherwise give the
// same text.
std::string aad(std::string_view name, std::string_view version, std::string_view distributionDigest) {
  std::string out;
  out.reserve(name.size() + version.size() + distributionDigest.size() + 2);
  out += name;
  out += '\0';
  out += version;
  out += '\0';
  out += distributionDigest;
  return out;
}

std::expected<std::string, Failure> seal(std::string_view name, std::string_view key, std::string_view nonce,
                                         std::string_view aad, std::string_view payload) {
  auto sealed = AESGCM::seal(key, nonce, aad, Flate::deflateStored(payload));
  if (!sealed) return std::unexpected(Failure{"pack: " + sealed.error().message});
  std::string out = header(name);
  out += nonce;
  out += *sealed;
  return out;
}

std::expected<std::string, Failure> open(std::string_view name, std::string_view blob, std::string_view key,
                                         std::string_view aad) {
  const std::string expected = header(name);
  if (!blob.starts_with(expected)) {
    return std::unexpected(Failure{"pack: blob does not start with \"" + std::string(marker) + std::string(name) + "\""});
  }
  const std::string_view rest = blob.substr(expected.size());
  // 28 bytes is the least a blob can hold after its header, and the check makes both substr calls
  // below valid.
  if (rest.size() < kNonceSize + kTagSize) return std::unexpected(Failure{"pack: blob is truncated"});
  auto plain = AESGCM::open(key, rest.substr(0, kNonceSize), aad, rest.substr(kNonceSize));
  if (!plain) return std::unexpected(Failure{"pack: decrypt: " + plain.error().message});
  auto inflated = Flate::inflate(*plain, kInflateLimit);
  if (!inflated) return std::unexpected(Failure{"pack: decompress: " + inflated.error().message});
  return std::move(*inflated);
}

// The map's order fixes the layout, so equal entries encode to equal bytes however they were
// inserted; digests taken over the payload depend on this. The 8 is the two length fields of an
// entry.
std::string encodePayload(const Entries& entries) {
  std::size_t size = 0;
  for (const auto& [name, data] : entries) size += 8 + name.size() + data.size();
  std::string out;
  out.reserve(size);
  for (const auto& [name, data] : entries) {
    appendLength(out, name.size());
    out += name;
    appendLength(out, data.size());
    out += data;
  }
  return out;
}

std::expected<Entries, Failure> decodePayload(std::string_view payload) {
  Entries entries;
  std::size_t at = 0;
  while (at < payload.size()) {
    const auto name = readField(payload, at);
    const auto data = name ? readField(payload, at) : std::nullopt;
    if (!data) return std::unexpected(Failure{"pack payload: truncated"});
    // Repair comes before the insert, so two names that differ just in their invalid bytes can
    // become equal and are then reported as duplicates.
    std::string key = text::repairUTF8(*name);
    const auto [where, added] = entries.try_emplace(std::move(key), *data);
    if (!added) return std::unexpected(Failure{"pack payload: duplicate entry \"" + where->first + "\""});
  }
  return entries;
}

}  // namespace quv::workflow::PackArchive
