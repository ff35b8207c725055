/*
 * Tries the forms a paste or drop can offer in turn and returns from the first that yields an
 * image, carrying files as paths and bitmaps as PNG bytes.
 */
#include "app/composer/pasted_image_reader.h"

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include "core/composer/image_attachments.h"
#include "engine/tools/image_prep.h"

namespace quv::app {

std::optional<PastedImages> readPastedImages(const QMimeData& mime) {
  PastedImages pasted;
  if (mime.hasUrls()) {
    bool others = false;
    for (const QUrl& url : mime.urls()) {
      // Other URLs are skipped, not refused: a web link beside a local a.png still gives a.png.
      if (!url.isLocalFile()) continue;
      const std::string path = url.toLocalFile().toStdString();
      if (image_prep::isImagePath(path)) {
        pasted.items.push_back(PastedImage::file(path));
      } else {
        others = true;
      }
    }
    // One local file that is no image ends the whole search, even when bitmap data follows.
    if (others) return std::nullopt;
    if (!pasted.items.empty()) return pasted;
  }
  if (const QByteArray png = mime.data(QStringLiteral("image/png")); !png.isEmpty()) {
    pasted.items.push_back(PastedImage::data(png.toStdString()));
    return pasted;
  }
  if (const QByteArray tiff = mime.data(QStringLiteral("image/tiff")); !tiff.isEmpty()) {
    const QImage image = QImage::fromData(tiff, "TIFF");
    QByteArray png;
    QBuffer buffer(&png);
    // A TIFF that fails to decode or encode falls through to the text.
    if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
      pasted.items.push_back(PastedImage::data(png.toStdString()));
      return pasted;
    }
  }
  if (mime.hasText()) {
    if (auto path = ImageAttachments::pastedPath(mime.text().toStdString())) {
      pasted.items.push_back(PastedImage::file(std::move(*path)));
      pasted.fromText = true;
      return pasted;
    }
  }
  return std::nullopt;
}

}  // namespace quv::app
