/*
 * Marks buttons with properties and reads such properties back as a look with a minimum height and
 * an inset. The constructor writes "quvStyle" and "quvSize"; buttonLook accepts any widget, so a
 * plain push button can get the outline look from an ancestor instead.
 */
#include "app/style/quv_button.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

#include "app/platform/fonts.h"
#include "app/style/capsule.h"

namespace quv::app {

QuvButton::QuvButton(const QString& text, Kind kind, Size size, QWidget* parent)
    : QPushButton(text, parent), kind_(kind), size_(size) {
  setProperty("quvStyle", kind == Kind::primary ? "primary" : "outline");
  if (size == Size::large) setProperty("quvSize", "large");
  if (kind == Kind::primary) setFont(Fonts().font(TextStyle::body, QFont::DemiBold));
  setCursor(Qt::PointingHandCursor);
}

// At 100 by 28 the corner radius is 14, so a click at (1, 1) falls outside the capsule and is not
// a hit.
bool QuvButton::hitButton(const QPoint& pos) const { return capsule(QRectF(rect())).contains(QPointF(pos)); }

namespace {

// A plain push button (no style of its own, not flat, checkable or a menu button) inside a window part that
// carries "quvButtons" "outline".
bool outlinedByScope(const QWidget* widget) {
  const auto* button = qobject_cast<const QPushButton*>(widget);
  if (button == nullptr || button->isFlat() || button->isCheckable() || button->menu() != nullptr) return false;
  // The walk begins at the button itself and ends after the first window, so a dialog does not
  // take the look from the window that owns it.
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (w->property("quvButtons").toString() == QLatin1String("outline")) return true;
    if (w->isWindow()) break;
  }
  return false;
}

}  // namespace

std::optional<ButtonLook> buttonLook(const QWidget* widget) {
  if (widget == nullptr) return std::nullopt;
  QString style = widget->property("quvStyle").toString();
  if (style.isEmpty() && outlinedByScope(widget)) style = QStringLiteral("outline");
  if (style == QLatin1String("primary")) return ButtonLook{QuvButton::Kind::primary, 48, 24};
  if (style != QLatin1String("outline")) return std::nullopt;
  if (widget->property("quvSize").toString() == QLatin1String("large"))
    return ButtonLook{QuvButton::Kind::outline, 48, 24};
  return ButtonLook{QuvButton::Kind::outline, 28, 12};
}

void restyleButtons(QWidget* root) {
  // The search takes in nested descendants but not `root` itself.
  for (QPushButton* button : root->findChildren<QPushButton*>()) {
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(button, &changed);
  }
}

}  // namespace quv::app
