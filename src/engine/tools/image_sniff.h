// Reads the format and pixel size of a PNG, GIF, WebP or JPEG image from its first bytes alone, without
// decoding anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quv {

struct ImageHeader {
  std::string format;  // "png", "gif", "webp" or "jpeg"
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const ImageHeader&, const ImageHeader&) = default;
};

namespace image_sniff {

// How much of the data is looked at.
inline constexpr std::size_t probeBytes = 65536;

// The format and size, or nothing for any other data and for a size with a zero side.
std::optional<ImageHeader> header(std::string_view data);

}  // namespace image_sniff

}  // namespace quv
