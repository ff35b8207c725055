/*
 * Creates the window's menus once, connects each item to its action, and from then on changes just
 * titles, tips and enabled states. Changes in the model, the account topic, the updater or the
 * preferences go through scheduleRefresh, which folds a burst into one refresh; opening a menu
 * refreshes at once. The items do not update their own titles: they change a value, and the change
 * notice brings the new title back.
 */
#include "app/shell/app_menus.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include "app/model/app_model.h"
#include "app/model/runtime/preferences.h"
#include "app/shell/account_changes.h"
#include "app/shell/shell_texts.h"
#include "app/updater/app_updater.h"
#include "core/settings/app_preferences.h"
#include "core/settings/quv_strings.h"
#include "engine/dispatch/bug_texts.h"

namespace quv::app {
namespace {

// The explicit length matters, since a string_view need not be null-terminated.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The menu owns the action it returns. The object name is a fixed identifier that stays the same
// when the title changes, and an item without keys, such as about, gets no shortcut.
QAction* item(QMenu* menu, std::string_view title, const char* name, QKeySequence keys = {}) {
  QAction* action = menu->addAction(q(title));
  action->setObjectName(QString::fromLatin1(name));
  if (!keys.isEmpty()) action->setShortcut(keys);
  return action;
}

// A flag that was never stored counts as false, so a pane is hidden until someone shows it.
bool flag(const Preferences& preferences, std::string_view key) {
  return preferences.store().boolean(key).value_or(false);
}

}  // namespace

// The window is the parent and deletes this object. The model, updater and preferences are held by
// reference and must live at least as long.
AppMenus::AppMenus(QMainWindow& window, AppModel& model, AppUpdater& updater, Preferences& preferences, Ops ops)
    : QObject(&window), model_(model), updater_(updater), preferences_(preferences), ops_(std::move(ops)) {
  QMenuBar* bar = window.menuBar();
  using K = QKeySequence;

  QMenu* app = bar->addMenu(q(shell_texts::appMenu));
  about = item(app, shell_texts::about, "menuAbout");
  update = item(app, QuvStrings::t(shell_texts::updateKey), "menuUpdate");
  app->addSeparator();
  settings = item(app, shell_texts::settings, "menuSettings", K(Qt::CTRL | Qt::Key_Comma));
  app->addSeparator();
  quit = item(app, shell_texts::quit, "menuQuit", K(Qt::CTRL | Qt::Key_Q));

  QMenu* file = bar->addMenu(q(shell_texts::fileMenu));
  newSession = item(file, shell_texts::newSession, "menuNewSession", K(Qt::CTRL | Qt::Key_N));

  QMenu* view = bar->addMenu(q(shell_texts::viewMenu));
  terminal = item(view, shell_texts::terminalOpen, "menuTerminal", K(Qt::CTRL | Qt::Key_QuoteLeft));
  browser = item(view, shell_texts::browserOpen, "menuBrowser", K(Qt::CTRL | Qt::SHIFT | Qt::Key_B));

  QMenu* chat = bar->addMenu(q(shell_texts::chatMenu));
  compact = item(chat, shell_texts::compact, "menuCompact", K(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
  clear = item(chat, shell_texts::clear, "menuClear", K(Qt::CTRL | Qt::ALT | Qt::Key_K));
  details = item(chat, shell_texts::expandDetails, "menuDetails", K(Qt::CTRL | Qt::Key_O));
  chat->addSeparator();
  context = item(chat, shell_texts::context, "menuContext");
  goal = item(chat, shell_texts::goal, "menuGoal", K(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
  status = item(chat, shell_texts::status, "menuStatus", K(Qt::CTRL | Qt::ALT | Qt::Key_I));

  QMenu* dispatch = bar->addMenu(QString::fromStdString(QuvStrings::t(shell_texts::dispatchMenuKey)));
  // A greyed item tells why it is off.
  dispatch->setToolTipsVisible(true);
  inbox = item(dispatch, shell_texts::inbox, "menuInbox", K(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
  dispatchSessions = item(dispatch, shell_texts::dispatchSessions, "menuDispatchSessions",
                          K(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
  workgroup = item(dispatch, shell_texts::workgroup, "menuWorkgroup");

  // The window's shortcuts reach the items also while the menu bar is hidden or native.
  for (QAction* action : {about, update, settings, quit, newSession, terminal, browser, compact, clear, details,
                          context, goal, status, inbox, dispatchSessions, workgroup}) {
    // An action's shortcut works through the widgets it is added to, so a new item has to be
    // listed here as well as in its menu.
    window.addAction(action);
  }

  // Wraps an operation so that an empty one is skipped. The handler keeps a reference to the
  // function and no copy, so pass a member of ops_, which lives as long as the connection; a
  // temporary would dangle.
  auto call = [](const std::function<void()>& op) {
    return [&op] {
      if (op) op();
    };
  };
  connect(about, &QAction::triggered, this, call(ops_.about));
  connect(update, &QAction::triggered, this, [this] { updater_.setShowSheet(true); });
  connect(settings, &QAction::triggered, this, call(ops_.openSettings));
  connect(quit, &QAction::triggered, this, call(ops_.quit));
  connect(newSession, &QAction::triggered, this, call(ops_.newSession));
  // Terminal and browser write a stored flag. The resulting preference change drives both the pane
  // and this item's next title.
  connect(terminal, &QAction::triggered, this, [this] { togglePane(app_preferences::terminalVisibleKey); });
  connect(browser, &QAction::triggered, this, [this] { togglePane(app_preferences::browserVisibleKey); });
  // The handlers below keep this reference, so the state object must stay in place while the menus
  // exist.
  SessionsAndRuns& s = model_.state();
  connect(compact, &QAction::triggered, this, [&s] { s.showCompact = true; });
  connect(clear, &QAction::triggered, this, [this] { model_.clearConversation(); });
  // Reads the published value at the time of the click, so the item flips whatever state another
  // control left behind.
  connect(details, &QAction::triggered, this, [&s] { s.detailsExpanded = !*s.detailsExpanded; });
  connect(context, &QAction::triggered, this, [&s] { s.showContext = true; });
  connect(goal, &QAction::triggered, this, [&s] { s.showGoal = true; });
  connect(status, &QAction::triggered, this, [&s] { s.showStatus = true; });
  // Looked up once for the three handlers, while refresh asks the model for the topic each time.
  DispatchTopic& topic = *model_.topics().dispatch;
  connect(inbox, &QAction::triggered, this, [&topic] { topic.showDispatchSheet(DispatchSheet::inbox); });
  connect(dispatchSessions, &QAction::triggered, this,
          [&topic] { topic.showDispatchSheet(DispatchSheet::sessions); });
  connect(workgroup, &QAction::triggered, this, [&topic] { topic.showDispatchSheet(DispatchSheet::workgroup); });

  connect(&model_.publisher(), &Publisher::changed, this, &AppMenus::scheduleRefresh);
  if (AccountModels* account = accountModels(model_)) {
    connect(&account->publisher, &Publisher::changed, this, &AppMenus::scheduleRefresh);
  }
  connect(&updater_, &AppUpdater::changed, this, &AppMenus::scheduleRefresh);
  connect(&preferences_, &Preferences::changed, this, &AppMenus::scheduleRefresh);
  // Opening a menu does not wait for the queued refresh, so the user sees current states even when
  // a change is still pending.
  for (QMenu* menu : {app, file, view, chat, dispatch}) {
    connect(menu, &QMenu::aboutToShow, this, &AppMenus::refresh);
  }
  // Has to come last, because it writes to the items created above.
  refresh();
}

// Three changes in one turn queue one refresh: the first sets the flag and posts, the other two
// return early.
void AppMenus::scheduleRefresh() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  postToMain(this, [this] {
    // Cleared before the refresh, so that a change made while it runs can queue another one and is
    // not lost.
    refreshQueued_ = false;
    refresh();
  });
}

// An unset flag reads as false, so the first toggle stores true and shows the pane.
void AppMenus::togglePane(std::string_view key) { preferences_.setBoolean(key, !flag(preferences_, key)); }

// Reads all conditions first and then applies them, so the items of one pass agree with each
// other. It changes nothing but the actions, which makes it fine to call repeatedly.
void AppMenus::refresh() {
  const bool signedIn = model_.topics().account->hasAccount();
  const bool open = model_.selectedIsOpen();
  const bool running = model_.isRunning();
  const bool compacting = *model_.state().isCompacting;
  const bool dispatchSet = model_.topics().dispatch->hasDispatchSession();
  const bool terminalShown = flag(preferences_, app_preferences::terminalVisibleKey);
  const bool browserShown = flag(preferences_, app_preferences::browserVisibleKey);

  // The title names what a click will do and not the present state: a shown terminal gives the
  // close title.
  terminal->setText(q(terminalShown ? shell_texts::terminalClose : shell_texts::terminalOpen));
  browser->setText(q(browserShown ? shell_texts::browserClose : shell_texts::browserOpen));
  details->setText(q(*model_.state().detailsExpanded ? shell_texts::collapseDetails : shell_texts::expandDetails));

  // These three stay usable without an account, so a signed-out user can still update or quit.
  update->setEnabled(true);
  about->setEnabled(true);
  quit->setEnabled(true);
  for (QAction* action : {settings, newSession, terminal, browser}) action->setEnabled(signedIn);
  compact->setEnabled(signedIn && model_.canCompact());
  // Clearing needs an open session that is neither running nor compacting. The goal item below
  // needs just the open session, so it stays enabled during a run.
  clear->setEnabled(signedIn && open && !running && !compacting);
  details->setEnabled(signedIn);
  context->setEnabled(signedIn && model_.selectedMeta().has_value());
  goal->setEnabled(signedIn && open);
  status->setEnabled(signedIn);
  // The reason is given in one case: signed in, no dispatch session, and a build that lacks
  // dispatch. In other cases the string is empty and the tip is the item's own title.
  const QString noDispatch =
      signedIn && !dispatchSet && model_.topics().dispatch->buildLacksDispatch() ? q(bug_texts::noBuildServer) : QString();
  for (QAction* action : {inbox, dispatchSessions, workgroup}) {
    action->setEnabled(signedIn && dispatchSet);
    // An empty tip falls back to the item's title.
    action->setToolTip(noDispatch.isEmpty() ? action->text() : noDispatch);
    // An empty string also removes a reason set by an earlier refresh.
    action->setStatusTip(noDispatch);
  }
}

}  // namespace quv::app
