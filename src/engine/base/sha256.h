// SHA-256 (FIPS 180-4), the system's own: content digests, path hashes, key ids and fingerprints.
// One-shot functions for whole buffers and a streaming hasher for data that arrives in pieces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quv {

class SHA256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  SHA256();

  // Adds bytes to the message; may be called any number of times with pieces of any size.
  void update(std::string_view bytes);
  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything added since construction (or the last finish); the hasher starts over.
  Digest finish();

  static Digest digest(std::string_view bytes);
  static Digest digest(std::span<const std::uint8_t> bytes);
  // 64 lower-case hexadecimal digits, two per byte, leading zeros kept.
  static std::string hex(std::string_view bytes);
  static std::string hex(const Digest& digest);
  // "sha256:" followed by the 64 hex digits, the form digests are written in records.
  static std::string digestText(std::string_view bytes);

 private:
  void reset();

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_;
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes added so far
};

}  // namespace quv
