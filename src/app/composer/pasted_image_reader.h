// Reading the images a paste or a drop offers the composer, first match wins: local file URLs (all of them
// images, or none taken), PNG data, TIFF data (turned into PNG), then a plain text naming an image file.
#pragma once

#include <optional>
#include <vector>

#include "app/model/sessions/pasted_image.h"

class QMimeData;

namespace quv::app {

struct PastedImages {
  std::vector<PastedImage> items;
  bool fromText = false;  // the path came from a pasted text
};

// Nothing when the data holds no image taken here (the input then pastes or drops as usual).
std::optional<PastedImages> readPastedImages(const QMimeData& mime);

}  // namespace quv::app
