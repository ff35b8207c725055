// PreparedImage: one image ready to send to a model.
#pragma once

#include <cstdint>
#include <string>

namespace quv {

struct PreparedImage {
  std::string mediaType;  // e.g. "image/png"
  std::string data;       // the image bytes in base64
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const PreparedImage&, const PreparedImage&) = default;
};

}  // namespace quv
