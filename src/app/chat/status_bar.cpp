/*
 * Turns the model's state into a row of child widgets and keeps that row current. Model changes
 * reach evaluate() through the coalescer; it stores a fresh input_, picks the redraw period,
 * restarts the timer and draws. Between evaluations tick() passes only a new time to redraw(),
 * which adds the elapsed time to a copy of input_, builds the line, fills the widgets and hands
 * the row to the layout. The goal chip runs on its own timer but must be evaluated before
 * redraw(), which decides from its hidden flag whether it gets a place.
 */
#include "app/chat/status_bar.h"

#include <QtWidgets/QLabel>

#include <algorithm>

#include "app/chat/status_bar_texts.h"
#include "app/chat/status_chip.h"
#include "app/chat/tail_cut_row.h"
#include "app/controls/connection_badge_view.h"
#include "app/controls/elided_label.h"
#include "app/controls/mode_menu.h"
#include "app/controls/model_menu.h"
#include "app/controls/text_colour.h"
#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/style/quv_colors.h"
#include "core/status/dispatch_status.h"
#include "core/status/goal_text.h"

namespace quv::app {
namespace {

using std::chrono::milliseconds;

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// The fields of the model the bar draws from.
bool draws(const Field& field) {
  using F = SessionsField;
  // Session values that input() and evaluate() read belong in this list: ticks reuse the stored
  // input_, so a change to an unlisted field would not show until something else caused an
  // evaluation.
  for (const F each : {F::sessions, F::selectedID, F::openIDs, F::personas, F::usage, F::runs, F::runTurn,
                       F::runMaxTurns, F::runStart, F::runningTasks, F::goalSnapshots, F::compactFailures,
                       F::settingsRevision}) {
    if (field.is(each)) return true;
  }
  using D = DispatchField;
  for (const D each : {D::dispatchSession, D::dispatchLink, D::dispatchUnread}) {
    if (field.is(each)) return true;
  }
  // The account is matched by topic, not by field, so any account change counts, such as one to
  // the chosen model's pricing.
  return field.topic == typeid(AccountField);
}

QLabel* separatorLabel(QWidget* parent) {
  auto* label = new QLabel(q(status_bar_texts::separator), parent);
  label->setObjectName(QStringLiteral("statusSeparator"));
  return label;
}

}  // namespace

StatusBar::StatusBar(AppModel& model, const ViewEnv& view, QWidget* parent)
    : StatusBar(model, view, *model.env().timers, parent) {}

// A dispatch topic of another type than DispatchModel leaves dispatch_ null; the bar then neither
// watches it nor gives the dispatch chip a place.
StatusBar::StatusBar(AppModel& model, const ViewEnv& view, MainTimers& timers, QWidget* parent)
    : QWidget(parent),
      model_(model),
      view_(view),
      timers_(timers),
      dispatch_(dynamic_cast<DispatchModel*>(model.topics().dispatch.get())),
      coalescer_(new RefreshCoalescer(this)) {
  setObjectName(QStringLiteral("StatusBar"));
  setFont(view.fonts.font(TextStyle::caption));
  // One line, whatever the width: what does not fit is cut at the tail.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  layout_ = new TailCutRow(this);
  layout_->setContentsMargins(12, 0, 12, 6);

  modelMenu_ = new ModelMenu(model, view, std::nullopt, this);
  connect(modelMenu_, &ModelMenu::chosen, this, [this](const QString& id) { model_.setModel(id.toStdString()); });
  modeMenu_ = new ModeMenu(model, view, std::nullopt, this);
  // The context and token chips share this action, and their tooltips end in the same hint.
  const auto openContext = [this] { model_.state().showContext = true; };
  contextChip_ = new StatusChip(view, this);
  contextChip_->setObjectName(QStringLiteral("contextChip"));
  contextChip_->action = openContext;
  tokensChip_ = new StatusChip(view, this);
  tokensChip_->setObjectName(QStringLiteral("tokensChip"));
  tokensChip_->action = openContext;
  goalSeparator_ = separatorLabel(this);
  goalChip_ = new GoalStatusChip(view, timers, this);
  goalChip_->action = [this] { model_.state().showGoal = true; };
  dispatchSeparator_ = separatorLabel(this);
  dispatchChip_ = new StatusChip(view, this);
  dispatchChip_->setObjectName(QStringLiteral("dispatchChip"));
  dispatchChip_->action = [this] {
    // The unread count of this moment decides.
    const bool unread = dispatch_ != nullptr && *dispatch_->dispatchUnread > 0;
    model_.topics().dispatch->showDispatchSheet(unread ? DispatchSheet::inbox : DispatchSheet::sessions);
  };
  badge_ = new ConnectionBadgeView(model.connection(), *view.appearance, this);

  coalescer_->watch(model.publisher());
  if (dispatch_ != nullptr) coalescer_->watch(dispatch_->publisher);
  if (auto* account = dynamic_cast<AccountModels*>(model.topics().account.get())) coalescer_->watch(account->publisher);
  // The fields arrive as a batch, and one relevant field is enough for a single evaluation of the
  // whole bar.
  connect(coalescer_, &RefreshCoalescer::refresh, this, [this](const std::vector<Field>& fields) {
    if (std::ranges::any_of(fields, draws)) evaluate();
  });
  connect(view.appearance.get(), &Appearance::schemeChanged, this, &StatusBar::recolour);
  // Colours the two fixed separators and the cut mark for the first time. Labels that redraw()
  // adds later get their colour when they are made, and a scheme change brings them all back here.
  recolour();
  evaluate();
}

StatusBar::~StatusBar() = default;

milliseconds StatusBar::periodFor(bool running, std::optional<WallTime> runStart, WallTime now) {
  if (!running) return std::chrono::hours(1);
  if (!runStart || now - *runStart < std::chrono::seconds(60)) return milliseconds(100);
  return std::chrono::seconds(1);
}

// Gathers everything the line needs except the elapsed time, which redraw() adds, so a tick need
// not read the session again. An unrecognised permission mode falls back to the default mode. The
// turn and the turn limit are filled in only while the session runs; otherwise the turn stays
// unset and the limit is 0.
std::optional<StatusLine::Input> StatusBar::input(AppModel& model) {
  const std::optional<SessionMeta> meta = model.selectedMeta();
  if (!meta) return std::nullopt;
  const SessionsAndRuns& s = model.state();
  const bool running = model.isRunning();
  const std::optional<QuvModel> chosen = model.topics().account->selectedModel();
  StatusLine::Input in;
  if (!meta->model.empty()) in.model = meta->model;
  in.mode = permission_mode::fromRaw(meta->permissionMode).value_or(PermissionMode::defaultMode);
  in.usage = *s.usage;
  if (const auto window = model.contextWindow()) in.contextWindow = *window;
  if (running) in.turn = *s.runTurn;
  in.compact = model.compactPlan(*meta);
  in.sandbox = AppModel::sandbox();
  if (chosen) in.pricing = chosen->pricing;
  in.tasks = *s.runningTasks;
  in.maxTurns = running ? *s.runMaxTurns : 0;
  in.reportsCost = chosen && chosen->reportsCost();
  if (const auto persona = s.personas->find(meta->id); persona != s.personas->end()) in.persona = persona->second;
  return in;
}

void StatusBar::evaluate() {
  input_ = input(model_);
  // Without a parent the widget would be a top-level window, and setVisible(true) would pop it up
  // on screen, so its visibility is then left alone.
  if (parentWidget() != nullptr) setVisible(input_.has_value());
  // Stopped before the early return, so that no tick goes on for a session that is no longer
  // selected.
  timer_.stop();
  if (!input_) {
    period_ = std::nullopt;
    goalChip_->evaluate(std::nullopt, std::nullopt);
    return;
  }
  running_ = model_.isRunning();
  runStart_ = *model_.state().runStart;
  const WallTime now = timers_.clock().now();
  period_ = periodFor(running_, runStart_, now);
  timer_ = timers_.every(*period_, this, [this] { tick(); });
  // Comes before redraw(), which reads whether the goal chip is hidden. The start is passed on
  // only while running, since the goal chip takes a start to mean a live run.
  goalChip_->evaluate(model_.selectedGoal(), running_ ? runStart_ : std::nullopt);
  redraw(now);
}

void StatusBar::tick() {
  // The period is worked out again from the stored run state, and the timer is replaced only when
  // the result differs: a run evaluated at 50 s ticks every 100 ms, then changes to one second on
  // the first tick at or past 60 s.
  const WallTime now = timers_.clock().now();
  // A run's first minute ends between evaluations too: from then on, once a second is enough.
  if (const milliseconds period = periodFor(running_, runStart_, now); period != period_) {
    period_ = period;
    timer_ = timers_.every(period, this, [this] { tick(); });
  }
  redraw(now);
}

void StatusBar::redraw(WallTime now) {
  if (!input_) return;
  // A copy is filled in, so input_ stays free of any elapsed time and the next tick starts from
  // the same values.
  StatusLine::Input in = *input_;
  if (runStart_) in.elapsed = std::chrono::duration<double>(now - *runStart_).count();
  line_ = StatusLine(in);
  drawnAt_ = now;

  std::vector<QWidget*> row;
  // The first four parts have widgets of their own; the rest use pooled labels. Six parts need two
  // plain labels and five separators. The pools only grow, and surplus members are hidden further
  // down.
  const std::size_t extra = line_.parts.size() > 4 ? line_.parts.size() - 4 : 0;
  while (plain_.size() < extra) {
    auto* label = new ElidedLabel({}, Qt::ElideRight, this);
    label->setObjectName(QStringLiteral("statusPart"));
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setTextColour(label, view_.appearance->resolve(QuvColors::secondary));
    plain_.push_back(label);
  }
  // Written with + 1 on the left because parts.size() - 1 would wrap around to a huge number for
  // an empty line.
  while (separators_.size() + 1 < line_.parts.size()) {
    QLabel* separator = separatorLabel(this);
    setTextColour(separator, view_.appearance->resolve(QuvColors::tertiary));
    separators_.push_back(separator);
  }
  for (std::size_t i = 0; i < line_.parts.size(); ++i) {
    const StatusLine::Part& part = line_.parts[i];
    if (i > 0) row.push_back(separators_[i - 1]);
    switch (i) {
      case 0: modelMenu_->setTitle(q(part.text)); break;
      case 1: modeMenu_->setTitle(q(part.text)); break;
      case 2:
      case 3: {
        StatusChip* chip = i == 2 ? contextChip_ : tokensChip_;
        chip->set(q(part.text), std::string(i == 2 ? "gauge.medium" : "arrow.up.arrow.down"),
                  q(part.help) + q(status_bar_texts::openContext), QuvColors::secondary);
        break;
      }
      default: {
        ElidedLabel* label = plain_[i - 4];
        // Ticks come up to ten times a second, so the label is touched only when its text differs.
        if (const QString text = q(part.text); text != label->fullText()) label->setFullText(text);
        label->setToolTip(q(part.help));
      }
    }
    row.push_back(this->part(i));
  }
  // isHidden() reports the chip's own flag, not whether it is on screen, so the answer holds even
  // while the bar or its window is not shown.
  if (!goalChip_->isHidden()) {
    row.push_back(goalSeparator_);
    row.push_back(goalChip_);
  }
  if (dispatch_ != nullptr && *dispatch_->dispatchSession) {
    // Read from the dispatch model at each redraw, unlike the session values kept in input_.
    const std::int64_t unread = *dispatch_->dispatchUnread;
    const DispatchLink link = *dispatch_->dispatchLink;
    const DispatchStatus status(**dispatch_->dispatchSession, link, unread);
    // Unread requests outrank a lost link: with 3 unread and the link offline the chip is in the
    // accent colour, not the warning one.
    const ColorPair& tint = unread > 0                      ? QuvColors::accent
                            : link == DispatchLink::offline ? QuvColors::warning
                                                            : QuvColors::secondary;
    dispatchChip_->set(q(status.text), std::string("paperplane"), q(status.help), tint);
    row.push_back(dispatchSeparator_);
    row.push_back(dispatchChip_);
  }
  row.push_back(badge_);

  // What the row leaves out is hidden; the goal chip and the badge decide for themselves.
  std::vector<QWidget*> managed{modelMenu_, modeMenu_, contextChip_, tokensChip_, goalSeparator_, dispatchSeparator_,
                                dispatchChip_};
  // Pooled widgets must be included, as a line can shrink: going from seven parts to five leaves
  // two labels and two separators without a place, and they would otherwise stay visible.
  managed.insert(managed.end(), plain_.begin(), plain_.end());
  managed.insert(managed.end(), separators_.begin(), separators_.end());
  for (QWidget* widget : managed) widget->setVisible(std::ranges::find(row, widget) != row.end());
  row_ = row;
  layout_->setWidgets(row);
}

QWidget* StatusBar::part(std::size_t index) const {
  switch (index) {
    case 0: return modelMenu_;
    case 1: return modeMenu_;
    case 2: return contextChip_;
    case 3: return tokensChip_;
    // A pooled label exists once a redraw has needed it, so an index past the longest line so far
    // gives null. A label left over from a longer line is still returned, though hidden.
    default: return index - 4 < plain_.size() ? plain_[index - 4] : nullptr;
  }
}

StatusChip* StatusBar::goalChip() const { return goalChip_; }

bool StatusBar::placed(const QWidget* widget) const { return layout_->placed(widget); }

QLabel* StatusBar::cutMark() const { return layout_->mark(); }

void StatusBar::recolour() {
  for (QLabel* separator : separators_) setTextColour(separator, view_.appearance->resolve(QuvColors::tertiary));
  for (QLabel* separator : {goalSeparator_, dispatchSeparator_})
    setTextColour(separator, view_.appearance->resolve(QuvColors::tertiary));
  for (ElidedLabel* label : plain_) setTextColour(label, view_.appearance->resolve(QuvColors::secondary));
  setTextColour(layout_->mark(), view_.appearance->resolve(QuvColors::secondary));
}

}  // namespace quv::app
