/*
 * Shows the model's pending web offer as a tinted row with a symbol, a label and two buttons. The
 * buttons and the shortcut act on the model alone; the banner's own look changes only in
 * refresh(), which the constructor calls once and the coalescer calls again after model changes.
 * refresh() decides whether the offer belongs to the selected session, and sets text, visibility
 * and shortcut together from that one answer.
 */
#include "app/panes/web_offer_banner.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

#include "app/model/app_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/panes/browser_texts.h"
#include "app/panes/terminal_pane_parts.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace parts = terminal_pane_parts;

namespace {

const ColorPair& blueGrey() {
  static const ColorPair pair = QuvColors::dynamic(0x2F4A66, 0x9DB6CE);
  return pair;
}

// The label cut in the middle to at most two lines of its width.
class TwoLineLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  // Keeps the uncut text, since QLabel::text() holds only the shortened form and a wider label
  // must be able to show more again.
  void setFull(const QString& text) {
    full_ = text;
    fit();
  }
  const QString& full() const { return full_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    fit();
  }

 private:
  void fit() {
    // The text is cut as if it ran on one line of twice the width: a label 300 pixels wide gets
    // 600. The lower bound keeps the room positive while the width is still zero.
    const int room = std::max(1, width()) * 2;
    setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, room));
  }
  QString full_;
};

}  // namespace

std::string WebOfferBanner::text(const WebOffer& offer) {
  const std::string_view kind = offer.isFile() ? browser_texts::offerFile : browser_texts::offerServer;
  // No space is put before the question, so offerQuestion has to bring its own separator.
  return std::string(kind) + ": " + offer.label + std::string(browser_texts::offerQuestion);
}

WebOfferBanner::WebOfferBanner(AppModel& model, const ViewEnv& view, QWidget* parent)
    : QWidget(parent), model_(model), view_(view) {
  setObjectName(QStringLiteral("webOfferBanner"));
  auto* row = new QHBoxLayout(this);
  row->setSpacing(8);
  row->setContentsMargins(12, 8, 12, 8);
  globe_ = new QLabel(this);
  parts::setSymbol(globe_, view, "globe", 14, blueGrey());
  auto* label = new TwoLineLabel(this);
  label_ = label;
  label_->setObjectName(QStringLiteral("webOfferText"));
  label_->setFont(view.fonts.font(TextStyle::callout));
  label_->setWordWrap(true);
  label_->setMinimumWidth(80);
  no_ = new QPushButton(parts::text(browser_texts::offerNo), this);
  no_->setObjectName(QStringLiteral("webOfferNo"));
  open_ = new QPushButton(parts::text(browser_texts::offerOpen), this);
  open_->setObjectName(QStringLiteral("webOfferOpen"));
  open_->setToolTip(QStringLiteral("Ctrl+Shift+O"));
  shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), this);
  shortcut_->setContext(Qt::WindowShortcut);
  row->addWidget(globe_, 0, Qt::AlignVCenter);
  row->addWidget(label_, 1);
  row->addWidget(no_);
  row->addWidget(open_);

  // Only the model is cleared here; the row disappears when the change comes back through
  // refresh().
  connect(no_, &QPushButton::clicked, this, [this] { model_.state().webOffer = std::nullopt; });
  connect(open_, &QPushButton::clicked, this, [this] { model_.openWebOffer(); });
  connect(shortcut_, &QShortcut::activated, this, [this] {
    if (isVisible()) model_.openWebOffer();
  });
  auto* coalescer = new RefreshCoalescer(this);
  coalescer->watch(model_.publisher());
  connect(coalescer, &RefreshCoalescer::refresh, this, [this] { refresh(); });
  refresh();
}

void WebOfferBanner::refresh() {
  const std::optional<PendingWebOffer>& pending = *model_.state().webOffer;
  const std::optional<std::string>& selected = *model_.state().selectedID;
  // An offer of another session stays pending in the model and is merely hidden, so it appears
  // once that session is selected.
  const bool shown = pending.has_value() && selected.has_value() && pending->sessionID == *selected;
  // The cast holds because the constructor makes label_ a TwoLineLabel and nothing reassigns it.
  if (shown) static_cast<TwoLineLabel*>(label_)->setFull(QString::fromStdString(text(pending->offer)));
  setVisible(shown);
  shortcut_->setEnabled(shown);
}

void WebOfferBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Resolved at each paint, so a repaint after a scheme change takes the new colour.
  QColor fill = view_.appearance->resolve(blueGrey());
  fill.setAlphaF(0.10F);
  painter.fillRect(rect(), fill);
}

}  // namespace quv::app
