/*
 * Draws a session's bubble and state badge with one shared function, so a list row and the widget
 * look the same. The geometry helpers place the badge relative to the bubble, and sizeHint uses
 * them too, which keeps the overhanging badge inside the widget. A running icon holds the shared
 * SpinnerClock while it is visible and releases it otherwise; each paint reads the clock's current
 * step.
 */
#include "app/shell/session_state_icon.h"

#include <QtGui/QFontInfo>
#include <QtGui/QPainter>

#include <cmath>

#include "app/shell/spinner_clock.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace {

constexpr qreal kDot = 7;
constexpr qreal kSpinnerFrame = 9;
constexpr qreal kSpinnerScale = 0.6;

void paintDot(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& ring) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawEllipse(rect);
  // The ring is drawn second, over the edge of the fill. Its 1.5 px pen is centred on the outline
  // and covers 0.75 px inside it all round, so 5.5 px of the 7 px dot stay coloured.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(ring, 1.5));
  painter.drawEllipse(rect);
}

// A mini indeterminate spinner: twelve spokes, the one at `step` darkest and the ones behind it fading.
void paintSpinner(QPainter& painter, const QRectF& frame, const QColor& ink, int step) {
  const QPointF centre = frame.center();
  const qreal outer = frame.width() / 2;
  const qreal inner = outer * 0.45;
  for (int spoke = 0; spoke < SpinnerClock::stepsPerTurn; ++spoke) {
    // Counts how many steps ago the spoke was the dark one. Adding a full turn keeps the remainder
    // from going negative: with twelve steps, step 0 and spoke 11 give 1, an opacity of 0.925.
    const int behind = (step - spoke + SpinnerClock::stepsPerTurn) % SpinnerClock::stepsPerTurn;
    QColor colour = ink;
    colour.setAlphaF(float(std::max(0.15, 1.0 - behind * 0.075)));
    // The quarter turn taken off puts spoke 0 at the top; as y grows downwards, higher spokes
    // follow clockwise.
    const qreal angle = 2 * M_PI * spoke / SpinnerClock::stepsPerTurn - M_PI / 2;
    const QPointF direction(std::cos(angle), std::sin(angle));
    painter.setPen(QPen(colour, 1.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + direction * inner, centre + direction * outer);
  }
}

}  // namespace

QRectF sessionDotRect(const QRectF& bubble) {
  // A bubble at (0, 1) with side 13 has its right at 13 and bottom at 14, so the dot starts at (9,
  // 9) and ends at (16, 16).
  return {bubble.right() - kDot + 3, bubble.bottom() - kDot + 2, kDot, kDot};
}

QRectF sessionSpinnerRect(const QRectF& bubble) {
  return {bubble.right() - kSpinnerFrame + 3, bubble.bottom() - kSpinnerFrame + 3, kSpinnerFrame, kSpinnerFrame};
}

void paintSessionStateIcon(QPainter& painter, const QRectF& bubble, RowState state, ColorScheme scheme,
                           const Icons& icons, int spinnerStep) {
  // The painter may belong to a list that goes on drawing with it, so its pen, brush and hints are
  // put back at the end.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const bool closed = state == RowState::closed;
  const QColor bubbleColour = QuvColors::resolve(closed ? QuvColors::tertiary : QuvColors::blue, scheme);
  // The pixmap is asked for at the device's pixel ratio, so the glyph stays sharp on a scaled
  // screen.
  const qreal scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
  const QPixmap glyph = icons.pixmap(closed ? "bubble.left" : "bubble.left.fill",
                                     bubble.size().toSize(), bubbleColour, scale);
  painter.drawPixmap(bubble.topLeft(), glyph);
  const QColor paper = QuvColors::resolve(QuvColors::paper, scheme);
  switch (state) {
    case RowState::closed:
      break;
    case RowState::open:
      paintDot(painter, sessionDotRect(bubble), QuvColors::resolve(QuvColors::green, scheme), paper);
      break;
    case RowState::waiting:
      paintDot(painter, sessionDotRect(bubble), QuvColors::resolve(QuvColors::amber, scheme), paper);
      break;
    case RowState::running: {
      const QRectF frame = sessionSpinnerRect(bubble);
      const QPointF centre = frame.center();
      // Shrinks the 9 px frame to 5.4 px about its own centre, so the badge's placement does not
      // move with the scale.
      paintSpinner(painter,
                   QRectF(centre - QPointF(frame.width(), frame.height()) * kSpinnerScale / 2,
                          frame.size() * kSpinnerScale),
                   QuvColors::resolve(QuvColors::ink, scheme), spinnerStep);
      break;
    }
  }
  painter.restore();
}

SessionStateIcon::SessionStateIcon(RowState state, const Appearance& appearance, const Icons& icons,
                                   QWidget* parent)
    : QWidget(parent), state_(state), appearance_(appearance), icons_(icons) {
  connect(&appearance, &Appearance::schemeChanged, this, [this] { update(); });
}

void SessionStateIcon::setState(RowState state) {
  if (state == state_) return;
  state_ = state;
  // A change to or from running must also take or drop the clock, or the spinner would stand still
  // or keep the clock held for nothing.
  followSpinner();
  update();
}

QRectF SessionStateIcon::bubbleRect() const {
  // The font may be set in points, where its own pixel size is -1; the font info gives the size
  // really used.
  const qreal side = QFontInfo(font()).pixelSize();
  return {0, 1, side, side};
}

QSize SessionStateIcon::sizeHint() const {
  const QRectF bubble = bubbleRect();
  // The spinner reaches 1 px lower than the dot, so its bottom sets the height for every state and
  // a state change does not resize the widget. A 13 px font gives 17.
  return {18, int(std::ceil(sessionSpinnerRect(bubble).bottom()))};
}

void SessionStateIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintSessionStateIcon(painter, bubbleRect(), state_, appearance_.scheme(), icons_, SpinnerClock::shared().step());
}

void SessionStateIcon::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The widget already counts as visible here, so an icon set to running while hidden takes the
  // clock now.
  followSpinner();
}

void SessionStateIcon::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  SpinnerClock::shared().release(this);
}

void SessionStateIcon::followSpinner() {
  // Release is also called when nothing is held, for instance when an idle icon is shown.
  if (state_ == RowState::running && isVisible()) SpinnerClock::shared().hold(this);
  else SpinnerClock::shared().release(this);
}

}  // namespace quv::app
