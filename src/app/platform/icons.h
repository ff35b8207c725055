// Icons by symbol name: the views name a symbol ("chevron.right", "gearshape", …) and get it drawn in a colour
// at any size. BundledIcons serves the SVG files of the icon table compiled into the app; tests may hand the
// views another source. An unknown name gives a null icon and a warning, never a stand-in picture.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quv::app {

class Icons {
 public:
  virtual ~Icons() = default;
  // The symbol's SVG source, empty for a name the source does not have.
  virtual QByteArray svg(std::string_view symbol) const = 0;

  bool has(std::string_view symbol) const { return !svg(symbol).isEmpty(); }
  // The symbol in `colour` (its alpha included), drawn afresh at every size asked; disabled states at half
  // the opacity.
  QIcon icon(std::string_view symbol, const QColor& colour) const;
  // One picture of `size` device-independent pixels at `scale` device pixels each; null for an unknown name.
  QPixmap pixmap(std::string_view symbol, QSize size, const QColor& colour, qreal scale = 1.0) const;
};

class BundledIcons final : public Icons {
 public:
  BundledIcons();
  QByteArray svg(std::string_view symbol) const override;
  // Every symbol name of the table, sorted.
  static std::vector<std::string> names();

 private:
  // The sources read so far: the table is compiled in and never changes, and rows ask for the same few
  // symbols each time they show. The main thread's only, as every view is.
  mutable std::unordered_map<std::string, QByteArray> read_;
};

}  // namespace quv::app
