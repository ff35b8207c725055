// AES-256 (FIPS 197), encryption direction only: the block cipher under the workflow pack's AES-256-GCM.
// Column by column through one round table of 256 words made from the S-box; both are computed from their
// definitions on first use.
#pragma once

#include <array>
#include <cstdint>

namespace quv::AES {

using Block = std::array<std::uint8_t, 16>;
using Key = std::array<std::uint8_t, 32>;
// The 15 round keys of 16 bytes of the AES-256 key schedule.
using RoundKeys = std::array<std::uint8_t, 240>;

// The S-box: the multiplicative inverse in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (0 kept as 0) followed by
// the affine transform with the constant 0x63. Built once, by whichever thread asks first.
const std::array<std::uint8_t, 256>& sbox();

// The key schedule: Nk = 8, 60 four-byte words, round constants from 0x01 doubling in GF(2^8).
RoundKeys expand(const Key& key);

// One block through the 14 rounds.
Block encrypt(const RoundKeys& roundKeys, const Block& block);

}  // namespace quv::AES
