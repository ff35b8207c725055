/*
 * Shows a queue preview in labels that are made once and then refilled, shown or hidden for each
 * preview. setPreview writes the labels' texts and hidden flags, and shownLines reads the same
 * flags back. A click on the button goes out through the sendNow callback.
 */
#include "app/composer/queued_list.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/composer/composer_texts.h"
#include "app/controls/scheme_bindings.h"
#include "app/platform/view_env.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The Ignored width keeps a long message from widening the list: the label takes what the layout
// gives it.
QLabel* label(QWidget* parent, const Appearance& appearance, const QFont& font, const ColorPair& colour) {
  auto* made = new QLabel(parent);
  made->setFont(font);
  made->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // one line, cut at the tail
  followTextColour(made, appearance, colour);
  return made;
}

}  // namespace

QueuedList::QueuedList(ViewEnv& view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName("queuedList");
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(8, 8, 8, 8);
  stack->setSpacing(2);
  auto* top = new QHBoxLayout;
  auto* tray = new QLabel(this);
  followPixmap(tray, view, "tray.full", QSize(12, 12), QuvColors::secondary);
  header_ = label(this, *view.appearance, view.fonts.font(TextStyle::caption), QuvColors::secondary);
  // The header asks for its text's width again, and the stretch after it pushes the button to the
  // right.
  header_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sendNow_ = new QPushButton(qs(composer_texts::sendNow), this);
  sendNow_->setObjectName("queuedSendNow");
  sendNow_->setToolTip(qs(composer_texts::sendNowTip));
  sendNow_->setFont(view.fonts.font(TextStyle::caption));
  // The callback is copied before the call, so its owner may replace sendNow while it runs; unset,
  // a click does nothing.
  connect(sendNow_, &QPushButton::clicked, this, [this] {
    if (auto act = sendNow) act();
  });
  top->addWidget(tray);
  top->addWidget(header_);
  top->addStretch();
  top->addWidget(sendNow_);
  stack->addLayout(top);
  for (auto& line : lines_) {
    line = label(this, *view.appearance, view.fonts.font(TextStyle::callout), QuvColors::secondary);
    stack->addWidget(line);
  }
  more_ = label(this, *view.appearance, view.fonts.font(TextStyle::caption), QuvColors::tertiary);
  stack->addWidget(more_);
  hide();
}

void QueuedList::setPreview(const std::optional<QueuePreview>& preview) {
  if (!preview) {
    hide();
    return;
  }
  header_->setText(QString::fromStdString(preview->header));
  // With two lines, labels 0 and 1 are filled and the rest hidden; a hidden label keeps its old
  // text.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const bool shown = i < preview->lines.size();
    lines_[i]->setVisible(shown);
    if (shown) lines_[i]->setText("  " + QString::fromStdString(preview->lines[i]));
  }
  more_->setVisible(preview->more.has_value());
  if (preview->more) more_->setText("  " + QString::fromStdString(*preview->more));
  show();
}

QStringList QueuedList::shownLines() const {
  QStringList shown;
  for (auto* line : lines_) {
    // isHidden reads the label's own flag, so the answer does not depend on the window being on
    // screen.
    if (!line->isHidden()) shown << line->text();
  }
  if (!more_->isHidden()) shown << more_->text();
  return shown;
}

void QueuedList::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = view_.appearance->resolve(QuvColors::secondary);
  // Scales the colour's own alpha: 0.5 becomes 0.04.
  fill.setAlphaF(fill.alphaF() * 0.08f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

}  // namespace quv::app
