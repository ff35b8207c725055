/*
 * Turns a window grab, a file or clipboard content into a BugImage. All the sources end in
 * image(), which recognises, converts and prepares the bytes, so a new source only has to hand it
 * raw bytes. A step that fails gives an empty optional, so a caller learns that there is no image
 * but not why.
 */
#include "app/sheets/bug_capture.h"

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include "engine/base/base64.h"
#include "engine/base/files.h"
#include "engine/tools/image_prep.h"

namespace quv::app::bug_capture {
namespace {

// Empty when Qt cannot encode the picture, a null QImage included; callers test for that instead
// of an error.
std::string pngOf(const QImage& picture) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "PNG")) return {};
  return out.toStdString();
}

// A top-level window a sheet may hang from: visible, titled, not itself a dialog.
bool isMainLike(const QWidget* widget) {
  return widget->isVisible() && widget->isWindow() && qobject_cast<const QDialog*>(widget) == nullptr &&
         !(widget->windowFlags() & Qt::FramelessWindowHint) && widget->windowType() == Qt::Window;
}

// Looks at direct children only: a dialog opened from another dialog belongs to that one, not to
// this window.
bool showsSheet(const QWidget* window) {
  for (const QDialog* dialog : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
    if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal) return true;
  }
  return false;
}

}  // namespace

std::optional<BugImage> image(std::string_view bytes) {
  std::string kept(bytes);
  // Only bytes without a known header are decoded here. If Qt cannot read them either, `kept`
  // still holds the original bytes and prepareBug has the last word.
  if (!image_prep::header(bytes)) {
    QImage decoded;
    if (decoded.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
      std::string png = pngOf(decoded);
      if (!png.empty()) kept = std::move(png);
    }
  }
  auto prepared = image_prep::prepareBug(kept);
  if (!prepared) return std::nullopt;
  // The preparation hands its result over as base64 text, while BugImage holds the raw bytes.
  auto data = base64::decode(prepared->data);
  if (!data) return std::nullopt;
  return BugImage{prepared->mediaType, std::move(*data)};
}

std::optional<BugImage> window() {
  QWidget* chosen = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (isMainLike(widget) && showsSheet(widget)) {
      chosen = widget;
      break;
    }
  }
  if (chosen == nullptr) chosen = QApplication::activeWindow();
  // The active window may be a dialog, which would put the sheet itself in the picture, so its
  // parent is taken. A dialog without a parent leaves null here and falls through to the search
  // below.
  if (chosen != nullptr && qobject_cast<QDialog*>(chosen) != nullptr) chosen = chosen->parentWidget();
  if (chosen == nullptr) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (isMainLike(widget)) {
        chosen = widget;
        break;
      }
    }
  }
  if (chosen == nullptr) return std::nullopt;
  // A grab paints the window's widgets (its children dialogs are windows of their own, so the sheet is not in
  // it); the window manager's frame never is.
  const QPixmap shot = chosen->window()->grab();
  if (shot.isNull()) return std::nullopt;
  const std::string png = pngOf(shot.toImage());
  if (png.empty()) return std::nullopt;
  return image(png);
}

std::optional<BugImage> file(const std::string& path) {
  auto bytes = files::readRegularFile(path, image_prep::maxInput);
  if (!bytes) return std::nullopt;
  return image(*bytes);
}

std::optional<BugImage> clipboard(const QMimeData* data) {
  if (data == nullptr) return std::nullopt;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    auto bytes = files::readRegularFile(url.toLocalFile().toStdString(), image_prep::maxInput);
    if (bytes) return image(*bytes);
    break;  // only the first file counts; unreadable, the copied image data may still serve
  }
  // The first type with any data decides: if its bytes give no image, the later types are not
  // tried. TIFF normally goes through the PNG conversion in image().
  for (const char* type : {"image/png", "image/tiff", "image/jpeg"}) {
    const QByteArray bytes = data->data(QString::fromLatin1(type));
    if (!bytes.isEmpty()) return image(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  }
  return std::nullopt;
}

std::optional<BugImage> clipboard() { return clipboard(QGuiApplication::clipboard()->mimeData()); }

}  // namespace quv::app::bug_capture
