#include "app/platform/icons.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtGui/QIconEngine>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmapCache>
#include <QtSvg/QSvgRenderer>

#include <QtCore/QHash>

#include <algorithm>
#include <bit>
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
  // QIcon asks in device pixels already. Rows and buttons ask for the same few pictures over and over (every
  // new row, every paint of a tool button): each is drawn once and then taken from the pixmap cache.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    const QString key = cacheKey(size, mode, scale);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      paint(&painter, image.rect(), mode, state);
    }
    image.setDevicePixelRatio(scale);
    QPixmap drawn = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, drawn);
    return drawn;
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QIconEngine* clone() const override { return new SymbolEngine(svg_, colour_); }
  QString key() const override { return QStringLiteral("quv.symbol"); }

 private:
  // The picture's key: the symbol's source (each distinct source numbered once), colour, size, mode and scale.
  QString cacheKey(const QSize& size, QIcon::Mode mode, qreal scale) {
    if (source_ < 0) {
      static QHash<QByteArray, int> sources;
      auto found = sources.find(svg_);
      if (found == sources.end()) found = sources.insert(svg_, static_cast<int>(sources.size()));
      source_ = *found;
    }
    // The fields' bits as characters after the prefix, 16 at a time: no numbers are written out on a path that
    // every new row takes.
    QString key = QStringLiteral("quv.symbol/");
    key.reserve(key.size() + 15);
    const auto put = [&key](quint64 bits, int characters) {
      for (int i = 0; i < characters; ++i) key.append(QChar(static_cast<char16_t>(bits >> (16 * i))));
    };
    put(static_cast<quint32>(source_), 2);
    put(static_cast<quint64>(colour_.rgba64()), 4);
    put(static_cast<quint32>(size.width()), 2);
    put(static_cast<quint32>(size.height()), 2);
    put(static_cast<quint32>(mode), 1);
    put(std::bit_cast<quint64>(scale), 4);
    return key;
  }

  QByteArray svg_;
  QColor colour_;
  int source_ = -1;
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
  if (const auto found = read_.find(std::string(symbol)); found != read_.end()) return found->second;
  // A name holding a path separator is no symbol: it could reach outside the icon folder.
  QFile file(fileOf(symbol));
  if (symbol.empty() || symbol.find('/') != std::string_view::npos || !file.open(QIODevice::ReadOnly)) {
    qCWarning(iconLog) << "no icon for the symbol" << QByteArray(symbol.data(), static_cast<qsizetype>(symbol.size()));
    return {};
  }
  return read_[std::string(symbol)] = file.readAll();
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
