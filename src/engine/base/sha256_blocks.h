// The block function of SHA-256 over whole 64-byte blocks, in the portable form and, on x86 processors that
// have them, through the SHA instructions. SHA256 uses the fastest one the processor offers; tests hold the
// two against each other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quv::sha256_blocks {

using State = std::array<std::uint32_t, 8>;

void portable(State& state, const std::uint8_t* blocks, std::size_t count);
// False (and `state` untouched) when the processor has no SHA instructions.
bool accelerated(State& state, const std::uint8_t* blocks, std::size_t count);
// The fastest of the two.
void compress(State& state, const std::uint8_t* blocks, std::size_t count);

}  // namespace quv::sha256_blocks
