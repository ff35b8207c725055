/*
 * Lays out the whole welcome panel in the constructor, as one column from the mark down to the
 * note, with its fixed texts taken from chat_texts. The tip rows sit inside a card that paints its
 * own background. Their labels wrap, so the panel's height depends on its width, and sizeHint
 * works that height out for the capped width. The appearance is held by reference in the card, so
 * it must outlive the panel.
 */
#include "app/chat/chat_welcome.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/chat/chat_row.h"
#include "app/chat/chat_view_texts.h"
#include "app/controls/elided_label.h"
#include "app/controls/scheme_bindings.h"
#include "app/style/quv_colors.h"
#include "app/style/quv_mark.h"
#include "core/workspace/home_path.h"

namespace quv::app {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr int kTipGap = 10;
constexpr int kTipIcon = 20;
constexpr int kCardPadding = 14;
constexpr qreal kCardRadius = 10;

// Resolves its colour on each paint instead of storing it, so a repaint after an appearance change
// shows the new one.
class TipCard final : public QWidget {
 public:
  TipCard(const Appearance& appearance, QWidget* parent) : QWidget(parent), appearance_(appearance) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = appearance_.resolve(QuvColors::secondary);
    // Scales the colour's own alpha instead of replacing it: an opaque colour ends at 0.07, one at
    // half alpha at 0.035.
    fill.setAlphaF(fill.alphaF() * 0.07f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
  }

 private:
  const Appearance& appearance_;
};

QWidget* tip(const ViewEnv& view, std::string_view symbol, std::string_view text, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(kTipGap);
  auto* icon = new QLabel(row);
  followPixmap(icon, view, std::string(symbol), QSize(16, 16), QuvColors::accent);
  // The icon column is wider than the 16 px icon and fixed, so the texts of all tips start at the
  // same x whatever the symbol's shape.
  icon->setFixedWidth(kTipIcon);
  icon->setAlignment(Qt::AlignCenter);
  auto* label = new QLabel(q(text), row);
  // Wrapping makes the row's height depend on its width. At the full 440 px the text gets 440 -
  // 2*32 - 2*14 - 20 - 10 = 318 px.
  label->setWordWrap(true);
  label->setFont(view.fonts.font(TextStyle::callout));
  followTextColour(label, *view.appearance, QuvColors::ink);
  line->addWidget(icon, 0, Qt::AlignVCenter);
  line->addWidget(label, 1, Qt::AlignVCenter);
  return row;
}

}  // namespace

ChatWelcome::ChatWelcome(const ViewEnv& view, const std::string& folder, const std::string& home, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("chatWelcome"));
  setMaximumWidth(kMaxWidth);
  const Appearance& look = *view.appearance;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(kSpacing);

  column->addWidget(new QuvMark(52, this), 0, Qt::AlignHCenter);

  auto* title = new QLabel(q(chat_texts::welcomeTitle), this);
  title->setFont(view.fonts.font(TextStyle::title2, QFont::DemiBold));
  followTextColour(title, look, QuvColors::ink);
  column->addWidget(title, 0, Qt::AlignHCenter);

  auto* folderRow = new QWidget(this);
  auto* folderLine = new QHBoxLayout(folderRow);
  folderLine->setContentsMargins(0, 0, 0, 0);
  folderLine->setSpacing(6);
  auto* folderIcon = new QLabel(folderRow);
  followPixmap(folderIcon, view, "folder", QSize(14, 14), QuvColors::secondary);
  // The home folder is abbreviated first, so the middle is elided only if the shortened path is
  // still too wide.
  folder_ = new ElidedLabel(QString::fromStdString(home_path::abbreviated(folder, home)), Qt::ElideMiddle, folderRow);
  folder_->setObjectName(QStringLiteral("welcomeFolder"));
  folder_->setFont(view.fonts.font(TextStyle::callout));
  followTextColour(folder_, look, QuvColors::secondary);
  folder_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Equal stretches on both sides keep icon and path together in the centre.
  folderLine->addStretch(1);
  folderLine->addWidget(folderIcon);
  folderLine->addWidget(folder_, 0);
  folderLine->addStretch(1);
  column->addWidget(folderRow);

  auto* card = new TipCard(look, this);
  auto* tips = new QVBoxLayout(card);
  tips->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
  tips->setSpacing(kTipGap);
  for (const auto& each : chat_texts::welcomeTips) tips->addWidget(tip(view, each.symbol, each.text, card));
  column->addWidget(card);

  auto* note = new QLabel(q(chat_texts::welcomeNote), this);
  note->setFont(view.fonts.font(TextStyle::caption));
  followTextColour(note, look, QuvColors::tertiary);
  column->addWidget(note, 0, Qt::AlignHCenter);
}

QSize ChatWelcome::sizeHint() const {
  const QSize hint = QWidget::sizeHint();
  // The height must be measured again for the capped width: a hint 600 px wide is cut to 440,
  // where the tips may wrap onto more lines than the uncapped hint allowed for.
  const int width = std::min(kMaxWidth, hint.width());
  return {width, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : hint.height()};
}

}  // namespace quv::app
