/*
 * Paints the app's look by overriding a few style hooks and handing the rest to the base style.
 * Painted colours are resolved from QuvColors pairs at each call, with the scheme appearance_ has
 * then, so a repaint is enough to change them; the application palette holds fixed colours and has
 * to be set anew. For a push button, sizeFromContents and drawControl both ask buttonLook, which
 * keeps the measured and the painted insets equal. Check boxes, line edits and spin boxes are
 * drawn by the base style first, then get outline on top.
 */
#include "app/style/quv_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStyleOptionSpinBox>
#include <QtWidgets/QWidget>

#include "app/platform/icons.h"
#include "app/style/capsule.h"
#include "app/style/quv_button.h"
#include "app/style/quv_colors.h"

namespace quv::app {

// The style is the context object of this connection, so the connection ends when the style is
// destroyed.
QuvStyle::QuvStyle(Appearance& appearance, QStyle* base) : QProxyStyle(base), appearance_(appearance) {
  connect(&appearance, &Appearance::schemeChanged, this, [](ColorScheme scheme) {
    // The palette is set before the loop, because a style sheet set again below is polished with
    // the application palette of that moment.
    QApplication::setPalette(paletteFor(scheme));
    for (QWidget* widget : QApplication::allWidgets()) {
      // A widget with a style sheet of its own was given the palette of its polish, which the application's
      // new palette does not reach: polished again, it takes the new one.
      if (!widget->styleSheet().isEmpty()) widget->setStyleSheet(widget->styleSheet());
      // This only queues a paint. It is needed for widgets that take colours from QuvColors while
      // painting, which a palette change alone need not repaint.
      widget->update();
    }
  });
}

// The caller gets a borrowed pointer: a later QApplication::setStyle may delete the style.
QuvStyle* QuvStyle::install(Appearance& appearance) {
  auto* style = new QuvStyle(appearance);
  QApplication::setStyle(style);
  QApplication::setPalette(paletteFor(appearance.scheme()));
  return style;
}

QPalette QuvStyle::paletteFor(ColorScheme scheme) {
  const auto c = [scheme](const ColorPair& pair) { return QuvColors::resolve(pair, scheme); };
  // The button and window colours give the bevel shades (light, mid, dark, shadow) the base style draws with.
  QPalette palette(c(QuvColors::surface), c(QuvColors::paper));
  for (QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}) {
    palette.setColor(role, c(QuvColors::ink));
  }
  palette.setColor(QPalette::Base, c(QuvColors::field));
  palette.setColor(QPalette::AlternateBase, c(QuvColors::surface));
  palette.setColor(QPalette::ToolTipBase, c(QuvColors::surface));
  palette.setColor(QPalette::PlaceholderText, c(QuvColors::secondary));
  palette.setColor(QPalette::Highlight, c(QuvColors::blue));
  palette.setColor(QPalette::HighlightedText, c(QuvColors::paper));
  palette.setColor(QPalette::Link, c(QuvColors::blue));
  palette.setColor(QPalette::LinkVisited, c(QuvColors::blue));
  // This has to follow the loop above: setColor without a group writes the active, inactive and
  // disabled groups alike, and would overwrite these dimmer disabled colours.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, c(QuvColors::tertiary));
  }
  return palette;
}

namespace {

// The outline of a box the base style drew at `rect`, in `colour`, on the same half-pixel grid as the base
// style's own; `radius` 0 for square corners.
void outline(QPainter* painter, const QRect& rect, qreal radius, const QColor& colour) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // An antialiased one-pixel pen centred on a whole coordinate would spread over two pixels. Moved
  // by half a pixel, it fills exactly one.
  painter->translate(0.5, 0.5);
  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(colour, 1.0));
  // One pixel less each way keeps the stroke inside `rect`: a box 16 wide at 0 becomes a path from
  // 0.5 to 15.5, whose stroke covers 0 to 16.
  const QRectF box = QRectF(rect.adjusted(0, 0, -1, -1));
  if (radius > 0) {
    painter->drawRoundedRect(box, radius, radius);
  } else {
    painter->drawRect(box);
  }
  painter->restore();
}

}  // namespace

void QuvStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  // The base style goes first, so that the outline lies over the border it drew.
  QProxyStyle::drawPrimitive(element, option, painter, widget);
  const QColor border = QuvColors::resolve(QuvColors::border, appearance_.scheme());
  // A focused field keeps the base style's focus ring.
  if (element == PE_IndicatorCheckBox) {
    // Unlike the line edit below, a check box gets its outline with or without the focus.
    outline(painter, option->rect, 0, border);
  } else if (element == PE_FrameLineEdit && (option->state & State_HasFocus) == 0) {
    outline(painter, option->rect, 2, border);
  }
}

void QuvStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
  QProxyStyle::drawComplexControl(control, option, painter, widget);
  if (control != CC_SpinBox) return;
  const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
  // A spin box without a frame gets no outline, and a focused one stays as the base style drew it.
  if (spin == nullptr || !spin->frame || (option->state & State_HasFocus) != 0) return;
  outline(painter, option->rect, 2, QuvColors::resolve(QuvColors::border, appearance_.scheme()));
}

int QuvStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  // For a tab bar without the property the string is empty, so the base style's spacing applies.
  // The 10 pixels are the whole extra width of a tab, not the padding of each side.
  if (metric == PM_TabBarTabHSpace && widget != nullptr &&
      widget->property("quvTabs").toString() == QLatin1String("compact")) {
    return 10;
  }
  return QProxyStyle::pixelMetric(metric, option, widget);
}

int QuvStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
  if (hint == SH_ScrollBar_Transient) return 1;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon QuvStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
  // Every toolbar makes its overflow button at once, and the base style's picture for it is a PNG file whose
  // reading loads each of Qt's image format plug-ins: at start-up, for a button that seldom shows.
  if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) {
    return BundledIcons().icon(icon == SP_ToolBarHorizontalExtensionButton ? "chevron.right" : "chevron.down",
                               QuvColors::resolve(QuvColors::secondary, appearance_.scheme()));
  }
  return QProxyStyle::standardIcon(icon, option, widget);
}

QSize QuvStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const {
  if (type != CT_PushButton) return QProxyStyle::sizeFromContents(type, option, size, widget);
  // Without a look the button is an ordinary one and is measured by the base style; drawControl
  // makes the same choice, so size and painting come from the same side.
  const auto look = buttonLook(widget);
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (!look || button == nullptr) return QProxyStyle::sizeFromContents(type, option, size, widget);
  const QFontMetrics& metrics = option->fontMetrics;
  // The incoming `size` is ignored here and the width comes from the text alone: a text 40 wide
  // with an inset of 12 gives 64.
  const int width = metrics.horizontalAdvance(button->text) + 2 * look->inset;
  // A minimum of 28 holds for a font 17 high (17 + 8 = 25), while a font 24 high raises the button
  // to 32.
  const int height = std::max(look->minHeight, metrics.height() + 8);
  // A capsule is never narrower than it is high: a text 10 wide with an inset of 6 needs 22, but
  // at height 28 the button becomes 28 by 28.
  return {std::max(width, height), height};
}

void QuvStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
  const auto look = element == CE_PushButton ? buttonLook(widget) : std::nullopt;
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (!look || button == nullptr) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const bool enabled = (option->state & State_Enabled) != 0;
  const bool pressed = (option->state & State_Sunken) != 0;
  const ColorScheme scheme = appearance_.scheme();
  const bool primary = look->kind == QuvButton::Kind::primary;

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // Opacity acts on everything painted until restore(), fill and text alike. Disabled wins over
  // pressed, and a pressed button that is not primary is shown by its chip fill instead.
  if (!enabled) painter->setOpacity(0.4);
  else if (primary && pressed) painter->setOpacity(0.85);

  const QRectF bounds = QRectF(option->rect);
  if (primary) {
    painter->fillPath(capsule(bounds), QuvColors::resolve(QuvColors::ink, scheme));
  } else {
    // Half a pixel inwards on each side keeps the whole one-pixel stroke within the option's rect,
    // where it is not clipped.
    const QRectF stroked = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    // Filled before the stroke, so that the border stays visible over the chip colour.
    if (pressed) painter->fillPath(capsule(stroked), QuvColors::resolve(QuvColors::chip, scheme));
    QPen pen(QuvColors::resolve(QuvColors::border, scheme), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter->strokePath(capsule(stroked), pen);
  }
  // The text contrasts with its ground: paper on the ink-filled capsule, ink on the outlined one.
  painter->setPen(QuvColors::resolve(primary ? QuvColors::paper : QuvColors::ink, scheme));
  painter->setFont(widget != nullptr ? widget->font() : painter->font());
  // The same inset that sizeFromContents added on both sides, so the text has the width it was
  // measured for.
  const QRect text = option->rect.adjusted(look->inset, 0, -look->inset, 0);
  painter->drawText(text, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, button->text);
  painter->restore();
}

}  // namespace quv::app
