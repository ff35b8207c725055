// The app's proxy style: it paints the capsule buttons (QuvButton's "quvStyle" and "quvSize" properties) in
// the named colours of the current appearance, gives the application a palette made of the same colours, and,
// when the appearance changes, sets that palette anew, polishes again every widget with a style sheet of its own
// (which would keep the palette of its first polish) and asks every widget to repaint; no widget is rebuilt.
// Scroll bars are overlay bars (transient) everywhere. Check boxes, text fields and spin boxes keep the base
// style's look with their outline in the border colour, which the base style would take from the window colour
// (and lose on a dark one). Every other control is left to the base style.
#pragma once

#include <QtWidgets/QProxyStyle>

#include "app/platform/appearance.h"

namespace quv::app {

class QuvStyle : public QProxyStyle {
  Q_OBJECT
 public:
  // `appearance` outlives the style.
  explicit QuvStyle(Appearance& appearance, QStyle* base = nullptr);

  // Makes a style over the application's current one the application's style (the application owns it).
  static QuvStyle* install(Appearance& appearance);

  const Appearance& appearance() const { return appearance_; }
  // The toolkit's palette in the named colours of `scheme`: windows, fields, text and selection follow the same
  // appearance as everything the views paint themselves.
  static QPalette paletteFor(ColorScheme scheme);
  QPalette standardPalette() const override { return paletteFor(appearance_.scheme()); }

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  // A tab bar whose "quvTabs" property is "compact" pads its tabs less, so that a row of many fits its window.
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  // A toolbar's overflow button shows the app's own chevron.
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;

 private:
  Appearance& appearance_;
};

}  // namespace quv::app
