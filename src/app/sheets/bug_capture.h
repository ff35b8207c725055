// The sources of a bug report's screenshots: the app's own window, the clipboard and image files. Whatever
// the source, the bytes pass through the engine's bug-report image preparation, so what is kept is exactly
// what will be sent. Each gives nothing when it has no usable image.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/dispatch/bug_tools.h"

class QMimeData;

namespace quv::app::bug_capture {

// Bytes the preparation does not recognise are decoded and re-encoded as PNG first (TIFF, BMP…).
std::optional<BugImage> image(std::string_view bytes);
// The window under the open sheet: the first visible titled top-level window that shows a visible
// window-modal dialog, else the application's active or first visible window; its frame and the sheet are
// not in the picture.
std::optional<BugImage> window();
// A copied file first (the first file URL whose file can be read: its image or nothing), then copied image
// data as PNG, TIFF or JPEG.
std::optional<BugImage> clipboard(const QMimeData* data);
std::optional<BugImage> clipboard();
// A file's image; nothing when it cannot be read as a regular file.
std::optional<BugImage> file(const std::string& path);

}  // namespace quv::app::bug_capture
