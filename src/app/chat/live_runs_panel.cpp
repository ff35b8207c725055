/*
 * Mirrors the session's live runs into a column of child widgets. A change of the liveRuns field
 * leads to reconcile(), which matches lines_ to the front of the run list, records the sequence in
 * order_ and starts or stops the timer; redraw() then fills in the texts, at once and on each
 * tick. lines_ finds a line by run id and order_ gives the sequence shown, so both must name the
 * same ids when reconcile() returns. A click on stop changes no widget here: the line leaves when
 * its run leaves the list.
 */
#include "app/chat/live_runs_panel.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "app/chat/chat_view_texts.h"
#include "app/controls/elided_label.h"
#include "app/controls/text_colour.h"
#include "app/style/quv_colors.h"
#include "core/transcript/subagent_text.h"

namespace quv::app {

namespace {

QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Caption size; the interface faces' digits are of one width already, so the counting time keeps its place
// (Qt 6.4 sets no OpenType features on a font).
QFont lineFont(const ViewEnv& view) { return view.fonts.font(TextStyle::caption); }

}  // namespace

LiveRunsPanel::Line::Line(const ViewEnv& view, const std::string& id, QWidget* parent) : QWidget(parent), id_(id) {
  setObjectName(QString::fromStdString("liveRun:" + id));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  text_ = new ElidedLabel({}, Qt::ElideRight);
  text_->setObjectName(QStringLiteral("text"));
  text_->setTextFormat(Qt::PlainText);
  text_->setFont(lineFont(view));
  setTextColour(text_, view.appearance->resolve(QuvColors::secondary));
  // As wide as its text when there is room, shortened at its end when there is not.
  text_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  row->addWidget(text_, 0, Qt::AlignVCenter);
  // Keeps the line to the leading edge; the text gives way to it only down to its shortened form.
  row->addStretch(1);
}

// The button's existence is the state: a null stop_ means foreground. A call that asks for the
// present state returns early, so a second button is never laid over the first.
void LiveRunsPanel::Line::setBackground(bool background, const QIcon& icon) {
  if (background == (stop_ != nullptr)) return;
  if (!background) {
    delete stop_;
    stop_ = nullptr;
    return;
  }
  stop_ = new QToolButton(this);
  stop_->setObjectName(QStringLiteral("stop"));
  stop_->setAutoRaise(true);
  stop_->setIcon(icon);
  stop_->setToolTip(qtext(chat_texts::liveStopTipLead) + QString::fromStdString(id_) + QStringLiteral(")"));
  // Index 1 lies between the text at 0 and the stretch, which moves to 2, so the button follows
  // the text directly.
  static_cast<QHBoxLayout*>(layout())->insertWidget(1, stop_, 0, Qt::AlignVCenter);
}

LiveRunsPanel::LiveRunsPanel(AppModel& model, const ViewEnv& view, QWidget* parent)
    : QWidget(parent), model_(model), view_(view) {
  setObjectName(QStringLiteral("LiveRunsPanel"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(12, 6, 12, 0);
  column_->setSpacing(3);
  more_ = new QLabel(this);
  more_->setObjectName(QStringLiteral("more"));
  more_->setTextFormat(Qt::PlainText);
  more_->setFont(lineFont(view));
  setTextColour(more_, view.appearance->resolve(QuvColors::secondary));
  column_->addWidget(more_);
  connect(&model.publisher(), &Publisher::changed, this, [this](const Field& field) {
    if (field.is(SessionsField::liveRuns)) reconcile();
  });
  // A line takes its text colour once, when it is made, so a change of scheme has to be carried to
  // the lines already there.
  connect(view.appearance.get(), &Appearance::schemeChanged, this, [this] {
    const QColor secondary = view_.appearance->resolve(QuvColors::secondary);
    setTextColour(more_, secondary);
    for (const auto& [id, line] : lines_) setTextColour(line->text(), secondary);
  });
  // The publisher reports changes only; runs already live when the panel is made would otherwise
  // wait for the next one.
  reconcile();
}

std::vector<LiveRunsPanel::Line*> LiveRunsPanel::lines() const {
  std::vector<Line*> out;
  // at() throws on an id without a line, so order_ may only name ids that lines_ holds.
  for (const std::string& id : order_) out.push_back(lines_.at(id));
  return out;
}

LiveRunsPanel::Line* LiveRunsPanel::line(const std::string& id) const {
  const auto found = lines_.find(id);
  return found == lines_.end() ? nullptr : found->second;
}

void LiveRunsPanel::reconcile() {
  const std::vector<goals::LiveRun>& runs = *model_.state().liveRuns;
  // With six runs and a limit of four, shown is 4 and beyond, further down, is 2. As shown never
  // exceeds the size, that unsigned subtraction cannot wrap.
  const std::size_t shown = std::min(runs.size(), subagent_text::liveMax);
  std::vector<std::string> next;
  for (std::size_t i = 0; i < shown; ++i) next.push_back(runs[i].id);
  // Drops the lines of ended runs and also of runs pushed past the limit, which are still going.
  // erase() returns the next entry, so the iterator advances by hand only when a line is kept.
  // Deleting the widget takes it out of the layout too.
  for (auto it = lines_.begin(); it != lines_.end();) {
    if (std::ranges::find(next, it->first) == next.end()) {
      delete it->second;
      it = lines_.erase(it);
    } else {
      ++it;
    }
  }
  const QIcon stopIcon = view_.icons->icon("stop.circle", view_.appearance->resolve(QuvColors::secondary));
  for (std::size_t i = 0; i < shown; ++i) {
    // The lookup inserts a null pointer for a new id, and the reference lets the widget made below
    // land in the map itself.
    Line*& line = lines_[runs[i].id];
    if (line == nullptr) {
      line = new Line(view_, runs[i].id, this);
      line->setBackground(runs[i].background, stopIcon);
      if (QToolButton* stop = line->stopButton()) {
        // The id is captured by value because the list it comes from may have changed by the time
        // of the click.
        connect(stop, &QToolButton::clicked, this, [this, id = runs[i].id] { stopRun(id); });
      }
    }
    // Kept in the order of the runs, the further line last.
    column_->removeWidget(line);
    // The lines take indexes 0 to shown - 1, which pushes more_, added first by the constructor,
    // behind them.
    column_->insertWidget(static_cast<int>(i), line);
  }
  order_ = std::move(next);
  const std::size_t beyond = runs.size() - shown;
  more_->setVisible(beyond > 0);
  more_->setText(qtext(chat_texts::liveMoreLead) + QString::number(beyond) + qtext(chat_texts::liveMoreTail));
  setVisible(!runs.empty());
  if (runs.empty()) {
    timer_.stop();
    return;
  }
  // A running timer is left alone, so frequent changes of the list do not keep putting off the
  // next tick.
  if (!timer_.active()) timer_ = model_.env().timers->every(std::chrono::seconds(1), this, [this] { redraw(); });
  // New lines have no text yet; this draws them now instead of a second later.
  redraw();
}

void LiveRunsPanel::redraw() {
  // Read once, so that every line of a pass is measured against the same instant.
  const WallTime now = model_.env().timers->clock().now();
  for (const goals::LiveRun& run : *model_.state().liveRuns) {
    // The loop covers the runs beyond the limit as well; line() returns null for those and they
    // are skipped.
    if (Line* shown = line(run.id)) shown->text()->setFullText(QString::fromStdString(subagent_text::liveRow(run, now)));
  }
}

void LiveRunsPanel::stopRun(const std::string& id) {
  // A task that ended meanwhile is no longer known: nothing to say, its line goes with the next list.
  (void)model_.state().subagents->tasks().cancel(id, std::nullopt);
}

}  // namespace quv::app
