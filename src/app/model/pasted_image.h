// PastedImage: an image the user pastes or drops on the composer, either an image file or encoded image bytes
// with the name to show for them; and attaching a list of them to a draft's images.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/composer/image_attachments.h"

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

// Attaches the items in order: data is prepared here (a failure sets the notice through `notice`), a file
// through `prepareFile` (which says why itself when it gives nothing). Gives the marks of the attached
// images joined by spaces with a trailing space, or "" when none was attached; failed items take no number.
std::string attachImages(const std::vector<PastedImage>& items, ImageAttachments& images,
                         const std::function<std::optional<PreparedImage>(const std::string& path)>& prepareFile,
                         const std::function<void(std::string)>& notice);

}  // namespace quv::app
