#include "engine/base/base64.h"

#include <array>
#include <cstdint>

namespace quv::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> decodeTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = decodeTable();

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  out.resize_and_overwrite((bytes.size() + 2) / 3 * 4, [&](char* o, std::size_t) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0, k = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
      const std::uint32_t v = std::uint32_t{p[i]} << 16 | std::uint32_t{p[i + 1]} << 8 | p[i + 2];
      o[k++] = kAlphabet[v >> 18];
      o[k++] = kAlphabet[(v >> 12) & 63];
      o[k++] = kAlphabet[(v >> 6) & 63];
      o[k++] = kAlphabet[v & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
      const std::uint32_t v = std::uint32_t{p[i]} << 16 | (rest == 2 ? std::uint32_t{p[i + 1]} << 8 : 0);
      o[k++] = kAlphabet[v >> 18];
      o[k++] = kAlphabet[(v >> 12) & 63];
      o[k++] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
      o[k++] = '=';
    }
    return k;
  });
  return out;
}

std::optional<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t outSize = text.size() / 4 * 3 - padding;
  std::string out;
  bool valid = true;
  out.resize_and_overwrite(outSize, [&](char* o, std::size_t) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t whole = padding == 0 ? text.size() : text.size() - 4;
    std::size_t k = 0;
    for (std::size_t i = 0; i < whole; i += 4) {
      const std::uint8_t a = kDecode[p[i]], b = kDecode[p[i + 1]], c = kDecode[p[i + 2]], d = kDecode[p[i + 3]];
      if (((a | b | c | d) & 0xC0) != 0) {  // an invalid character has the top bits set
        valid = false;
        return std::size_t{0};
      }
      const std::uint32_t v = std::uint32_t{a} << 18 | std::uint32_t{b} << 12 | std::uint32_t{c} << 6 | d;
      o[k++] = static_cast<char>(v >> 16);
      o[k++] = static_cast<char>(v >> 8);
      o[k++] = static_cast<char>(v);
    }
    if (padding > 0) {
      const unsigned char* q = p + whole;
      const std::uint8_t a = kDecode[q[0]], b = kDecode[q[1]];
      const std::uint8_t c = padding == 1 ? kDecode[q[2]] : 0;
      if (((a | b | c) & 0xC0) != 0) {
        valid = false;
        return std::size_t{0};
      }
      const std::uint32_t v = std::uint32_t{a} << 18 | std::uint32_t{b} << 12 | std::uint32_t{c} << 6;
      o[k++] = static_cast<char>(v >> 16);
      if (padding == 1) o[k++] = static_cast<char>(v >> 8);
    }
    return k;
  });
  if (!valid) return std::nullopt;
  return out;
}

}  // namespace quv::base64
