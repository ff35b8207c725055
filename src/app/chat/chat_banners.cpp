/*
 * Implements two banners that show or hide themselves from model state. Each constructor wires
 * change notices to refresh and scheme changes to recolour, then calls both once to set the
 * initial state. The buttons act only on the terminals or the dispatch model and leave the
 * banner's visibility to refresh. A shared event filter paints the tinted background of both.
 */
#include "app/chat/chat_banners.h"

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "app/chat/status_bar_texts.h"
#include "app/controls/text_colour.h"
#include "app/model/app_model.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/model/runtime/agent_waits.h"
#include "app/style/quv_colors.h"
#include "core/status/dispatch_text.h"

namespace quv::app {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr int kIcon = 16;

// A banner's row: items centred vertically 8 px apart, 12 px in from the sides and 8 px from the top and bottom,
// on a fill of `tint` at `opacity`.
class BannerFill final : public QObject {
 public:
  BannerFill(QWidget* banner, const Appearance& look, const ColorPair& tint, qreal opacity)
      : QObject(banner), look_(look), tint_(tint), opacity_(opacity) {
    // The filter is a child of the banner it watches, so it lives exactly as long. It keeps
    // references to the appearance and the tint, and both have to outlast the banner.
    banner->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Runs before the banner handles its own paint event, so the fill lies beneath everything
    // else. The painter ends with this block, before the widget starts painting.
    if (event->type() == QEvent::Paint) {
      auto* widget = static_cast<QWidget*>(watched);
      QPainter painter(widget);
      QColor fill = look_.resolve(tint_);
      fill.setAlphaF(opacity_);
      painter.fillRect(widget->rect(), fill);
    }
    // Returning true would swallow the event, and the banner would no longer receive its paint or
    // resize events.
    return false;
  }

 private:
  const Appearance& look_;
  const ColorPair& tint_;
  qreal opacity_;
};

QHBoxLayout* bannerRow(QWidget* banner) {
  auto* row = new QHBoxLayout(banner);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(8);
  return row;
}

QPushButton* pushButton(std::string_view title, const char* name, QWidget* parent) {
  auto* button = new QPushButton(q(title), parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setAutoDefault(false);
  return button;
}

// The window's terminal panes tell whether the agent's commands wait for input; other panes never do.
AgentWaits* agentWaits(AppModel& model) { return dynamic_cast<AgentWaits*>(model.env().terminals.get()); }

// Null when the topic is of another type; the banner then does not subscribe to its changes.
DispatchModel* dispatchOf(AppModel& model) { return dynamic_cast<DispatchModel*>(model.topics().dispatch.get()); }

}  // namespace

AgentWaitingBanner::AgentWaitingBanner(AppModel& model, const ViewEnv& view, QWidget* parent)
    : QWidget(parent), model_(model), view_(view) {
  setObjectName(QStringLiteral("agentWaitingBanner"));
  new BannerFill(this, *view.appearance, QuvColors::warning, 0.12);
  QHBoxLayout* row = bannerRow(this);
  icon_ = new QLabel(this);
  text_ = new QLabel(q(status_bar_texts::agentWaiting), this);
  text_->setObjectName(QStringLiteral("agentWaitingText"));
  text_->setWordWrap(true);
  text_->setFont(view.fonts.font(TextStyle::callout));
  jump_ = pushButton(status_bar_texts::toTerminal, "toTerminal", this);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addWidget(text_, 1, Qt::AlignVCenter);
  row->addWidget(jump_, 0, Qt::AlignVCenter);
  connect(jump_, &QPushButton::clicked, this, [this] {
    // Checked at the time of the click, since the selection may have changed or become empty after
    // the banner was built.
    if (sessionID_ && model_.env().terminals) model_.env().terminals->showAgent(*sessionID_);
  });
  connect(&model.publisher(), &Publisher::changed, this, [this](const Field& field) {
    if (field.is(SessionsField::selectedID)) refresh();
  });
  // The second trigger next to the selection: a command can begin or stop waiting while the same
  // session stays selected.
  if (AgentWaits* waits = agentWaits(model)) waits->watchAgents(this, [this] { refresh(); });
  connect(view.appearance.get(), &Appearance::schemeChanged, this, &AgentWaitingBanner::recolour);
  recolour();
  refresh();
}

void AgentWaitingBanner::refresh() {
  // Stored even when the banner ends up hidden, so sessionID() follows the selection regardless of
  // any waiting command.
  sessionID_ = *model_.state().selectedID;
  const AgentWaits* waits = agentWaits(model_);
  // The order of the tests matters: the session and the terminals are checked before either is
  // dereferenced.
  setVisible(sessionID_ && waits != nullptr && waits->agentWaiting(*sessionID_));
}

void AgentWaitingBanner::recolour() {
  const QColor warning = view_.appearance->resolve(QuvColors::warning);
  // The colour is baked into the pixmap, so a new scheme needs a new one. The background resolves
  // its tint while painting and needs only the update() below.
  icon_->setPixmap(view_.icons->pixmap("keyboard", QSize(kIcon, kIcon), warning, devicePixelRatioF()));
  setTextColour(text_, view_.appearance->resolve(QuvColors::ink));
  update();
}

AttachedRequestBanner::AttachedRequestBanner(AppModel& model, const ViewEnv& view, QWidget* parent)
    : QWidget(parent), model_(model), view_(view) {
  setObjectName(QStringLiteral("attachedRequestBanner"));
  new BannerFill(this, *view.appearance, QuvColors::accent, 0.1);
  QHBoxLayout* row = bannerRow(this);
  icon_ = new QLabel(this);
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("attachedRequestText"));
  text_->setTextFormat(Qt::PlainText);
  text_->setFont(view.fonts.font(TextStyle::callout));
  // Keeps the text's own width out of the layout. Otherwise a long title would ask for more room,
  // and the cut made by fit would feed back into the width it was measured from.
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  remove_ = pushButton(status_bar_texts::detach, "detachRequest", this);
  remove_->setToolTip(q(status_bar_texts::detachHelp));
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addWidget(text_, 1, Qt::AlignVCenter);
  row->addWidget(remove_, 0, Qt::AlignVCenter);
  // Only clears the request in the model. The banner hides once the change notice reaches refresh.
  connect(remove_, &QPushButton::clicked, this, [this] { model_.topics().dispatch->clearAttachedRequest(); });
  if (DispatchModel* dispatch = dispatchOf(model)) {
    connect(&dispatch->publisher, &Publisher::changed, this, [this](const Field& field) {
      if (field.is(DispatchField::attachedRequest)) refresh();
    });
  }
  connect(view.appearance.get(), &Appearance::schemeChanged, this, &AttachedRequestBanner::recolour);
  recolour();
  refresh();
}

