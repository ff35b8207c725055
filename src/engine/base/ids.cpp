/*
 * Turns bytes from the kernel's random source into version 4 UUIDs and hex texts, and checks and
 * compares such texts. Random values all come through fillRandom, which fills the whole buffer or
 * ends the process, so callers have no failure to handle. Nothing is kept between calls.
 */
#include "engine/base/ids.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace quv::ids {

namespace {

void fillRandom(std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::getrandom(out, size, 0);
    if (n < 0) {
      // A signal came before any byte was written, so the same request is repeated.
      if (errno == EINTR) continue;
      // Without a kernel random source no identifier or key can be made safely.
      std::fputs("quv: getrandom failed\n", stderr);
      std::abort();
    }
    // getrandom may give fewer bytes than asked; the loop then requests the rest.
    out += n;
    size -= std::size_t(n);
  }
}

std::string formatUUID(bool upper) {
  std::array<std::uint8_t, 16> b{};
  fillRandom(b.data(), b.size());
  // Keeps the low four random bits: 0xab becomes 0x4b.
  b[6] = std::uint8_t((b[6] & 0x0f) | 0x40);  // version 4
  // Keeps the low six bits, so 0xff becomes 0xbf and this byte's first digit is 8, 9, a or b.
  b[8] = std::uint8_t((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Dashes before these bytes land at text positions 8, 13, 18 and 23, where
    // isCanonicalLowerUUID expects them.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[b[i] >> 4]);
    out.push_back(digits[b[i] & 0x0f]);
  }
  return out;
}

}  // namespace

void randomBytes(std::span<std::uint8_t> out) { fillRandom(out.data(), out.size()); }

std::string uuidUpper() { return formatUUID(true); }

std::string uuidLower() { return formatUUID(false); }

std::string randomHex(std::size_t byteCount) {
  std::string bytes(byteCount, '\0');
  fillRandom(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  return hexLower({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Checks the shape only; the version and variant digits may be any hex digit.
bool isCanonicalLowerUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

std::string hexLower(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

bool equalInConstantTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  // A differing bit stays set to the end: 'a' ^ 'c' leaves 2.
  for (std::size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

}  // namespace quv::ids
