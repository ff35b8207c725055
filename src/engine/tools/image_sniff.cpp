/*
 * Recognises an image by its signature and picks the pixel size out of the header bytes at the
 * front. header() wraps at most probeBytes of the data in a bounds-tolerant reader and chooses the
 * format; JPEG and WebP go on to their own parsers, because their size has no single fixed place.
 * Sizes found end in make(), which turns a zero side into no result. Nothing here shows that the
 * pixels can be decoded.
 */
#include "engine/tools/image_sniff.h"

namespace quv::image_sniff {

namespace {

// Byte readers over the probe; bytes past the end read as 0, so a cut-off number counts as 0.
struct Bytes {
  std::string_view data;
  // Going through unsigned char keeps bytes above 0x7F from turning negative: 0x89 reads as 137.
  std::uint32_t at(std::size_t i) const { return i < data.size() ? static_cast<unsigned char>(data[i]) : 0; }
  // The bytes 07 D0 give 7 * 256 + 208 = 2000 here; little16() needs them as D0 07 for the same
  // value.
  std::uint32_t big16(std::size_t i) const { return at(i) << 8 | at(i + 1); }
  std::uint32_t big32(std::size_t i) const { return big16(i) << 16 | big16(i + 2); }
  std::uint32_t little16(std::size_t i) const { return at(i) | at(i + 1) << 8; }
  std::uint32_t little24(std::size_t i) const { return little16(i) | at(i + 2) << 16; }
  std::uint32_t little32(std::size_t i) const { return little24(i) | at(i + 3) << 24; }
  // Whether bytes from `i` on are `text`.
  bool has(std::size_t i, std::string_view text) const { return data.size() >= i + text.size() && data.substr(i, text.size()) == text; }
  // Whether all `count` bytes from `i` on are present.
  bool holds(std::size_t i, std::size_t count) const { return data.size() >= i + count; }
};

std::optional<ImageHeader> make(const char* format, std::int64_t width, std::int64_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  return ImageHeader{format, width, height};
}

// Walks the segments after the two-byte start marker until one holds the frame size. Each round
// moves forward by at least one byte, so the walk ends; a frame header beyond the probe yields
// nothing.
std::optional<ImageHeader> jpeg(const Bytes& b) {
  std::size_t i = 2;
  while (b.holds(i, 4)) {
    if (b.at(i) != 0xFF) return std::nullopt;
    const std::uint32_t marker = b.at(i + 1);
    // Extra 0xFF bytes may pad the space before a marker, so one is dropped and the next byte is
    // tried.
    if (marker == 0xFF) {
      i += 1;
      continue;
    }
    // These markers stand alone, with no length field to skip by.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      i += 2;
      continue;
    }
    const std::uint32_t length = b.big16(i + 2);
    if (length < 2) return std::nullopt;
    // C4, C8 and CC lie inside the range but do not start a frame, so they carry no size.
    const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) {
      // Height and width follow the segment length and the sample precision.
      const std::int64_t height = b.holds(i + 5, 2) ? b.big16(i + 5) : 0;
      const std::int64_t width = b.holds(i + 7, 2) ? b.big16(i + 7) : 0;
      return make("jpeg", width, height);
    }
    // The length counts its own two bytes but not the marker. A segment at 2 with length 16 puts
    // the next marker at 2 + 2 + 16 = 20.
    i += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageHeader> webp(const Bytes& b) {
  if (b.has(12, "VP8 ")) {
    if (!b.holds(0, 30)) return std::nullopt;
    // Only the low 14 bits of each field are the size; the top two are a scaling hint.
    return make("webp", b.little16(26) & 0x3FFF, b.little16(28) & 0x3FFF);
  }
  if (b.has(12, "VP8L")) {
    if (!b.holds(0, 25) || b.at(20) != 0x2F) return std::nullopt;
    const std::uint32_t bits = b.little32(21);
    // Both sides are packed as 14-bit values one less than the size, so a stored 1999 means 2000.
    return make("webp", (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (b.has(12, "VP8X")) {
    // A header cut off before its size is not taken for an image.
    if (!b.holds(0, 30)) return std::nullopt;
    return make("webp", std::int64_t{b.little24(24)} + 1, std::int64_t{b.little24(27)} + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageHeader> header(std::string_view data) {
  const Bytes b{data.substr(0, probeBytes)};
  static constexpr char pngSignature[] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  if (b.has(0, std::string_view(pngSignature, sizeof pngSignature)) && b.has(12, "IHDR")) {
    // The whole four bytes must be there. Width 2000 is 00 00 07 D0, and cut before its last byte
    // it would read as 1792; passing 0 instead makes make() refuse it.
    return make("png", b.holds(16, 4) ? b.big32(16) : 0, b.holds(20, 4) ? b.big32(20) : 0);
  }
  if (b.has(0, "GIF87a") || b.has(0, "GIF89a")) {
    if (!b.holds(0, 10)) return std::nullopt;
    return make("gif", b.little16(6), b.little16(8));
  }
  if (b.has(0, "RIFF") && b.has(8, "WEBP")) return webp(b);
  if (b.at(0) == 0xFF && b.at(1) == 0xD8 && b.holds(0, 2)) return jpeg(b);
  return std::nullopt;
}

}  // namespace quv::image_sniff
