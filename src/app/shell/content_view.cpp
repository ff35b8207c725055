/*
 * Lays out the main window's content: a rail, the session list and a stack that shows one of four
 * screens, plus the toolbar. Nothing here edits the screen directly. Model, account, updater and
 * preference changes are marked on the coalescer, which calls changed and then refresh, and
 * refresh derives the screen, the panes and the toolbar from current values. The toolbar toggles
 * follow the same loop: they store a flag, and the change comes back as a refresh. Session panes
 * are rebuilt when the selected ID changes and are otherwise kept.
 */
#include "app/shell/content_view.h"

#include <QtCore/QMetaMethod>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "app/model/sessions/state/sessions_runs.h"
#include "app/shell/account_changes.h"
#include "app/shell/shell_texts.h"
#include "app/style/quv_colors.h"
#include "core/settings/app_preferences.h"
#include "core/settings/quv_strings.h"

namespace quv::app {
namespace {

// Uses the view's own length, as it need not be null-terminated.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The object name is the fixed identifier; the label is wording and may change.
QAction* toggle(QObject* parent, std::string_view label, const char* name) {
  auto* action = new QAction(text(label), parent);
  action->setObjectName(QString::fromLatin1(name));
  action->setCheckable(true);
  return action;
}

}  // namespace

// The order of the tests is the priority. A pending account wins even when an account and a
// session are present, and a selection counts only once there is an account: (false, false, true)
// gives signIn.
DetailScreen detailScreen(bool pendingAccount, bool account, bool selected) {
  if (pendingAccount) return DetailScreen::pending;
  if (!account) return DetailScreen::signIn;
  if (!selected) return DetailScreen::empty;
  return DetailScreen::split;
}

// The model, updater, view and layout are kept by reference and must outlive this widget, while
// the factories are moved in.
ContentView::ContentView(AppModel& model, AppUpdater& updater, const ViewEnv& view, ViewFactories factories,
                         PaneLayout& layout, QWidget* parent)
    : QWidget(parent), model_(model), updater_(updater), view_(view), factories_(std::move(factories)),
      layout_(layout) {
  setObjectName(QStringLiteral("contentView"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  rail_ = new QuvRail(view, this);
  row->addWidget(rail_);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedWidth(1);
  row->addWidget(divider);

  columns_ = new QSplitter(Qt::Horizontal, this);
  columns_->setObjectName(QStringLiteral("columns"));
  // Dragging the handle stops at a column's minimum width instead of folding the column away.
  columns_->setChildrenCollapsible(false);
  QWidget* list = factories_.sessionList(model_);
  list->setMinimumWidth(listMinimum);
  list->setMaximumWidth(listMaximum);
  columns_->addWidget(list);
  // The list's own "new session" control (its type is the factory's) starts the same flow as the menu.
  if (const int signal = list->metaObject()->indexOfSignal(newSessionSignal); signal >= 0) {
    // The signal is found by name at run time, since the list is known here as a plain QWidget. A
    // list without that signal gives index -1 and is left unconnected; renaming the signal would
    // therefore drop the link without a compile error.
    connect(list, list->metaObject()->method(signal), this, QMetaMethod::fromSignal(&ContentView::newSession));
  }
  detail_ = new QStackedWidget(columns_);
  detail_->setObjectName(QStringLiteral("detail"));
  columns_->addWidget(detail_);
  // When the window is resized, the extra width goes to the detail side and the list keeps its
  // own.
  columns_->setStretchFactor(0, 0);
  columns_->setStretchFactor(1, 1);
  columns_->setSizes({listInitial, 100000});
  row->addWidget(columns_, 1);

  // The pending and empty screens are made when first shown: the window usually opens on another one.
  signIn_ = factories_.loginCard(model_);
  session_ = new QWidget(detail_);
  session_->setObjectName(QStringLiteral("sessionDetail"));
  auto* sessionLayout = new QVBoxLayout(session_);
  sessionLayout->setContentsMargins(0, 0, 0, 0);
  detail_->addWidget(signIn_);
  detail_->addWidget(session_);

  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName(QStringLiteral("mainToolbar"));
  toolbar_->setMovable(false);
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  terminalToggle_ = toggle(this, shell_texts::terminalToggle, "terminalToggle");
  browserToggle_ = toggle(this, shell_texts::browserToggle, "browserToggle");
  updateButton_ = new QAction(QString::fromStdString(QuvStrings::t(shell_texts::updateBadgeKey)), this);
  updateButton_->setObjectName(QStringLiteral("updateButton"));
  // The symbols in the text's own ink, drawn again when the appearance turns.
  const auto paintIcons = [this] {
    const QColor ink = view_.appearance->resolve(QuvColors::ink);
    terminalToggle_->setIcon(view_.icons->icon("terminal", ink));
    browserToggle_->setIcon(view_.icons->icon("globe", ink));
    updateButton_->setIcon(view_.icons->icon("arrow.down.circle", ink));
  };
  // schemeChanged reports later turns, so the first icons have to be painted by hand.
  paintIcons();
  connect(view.appearance.get(), &Appearance::schemeChanged, this, paintIcons);
  toolbar_->addAction(terminalToggle_);
  toolbar_->addAction(browserToggle_);
  toolbar_->addAction(updateButton_);
  Preferences& preferences = *model_.env().preferences;
  // The handler stores the flag and leaves the pane alone; the preference notice below leads to
  // the refresh that shows or hides it.
  connect(terminalToggle_, &QAction::toggled, this, [&preferences](bool on) {
    preferences.setBoolean(app_preferences::terminalVisibleKey, on);
  });
  connect(browserToggle_, &QAction::toggled, this, [&preferences](bool on) {
    preferences.setBoolean(app_preferences::browserVisibleKey, on);
  });
  connect(updateButton_, &QAction::triggered, this, [this] { updater_.setShowSheet(true); });

  connect(rail_, &QuvRail::openSettings, this, &ContentView::openSettings);

  coalescer_.watch(model_.publisher());
  // The account publishes on its own publisher, so without this a sign-in would not reach refresh
  // by this route.
  if (AccountModels* account = accountModels(model_)) coalescer_.watch(account->publisher);
  connect(&updater_, &AppUpdater::changed, this, [this](AppUpdater::Field field) {
    // Other updater fields do not affect this view, so they cause no refresh.
    if (field == AppUpdater::Field::notice) coalescer_.mark(Field{typeid(AppUpdater), static_cast<int>(field)});
  });
  connect(&preferences, &Preferences::changed, this, [this](const QString& key) {
    const std::string name = key.toStdString();
    const bool terminal = name == app_preferences::terminalVisibleKey;
    // Preferences unrelated to the two panes end here.
    if (!terminal && name != app_preferences::browserVisibleKey) return;
    // Hiding the maximised pane ends the maximised state; hiding the other one leaves it.
    const auto pane = terminal ? PaneLayout::Pane::terminal : PaneLayout::Pane::browser;
    if (!flag(name) && layout_.maximized() == pane) layout_.setMaximized(std::nullopt);
    // Just a mark that something changed: it is not the selectedID field, so changed refreshes and
    // leaves the maximised state alone.
    coalescer_.mark(Field{typeid(Preferences), 0});
  });
  connect(&coalescer_, &RefreshCoalescer::refresh, this, &ContentView::changed);
  // Needs the stack, toolbar and toggles built above, so it closes the constructor.
  refresh();
}

// Builds the screen on the first call and returns the same one afterwards, so its signals are
// connected once.
AccountPendingView* ContentView::pendingView() {
  if (pending_ == nullptr) {
    pending_ = new AccountPendingView(model_, view_, detail_);
    detail_->addWidget(pending_);
    if (AccountModels* account = accountModels(model_)) {
      // The pending screen asks the account topic again, or gives the pending account up.
      connect(pending_, &AccountPendingView::recheck, this, [account] { account->recheckPending(); });
      connect(pending_, &AccountPendingView::signOut, this, [account] { account->signOutPending(); });
      // On first showing, refresh has already passed its own setChecking step with no view to
      // update, so the current value is set here.
      pending_->setChecking(*account->pendingChecking);
    }
  }
  return pending_;
}

EmptyState* ContentView::emptyState() {
  if (empty_ == nullptr) {
    empty_ = new EmptyState(view_, detail_);
    detail_->addWidget(empty_);
    connect(empty_, &EmptyState::newSession, this, &ContentView::newSession);
  }
  return empty_;
}

// A flag that was never stored reads as false, which means a hidden pane.
bool ContentView::flag(std::string_view key) const {
  return model_.env().preferences->store().boolean(key).value_or(false);
}

void ContentView::changed(const std::vector<Field>& fields) {
  for (const Field& field : fields) {
    // Another session starts without a maximised pane. This runs before refresh, so the panes of
    // the new session are laid out in the reset state.
    if (field.is(SessionsField::selectedID)) layout_.setMaximized(std::nullopt);
  }
  refresh();
}

// Works from current values and not from what changed, so repeated calls are harmless and several
// changes need one pass.
void ContentView::refresh() {
  if (model_.env().timing) model_.env().timing->frame();
  const AccountTopic& account = *model_.topics().account;
  const bool signedIn = account.hasAccount();
  const std::optional<SessionMeta> selected = model_.selectedMeta();
  screen_ = detailScreen(account.hasPendingAccount(), signedIn, selected.has_value());
  rail_->setSignedIn(signedIn);
  // Updates the pending screen if it exists but does not create it; that is left to the switch
  // below.
  if (const AccountModels* topic = accountModels(model_); topic && pending_) {
    pending_->setChecking(*topic->pendingChecking);
  }
  switch (screen_) {
    case DetailScreen::pending: detail_->setCurrentWidget(pendingView()); break;
    case DetailScreen::signIn: detail_->setCurrentWidget(signIn_); break;
    case DetailScreen::empty: detail_->setCurrentWidget(emptyState()); break;
    case DetailScreen::split: detail_->setCurrentWidget(session_); break;
  }
  // For the other three screens nothing is passed on, which tears the session's panes down.
  showSession(screen_ == DetailScreen::split ? selected : std::nullopt);
  updateToolbar(signedIn, selected.has_value());
}

// Moving from session A to B deletes A's split and builds a new one with B's chat. A refresh that
// finds the same ID keeps the split and its chat, and goes straight to the side panes.
void ContentView::showSession(const std::optional<SessionMeta>& selected) {
  if (!selected) {
    if (split_ != nullptr) {
      delete split_;
      // Must be nulled, since the next session tests this pointer to decide whether to build.
      split_ = nullptr;
    }
    shownID_.reset();
    return;
  }
  if (split_ == nullptr || shownID_ != selected->id) {
    delete split_;
    split_ = new PaneSplit(*model_.env().preferences, layout_, session_);
    session_->layout()->addWidget(split_);
    split_->setPane(0, factories_.chat(model_));
    shownID_ = selected->id;
    // The new split has no side panes yet, so the remembered flags start as hidden to match it.
    terminalShown_ = browserShown_ = false;
  }
  fillSidePanes();
}

// A hidden pane is an empty widget: only its view goes, the stores keep its shells and page.
void ContentView::fillSidePanes() {
  const auto selected = model_.selectedMeta();
  if (!selected || split_ == nullptr) return;
  const bool terminal = flag(app_preferences::terminalVisibleKey);
  const bool browser = flag(app_preferences::browserVisibleKey);
  // Rebuilt when the flag flipped or the slot is still empty. In a new split with a hidden
  // terminal both flags are false, yet the null pane puts in the placeholder; the next refresh
  // then finds nothing to do.
  if (terminal != terminalShown_ || split_->pane(1) == nullptr) {
    split_->setPane(1, terminal ? factories_.terminal(model_, *selected) : new QWidget);
    terminalShown_ = terminal;
  }
  if (browser != browserShown_ || split_->pane(2) == nullptr) {
    split_->setPane(2, browser ? factories_.browser(model_, *selected) : new QWidget);
    browserShown_ = browser;
  }
  // Runs after both slots are filled, so the split never applies its layout with a side pane
  // absent.
  split_->apply();
}

void ContentView::updateToolbar(bool account, bool selected) {
  // The toggles show with an account and a selected session, while the update button further down
  // needs the account and a notice.
  const bool panes = account && selected;
  const bool terminal = flag(app_preferences::terminalVisibleKey);
  const bool browser = flag(app_preferences::browserVisibleKey);
  terminalToggle_->setVisible(panes);
  browserToggle_->setVisible(panes);
  {
    // setChecked emits toggled, whose handler writes the preference. Blocking the signals keeps a
    // refresh from storing the flag it has just read; the blockers end with this scope, so later
    // clicks get through.
    const QSignalBlocker a(terminalToggle_);
    const QSignalBlocker b(browserToggle_);
    terminalToggle_->setChecked(terminal);
    browserToggle_->setChecked(browser);
  }
  // The tip names what a click will do: a shown terminal offers to close it.
  terminalToggle_->setToolTip(text(terminal ? shell_texts::terminalToggleClose : shell_texts::terminalToggleOpen));
  browserToggle_->setToolTip(text(browser ? shell_texts::browserToggleClose : shell_texts::browserToggleOpen));
  const auto& notice = updater_.notice();
  updateButton_->setVisible(account && notice.has_value());
  // With no notice the tip is emptied, so an old one does not linger on the hidden button.
  updateButton_->setToolTip(notice ? QString::fromStdString(*notice) : QString());
}

}  // namespace quv::app
