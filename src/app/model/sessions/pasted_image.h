// PastedImage: an image the user pastes or drops on the composer, either an image file or encoded image bytes
// with the name to show for them; and adding prepared ones to a draft's images.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/composer/image_attachments.h"
#include "engine/foundation/prepared_image.h"

namespace quv::app {

struct PastedImage {
  struct File {
    std::string path;
    friend bool operator==(const File&, const File&) = default;
  };
  struct Data {
    std::string bytes;
    std::string name;
    friend bool operator==(const Data&, const Data&) = default;
  };
  std::variant<File, Data> kind;

  // The name image data from a paste is shown under.
  static constexpr std::string_view pastedName = "붙여넣은 이미지";

  static PastedImage file(std::string path) { return {File{std::move(path)}}; }
  static PastedImage data(std::string bytes, std::string name = std::string(pastedName)) {
    return {Data{std::move(bytes), std::move(name)}};
  }
  friend bool operator==(const PastedImage&, const PastedImage&) = default;
};

// An image prepared for a draft, with the name its tile shows.
struct NamedImage {
  PreparedImage image;
  std::string name;
};

// The name a pasted or dropped item is shown under: a file's last path component, or the data's own name.
std::string shownName(const PastedImage& item);

// Adds prepared images to a draft's images in order: the marks joined by spaces with a trailing space, or ""
// when there were none.
std::string addImages(std::vector<NamedImage> prepared, ImageAttachments& images);

}  // namespace quv::app
