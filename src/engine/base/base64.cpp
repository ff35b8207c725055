#include "engine/base/base64.h"

#include <array>
#include <cstdint>

namespace quv::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kURLAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> decodeTable(const char* alphabet) {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = decodeTable(kAlphabet);
constexpr std::array<std::uint8_t, 256> kDecodeURL = decodeTable(kURLAlphabet);

// The base64 text of the bytes in `alphabet`, padded with "=" when `pad` is set.
std::string encodeWith(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  const std::size_t rest = bytes.size() % 3;
  const std::size_t size = bytes.size() / 3 * 4 + (rest == 0 ? 0 : pad ? 4 : rest + 1);
  out.resize_and_overwrite(size, [&](char* o, std::size_t) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0, k = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
      const std::uint32_t v = std::uint32_t{p[i]} << 16 | std::uint32_t{p[i + 1]} << 8 | p[i + 2];
      o[k++] = alphabet[v >> 18];
      o[k++] = alphabet[(v >> 12) & 63];
      o[k++] = alphabet[(v >> 6) & 63];
      o[k++] = alphabet[v & 63];
    }
    if (rest > 0) {
      const std::uint32_t v = std::uint32_t{p[i]} << 16 | (rest == 2 ? std::uint32_t{p[i + 1]} << 8 : 0);
      o[k++] = alphabet[v >> 18];
      o[k++] = alphabet[(v >> 12) & 63];
      if (rest == 2) o[k++] = alphabet[(v >> 6) & 63];
      if (pad) {
        if (rest == 1) o[k++] = '=';
        o[k++] = '=';
      }
    }
    return k;
  });
  return out;
}

// The bytes of `text` in the alphabet of `table`: whole groups of 4 characters, then a partial group of 2 or 3
// characters when `text` ends with one. Nothing at an invalid character or, when `canonical` is set, at set bits
// left over in the last character of a partial group.
std::optional<std::string> decodeWith(std::string_view text, const std::array<std::uint8_t, 256>& table,
                                      bool canonical) {
  const std::size_t rest = text.size() % 4;
  const std::size_t whole = text.size() - rest;
  std::string out;
  bool valid = true;
  out.resize_and_overwrite(whole / 4 * 3 + (rest == 0 ? 0 : rest - 1), [&](char* o, std::size_t) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t k = 0;
    std::uint8_t bad = 0;  // an invalid character has the top bits set
    for (std::size_t i = 0; i < whole; i += 4) {
      const std::uint8_t a = table[p[i]], b = table[p[i + 1]], c = table[p[i + 2]], d = table[p[i + 3]];
      bad |= a | b | c | d;
      const std::uint32_t v = std::uint32_t{a} << 18 | std::uint32_t{b} << 12 | std::uint32_t{c} << 6 | d;
      o[k++] = static_cast<char>(v >> 16);
      o[k++] = static_cast<char>(v >> 8);
      o[k++] = static_cast<char>(v);
    }
    if (rest > 0) {
      const unsigned char* q = p + whole;
      const std::uint8_t a = table[q[0]], b = table[q[1]], c = rest == 3 ? table[q[2]] : 0;
      bad |= a | b | c;
      if (canonical && (rest == 2 ? (b & 0x0F) : (c & 0x03)) != 0) bad |= 0xC0;
      const std::uint32_t v = std::uint32_t{a} << 18 | std::uint32_t{b} << 12 | std::uint32_t{c} << 6;
      o[k++] = static_cast<char>(v >> 16);
      if (rest == 3) o[k++] = static_cast<char>(v >> 8);
    }
    valid = (bad & 0xC0) == 0;
    return valid ? k : std::size_t{0};
  });
  if (!valid) return std::nullopt;
  return out;
}

}  // namespace

std::string encode(std::string_view bytes) { return encodeWith(bytes, kAlphabet, true); }

std::optional<std::string> decode(std::string_view text, LeftOverBits leftOver) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  return decodeWith(text.substr(0, text.size() - padding), kDecode, leftOver == LeftOverBits::refused);
}

std::string encodeURL(std::string_view bytes) { return encodeWith(bytes, kURLAlphabet, false); }

std::optional<std::string> decodeURL(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;
  // Bits left over in the last character must be zero: a text that sets them spells the same bytes differently,
  // and a digest or key carried as text must have exactly one spelling.
  return decodeWith(text, kDecodeURL, true);
}

}  // namespace quv::base64
