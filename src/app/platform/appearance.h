// The light or dark appearance the views draw in, and the named colours that resolve against it. Appearance is
// the main-thread state the views read and connect to; a source feeds it (the desktop portal in the app, the
// test itself in tests).
#pragma once

#include <QtCore/QObject>
#include <QtGui/QColor>

namespace quv::app {

enum class ColorScheme { light, dark };

// A colour with one value for each appearance.
struct ColorPair {
  QColor light;
  QColor dark;
  const QColor& in(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }
};

class Appearance : public QObject {
  Q_OBJECT
 public:
  explicit Appearance(ColorScheme scheme = ColorScheme::light, QObject* parent = nullptr)
      : QObject(parent), scheme_(scheme) {}
  ColorScheme scheme() const { return scheme_; }
  bool dark() const { return scheme_ == ColorScheme::dark; }
  // The pair's value in the current appearance; views resolve again on `schemeChanged`.
  QColor resolve(const ColorPair& pair) const { return pair.in(scheme_); }
  // On the main thread; `schemeChanged` follows when the scheme differs.
  void report(ColorScheme scheme);

 signals:
  void schemeChanged(quv::app::ColorScheme scheme);

 private:
  ColorScheme scheme_;
};

}  // namespace quv::app
