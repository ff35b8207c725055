/*
 * Paints the rail and its items by hand from colour pairs that are resolved against the current
 * appearance at paint time. A scheme change therefore needs only a repaint, which the rail and
 * each item connect for themselves. QuvRail stacks the mark and two items in a column, passes the
 * settings item's click on as its own signal, and hides both items until setSignedIn(true).
 */
#include "app/shell/rail.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QVBoxLayout>

#include "app/shell/shell_texts.h"
#include "app/style/quv_colors.h"
#include "app/style/quv_mark.h"
#include "core/settings/quv_strings.h"

namespace quv::app {
namespace {

const ColorPair railBackground = QuvColors::dynamic(0xECEFF2, 0x1F242A);
// The icon and capsule pairs run opposite ways: a near-white icon on a near-black capsule in the
// first scheme, a near-black icon on a near-white capsule in the second. Change them together to
// keep the contrast.
const ColorPair activeIcon = QuvColors::dynamic(0xFAFBFC, 0x0F1215);
const ColorPair inactiveIcon = QuvColors::dynamic(0x565E66, 0xA3ABB3);
const ColorPair activeCapsule = QuvColors::dynamic(0x14171A, 0xEEF1F4);
const ColorPair itemTitle = QuvColors::dynamic(0x14171A, 0xEEF1F4);

constexpr QSize iconFrame{64, 32};

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The product mark at the rail's top, clipped to a circle; a picture only, with nothing to say to a screen reader.
class RailMark : public QWidget {
 public:
  static constexpr int side = 48;

  explicit RailMark(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("railMark"));
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip has to be set before the mark is painted, since it affects only later drawing; the
    // corners outside the circle keep the rail's background.
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(circle);
    paintQuvMark(painter, QPointF(0, 0), side);
  }
};

}  // namespace

RailItemLabel::RailItemLabel(const ViewEnv& view, std::string symbol, const QString& title, bool active,
                             QWidget* parent)
    : QAbstractButton(parent), view_(view), symbol_(std::move(symbol)), active_(active) {
  setText(title);
  // The painted title may be cut with an ellipsis; the accessible name keeps it whole.
  setAccessibleName(title);
  setFixedWidth(fixedWidth);
  setCursor(Qt::ArrowCursor);
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, qOverload<>(&QWidget::update));
}

// Used for both measuring and painting, so the height in sizeHint fits the weight that is drawn.
QFont RailItemLabel::titleFont() const {
  return view_.fonts.font(TextStyle::caption, active_ ? QFont::Bold : QFont::Normal);
}

QSize RailItemLabel::sizeHint() const {
  // Icon frame, a gap of 4 and one line of text: a font 15 px high gives 32 + 4 + 15 = 51. The
  // paint code repeats this arithmetic and must change with it.
  return {fixedWidth, iconFrame.height() + 4 + QFontMetrics(titleFont()).height()};
}

void RailItemLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Appearance& appearance = *view_.appearance;
  // Centres the 64 px frame in the 80 px width, so it starts at x = 8.
  const QRect frame((fixedWidth - iconFrame.width()) / 2, 0, iconFrame.width(), iconFrame.height());
  if (active_) {
    QPainterPath capsule;
    // A radius of half the height, 16, makes the two ends full half circles.
    capsule.addRoundedRect(frame, frame.height() / 2.0, frame.height() / 2.0);
    painter.fillPath(capsule, appearance.resolve(activeCapsule));
  }
  const QIcon icon = view_.icons->icon(symbol_, appearance.resolve(active_ ? activeIcon : inactiveIcon));
  const QSize glyph(18, 18);
  icon.paint(&painter, QRect(frame.center() - QPoint(glyph.width() / 2, glyph.height() / 2), glyph));
  const QFont font = titleFont();
  painter.setFont(font);
  painter.setPen(appearance.resolve(itemTitle));
  // QRect's bottom is the last row inside, 31 for a 32 px frame, so adding 5 starts the title at
  // 36, which is the gap of 4 counted in sizeHint.
  const QRect titleRect(0, frame.bottom() + 5, fixedWidth, QFontMetrics(font).height());
  painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(font).elidedText(text(), Qt::ElideRight, fixedWidth - 4));
}

QuvRail::QuvRail(const ViewEnv& view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName(QStringLiteral("quvRail"));
  setFixedWidth(fixedWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 12, 0, 12);
  layout->setSpacing(16);
  layout->addWidget(new RailMark(this), 0, Qt::AlignHCenter);
  sessions_ = new RailItemLabel(view, "bubble.left.and.bubble.right", text(shell_texts::railSessions), true, this);
  sessions_->setObjectName(QStringLiteral("railSessions"));
  layout->addWidget(sessions_, 0, Qt::AlignHCenter);
  // The stretch takes up the spare height and so holds the settings item at the bottom.
  layout->addStretch(1);
  settings_ = new RailItemLabel(view, "gearshape", QString::fromStdString(QuvStrings::t(shell_texts::settingsTitleKey)),
                                false, this);
  settings_->setObjectName(QStringLiteral("railSettings"));
  settings_->setToolTip(text(shell_texts::settingsHelp));
  layout->addWidget(settings_, 0, Qt::AlignHCenter);
  connect(settings_, &QAbstractButton::clicked, this, &QuvRail::openSettings);
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, qOverload<>(&QWidget::update));
  // Starts signed out, so neither item shows until the owner says otherwise.
  setSignedIn(false);
}

void QuvRail::setSignedIn(bool signedIn) {
  sessions_->setVisible(signedIn);
  settings_->setVisible(signedIn);
}

void QuvRail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), view_.appearance->resolve(railBackground));
}

}  // namespace quv::app
