#include "app/platform/icons.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtGui/QIconEngine>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <algorithm>
#include <utility>

// The resource is compiled into a static library: its initialiser must be named once at run time.
static void initIconResource() { Q_INIT_RESOURCE(quv_icons); }

namespace quv::app {
namespace {

Q_LOGGING_CATEGORY(iconLog, "quv.icons")

const QString kFolder = QStringLiteral(":/quv/icons/");

// The icon set draws with "currentColor"; the colour goes in there, its alpha through the painter.
QByteArray tinted(QByteArray svg, const QColor& colour) {
  return svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
}

void draw(QPainter& painter, const QByteArray& svg, const QRectF& box, const QColor& colour, qreal opacity) {
  QSvgRenderer renderer(tinted(svg, colour));
  if (!renderer.isValid()) return;
  // Keep the symbol's proportions, centred in the box.
  QSizeF size = renderer.defaultSize();
  if (size.isEmpty()) size = box.size();
  size.scale(box.size(), Qt::KeepAspectRatio);
  const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
  painter.save();
  painter.setOpacity(painter.opacity() * colour.alphaF() * opacity);
  renderer.render(&painter, target);
  painter.restore();
}

class SymbolEngine final : public QIconEngine {
 public:
  SymbolEngine(QByteArray svg, QColor colour) : svg_(std::move(svg)), colour_(colour) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    draw(*painter, svg_, rect, colour_, mode == QIcon::Disabled ? 0.5 : 1.0);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  // QIcon asks in device pixels already.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      paint(&painter, image.rect(), mode, state);
    }
    image.setDevicePixelRatio(scale);
    return QPixmap::fromImage(std::move(image));
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QIconEngine* clone() const override { return new SymbolEngine(svg_, colour_); }
  QString key() const override { return QStringLiteral("quv.symbol"); }

 private:
  QByteArray svg_;
  QColor colour_;
};

QString fileOf(std::string_view symbol) {
  return kFolder + QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())) + QStringLiteral(".svg");
}

}  // namespace

QIcon Icons::icon(std::string_view symbol, const QColor& colour) const {
  QByteArray source = svg(symbol);
  if (source.isEmpty()) return {};
  return QIcon(new SymbolEngine(std::move(source), colour));
}

QPixmap Icons::pixmap(std::string_view symbol, QSize size, const QColor& colour, qreal scale) const {
  const QIcon drawn = icon(symbol, colour);
  if (drawn.isNull()) return {};
  return drawn.pixmap(size, scale);
}

BundledIcons::BundledIcons() { initIconResource(); }

QByteArray BundledIcons::svg(std::string_view symbol) const {
  // A name holding a path separator is no symbol: it could reach outside the icon folder.
  QFile file(fileOf(symbol));
  if (symbol.empty() || symbol.find('/') != std::string_view::npos || !file.open(QIODevice::ReadOnly)) {
    qCWarning(iconLog) << "no icon for the symbol" << QByteArray(symbol.data(), static_cast<qsizetype>(symbol.size()));
    return {};
  }
  return file.readAll();
}

std::vector<std::string> BundledIcons::names() {
  initIconResource();
  std::vector<std::string> out;
  for (const QString& entry : QDir(kFolder).entryList({QStringLiteral("*.svg")}, QDir::Files)) {
    out.push_back(entry.chopped(4).toStdString());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace quv::app