std::string AttachedRequestBanner::text(const DispatchMessage& request) {
  return std::string(status_bar_texts::attachedPrefix) + dispatch_text::title(request) +
         std::string(status_bar_texts::attachedTail);
}

void AttachedRequestBanner::refresh() {
  const std::optional<DispatchMessage> request = model_.topics().dispatch->attachedDispatchRequest();
  // full_ keeps the uncut text, because the label holds only what fits and could not be widened
  // again from that.
  full_ = request ? QString::fromStdString(text(*request)) : QString();
  fit();
  setVisible(request.has_value());
}

void AttachedRequestBanner::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

void AttachedRequestBanner::fit() {
  const int width = text_->width();
  // Before the first layout there may be no usable width. The whole text is set for now and cut
  // when a resize event brings a real one.
  if (width <= 0 || full_.isEmpty()) {
    text_->setText(full_);
    return;
  }
  QTextLayout layout(full_, text_->font());
  layout.beginLayout();
  QString shown;
  // The first pass takes the line as the layout breaks it; the second takes all the remaining text
  // and elides it to one width. A title long enough for three lines thus shows its first line and
  // then the other two squeezed into one with an ellipsis. A title that fits on one line ends the
  // loop at the invalid second line.
  for (int count = 0; count < 2; ++count) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const QString rest = full_.mid(line.textStart());
    if (count == 1) {
      shown += text_->fontMetrics().elidedText(rest, Qt::ElideRight, width);
      break;
    }
    // Trimming drops the space at which the line broke. The explicit line feed, added only when
    // text remains, makes the label break at the same place.
    shown += full_.mid(line.textStart(), line.textLength()).trimmed();
    if (line.textStart() + line.textLength() < full_.size()) shown += QLatin1Char('\n');
  }
  layout.endLayout();
  text_->setText(shown);
}

void AttachedRequestBanner::recolour() {
  const QColor accent = view_.appearance->resolve(QuvColors::accent);
  icon_->setPixmap(view_.icons->pixmap("tray.and.arrow.down", QSize(kIcon, kIcon), accent, devicePixelRatioF()));
  setTextColour(text_, view_.appearance->resolve(QuvColors::ink));
  update();
}

}  // namespace quv::app
