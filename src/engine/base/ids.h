// Random identifiers from the kernel's random source (getrandom).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quv::ids {

void randomBytes(std::span<std::uint8_t> out);
std::string uuidUpper();  // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", version 4
std::string uuidLower();
std::string randomHex(std::size_t byteCount);  // lower-case, 2 digits a byte
bool isCanonicalLowerUUID(std::string_view text);
std::string hexLower(std::span<const std::uint8_t> bytes);
// Compares secrets (tokens) without an early exit, so the time taken tells nothing about where two texts
// of one length differ.
bool equalInConstantTime(std::string_view a, std::string_view b);

}  // namespace quv::ids
