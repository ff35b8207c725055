// PreparedImage: one image ready to send to a model, and the image block that carries it in a message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/foundation/message.h"

namespace quv {

struct PreparedImage {
  std::string mediaType;  // "image/png", "image/jpeg", "image/gif" or "image/webp"
  std::string data;       // the encoded image in standard base64, no line breaks
  std::int64_t width = 0;
  std::int64_t height = 0;

  // The image content block of a message.
  ImageBlock block() const { return ImageBlock{mediaType, data}; }
  // The media type without its "image/" prefix, e.g. "png".
  std::string_view format() const {
    constexpr std::string_view prefix = "image/";
    std::string_view type = mediaType;
    return type.size() >= prefix.size() ? type.substr(prefix.size()) : std::string_view();
  }

  friend bool operator==(const PreparedImage&, const PreparedImage&) = default;
};

}  // namespace quv
