/*
 * Checks which screen the detail column shows and what the rail, toolbar and panes do around it,
 * from the pure choice function up to a live widget tree. ContentRig puts a real model, updater
 * and view over recorded topics, so a test writes an account flag, the selection or a preference
 * and reads the widgets back. Account flags reach the view through refresh(), while selection and
 * preference changes reach it during the event loop turns pumped after the write. PendingRig swaps
 * the recorded account for the app's own account topic talking to faked servers, so its tests wait
 * for answers instead of calling refresh().
 */
#include "app/shell/content_view.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include "app/model/account_rig.h"
#include "app/style/quv_mark.h"
#include "core/settings/app_preferences.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"
#include "support/app/recording_topics.h"
#include "support/app/test_env.h"

namespace quv::test {
namespace {

using app::ContentView;
using app::DetailScreen;
using app::PaneLayout;
using Pane = PaneLayout::Pane;

// Member order matters: the test environment, the setup, the view environment and the layout are
// initialised before the constructor body builds the model, updater and content from them. They
// are also destroyed after those three.
struct ContentRig {
  ContentRig() {
    model = std::make_unique<app::AppModel>(t->env, recordingTopics(setup));
    updater = std::make_unique<app::AppUpdater>(t->env.paths.dataRoot);
    content = std::make_unique<ContentView>(*model, *updater, *view, app::ViewFactories::placeholders(), layout);
    content->resize(1400, 700);
    // QWidget::isVisible() is false while an ancestor is hidden, so the visibility checks in the
    // tests need the whole view shown.
    content->show();
    pumpTurns(2);
  }
  ~ContentRig() {
    // The view was built on the model and goes first. Resetting the model here also ends it before
    // the updater, which plain member order would destroy earlier.
    content.reset();
    model.reset();
  }
  void signIn(bool in = true) {
    *setup.signedIn = in;
    content->refresh();
  }
  // Lists a session and selects it, as the session list does.
  void select(const std::string& id) {
    // Works on a copy and assigns the whole list back. An id already listed is not added again, so
    // selecting "s1" twice leaves one entry and only sets the selection.
    auto sessions = *model->state().sessions;
    if (std::ranges::none_of(sessions, [&](const SessionMeta& m) { return m.id == id; })) {
      sessions.push_back(SessionMeta{.id = id, .cwd = (t->home.path() / id).string()});
      model->state().sessions = sessions;
    }
    model->state().selectedID = std::optional<std::string>(id);
    pumpTurns(3);
  }
  void deselect() {
    // No selection is an empty optional, not an empty id.
    model->state().selectedID = std::optional<std::string>();
    pumpTurns(3);
  }
  // Writes the same preference that the toolbar toggles write, then pumps so that the view has
  // caught up before the caller looks at it.
  void setFlag(std::string_view key, bool on) {
    t->env.preferences->setBoolean(key, on);
    pumpTurns(3);
  }
  // Tells the screens apart by the object name of the detail stack's current widget, so renaming
  // one of those widgets changes what the tests see.
  QString shownName() const { return content->detail()->currentWidget()->objectName(); }

  std::unique_ptr<TestEnv> t = makeTestEnv();
  RecordingTopicsSetup setup;
  std::unique_ptr<app::ViewEnv> view =
      app::ViewEnv::fixed(app::ColorScheme::light, std::make_unique<RecordingNotifier>());
  PaneLayout layout;
  std::unique_ptr<app::AppModel> model;
  std::unique_ptr<app::AppUpdater> updater;
  std::unique_ptr<ContentView> content;
};

// Pins the order of the conditions: pending is asked first, then the account, and the selection
// counts only when neither of them decides. With {false, false, true} a session is selected but
// nobody is signed in, and the result is signIn, not split.
TEST(ContentView, DetailScreenPicksTheFirstThatApplies) {
  struct Case {
    bool pending, account, selected;
    DetailScreen want;
  };
  for (const Case& c : {
           Case{true, true, true, DetailScreen::pending},
           Case{true, false, false, DetailScreen::pending},
           Case{false, false, true, DetailScreen::signIn},
           Case{false, true, false, DetailScreen::empty},
           Case{false, true, true, DetailScreen::split},
       }) {
    EXPECT_EQ(app::detailScreen(c.pending, c.account, c.selected), c.want)
        << c.pending << c.account << c.selected;
  }
}

TEST(ContentView, ScreensRailAndToolbarFollowTheAccountAndSelection) {
  ContentRig rig;
  // The notice is set while signed out, so the hidden update button below is explained by the
  // missing account and not by a lack of anything to announce.
  rig.updater->setNotice("quv 2.0 is ready");
  pumpTurns(3);
  // Signed out: the sign-in card, the mark alone on the rail, nothing in the toolbar even with a notice.
  EXPECT_EQ(rig.content->screen(), DetailScreen::signIn);
  EXPECT_EQ(rig.shownName(), "LoginCardView");
  EXPECT_FALSE(rig.content->rail()->sessionsItem()->isVisible());
  EXPECT_FALSE(rig.content->rail()->settingsButton()->isVisible());
  EXPECT_FALSE(rig.content->updateButton()->isVisible());
  EXPECT_FALSE(rig.content->terminalToggle()->isVisible());

  // Pending wins over a signed-in account.
  *rig.setup.pendingAccount = true;
  // The pending flag is written before this call because signIn() ends with the refresh that reads
  // both flags.
  rig.signIn();
  // No turns are pumped after signIn(), so refresh() has to switch the screen before it returns.
  EXPECT_EQ(rig.shownName(), "accountPending");
  *rig.setup.pendingAccount = false;

  // Signed in, nothing selected: the empty state, no toggles, the update button with the notice as tooltip.
  rig.content->refresh();
  EXPECT_EQ(rig.shownName(), "emptyState");
  EXPECT_TRUE(rig.content->rail()->sessionsItem()->isVisible());
  EXPECT_TRUE(rig.content->rail()->settingsButton()->isVisible());
  EXPECT_FALSE(rig.content->terminalToggle()->isVisible());
  EXPECT_TRUE(rig.content->updateButton()->isVisible());
  EXPECT_EQ(rig.content->updateButton()->toolTip(), "quv 2.0 is ready");
  rig.content->updateButton()->trigger();
  EXPECT_TRUE(rig.updater->showSheet());

  // A selection: the split with the chat placeholder, and the toggles.
  rig.select("s1");
  EXPECT_EQ(rig.content->screen(), DetailScreen::split);
  // Stops the test on null, since the next line dereferences the split.
  ASSERT_NE(rig.content->paneSplit(), nullptr);
  EXPECT_EQ(rig.content->paneSplit()->pane(0)->objectName(), "ChatView");
  EXPECT_TRUE(rig.content->terminalToggle()->isVisible());
  EXPECT_TRUE(rig.content->browserToggle()->isVisible());

  rig.deselect();
  EXPECT_EQ(rig.shownName(), "emptyState");
  // The split exists only along with the split screen; once nothing is selected paneSplit() is
  // null again, not a hidden widget.
  EXPECT_EQ(rig.content->paneSplit(), nullptr);
}

TEST(ContentView, TogglesWriteTheFlagsAndTheirTooltipsFollowMenuFlips) {
  ContentRig rig;
  rig.signIn();
  rig.select("s1");
  QAction* terminal = rig.content->terminalToggle();
  // The tooltip names what the next press will do, not the present state: "열기" (open) while the
  // pane is hidden, "닫기" (close) while it is shown.
  EXPECT_EQ(terminal->toolTip(), "터미널 열기 (Ctrl+`)");
  terminal->trigger();
  pumpTurns(3);
  EXPECT_EQ(rig.t->env.preferences->store().boolean(app_preferences::terminalVisibleKey), true);
  EXPECT_EQ(terminal->toolTip(), "터미널 닫기 (Ctrl+`)");
  // Panes are addressed by position: 0 is the chat, 1 the terminal and 2 the browser.
  EXPECT_EQ(rig.content->paneSplit()->pane(1)->objectName(), "TerminalPane");
  // The menu flips the same flag.
  rig.setFlag(app_preferences::browserVisibleKey, true);
  EXPECT_TRUE(rig.content->browserToggle()->isChecked());
  EXPECT_EQ(rig.content->browserToggle()->toolTip(), "브라우저 닫기 (Ctrl+Shift+B)");
  EXPECT_EQ(rig.content->paneSplit()->pane(2)->objectName(), "BrowserPane");
  // Hidden: an empty widget in the pane's place.
  rig.setFlag(app_preferences::terminalVisibleKey, false);
  EXPECT_FALSE(terminal->isChecked());
  EXPECT_EQ(terminal->toolTip(), "터미널 열기 (Ctrl+`)");
  EXPECT_TRUE(rig.content->paneSplit()->pane(1)->objectName().isEmpty());
}

TEST(ContentView, MaximisedPaneClearsWithItsPaneOrTheSelection) {
  ContentRig rig;
  rig.signIn();
  rig.select("s1");
  rig.setFlag(app_preferences::terminalVisibleKey, true);
  rig.setFlag(app_preferences::browserVisibleKey, true);

  // The rig owns the layout and the view was built on it, so the test sets the maximised pane
  // directly and then watches whether the view clears it.
  rig.layout.setMaximized(Pane::terminal);
  rig.setFlag(app_preferences::browserVisibleKey, false);  // the other pane
  EXPECT_EQ(rig.layout.maximized(), Pane::terminal);
  rig.setFlag(app_preferences::terminalVisibleKey, false);  // its own pane
  EXPECT_EQ(rig.layout.maximized(), std::nullopt);

  rig.setFlag(app_preferences::browserVisibleKey, true);
  rig.layout.setMaximized(Pane::browser);
  rig.setFlag(app_preferences::terminalVisibleKey, true);  // showing a pane leaves it
  EXPECT_EQ(rig.layout.maximized(), Pane::browser);
  // The browser pane is still switched on here, so it is the change of session alone that ends the
  // maximised state.
  rig.select("s2");
  EXPECT_EQ(rig.layout.maximized(), std::nullopt);

  rig.layout.setMaximized(Pane::terminal);
  rig.deselect();
  EXPECT_EQ(rig.layout.maximized(), std::nullopt);
}

TEST(ContentView, ReturnRechecksWhilePendingAndStartsANewSessionWhenEmpty) {
  ContentRig rig;
  *rig.setup.pendingAccount = true;
  rig.signIn();
  app::AccountPendingView* pending = rig.content->pendingView();
  int rechecks = 0, signOuts = 0;
  QObject::connect(pending, &app::AccountPendingView::recheck, [&] { ++rechecks; });
  QObject::connect(pending, &app::AccountPendingView::signOut, [&] { ++signOuts; });
  pending->setFocus();
  // keyClick() delivers the key before it returns and the lambda is called directly by the signal,
  // so the count can be read without pumping.
  QTest::keyClick(pending, Qt::Key_Return);
  EXPECT_EQ(rechecks, 1);
  // While a recheck runs the button is off and Return does nothing; signing out still works.
  pending->setChecking(true);
  EXPECT_FALSE(pending->recheckButton()->isEnabled());
  // isHidden() asks only about the widget's own hidden state, so the answer does not depend on
  // whether its parents are on screen.
  EXPECT_FALSE(pending->progress()->isHidden());
  // Return goes to the sign-out button this time, as the recheck button is disabled. It must
  // neither start a recheck nor press the button it lands on: signOuts is 1 after the mouse click
  // below, so that click is the only one counted.
  QTest::keyClick(pending->signOutButton(), Qt::Key_Return);
  EXPECT_EQ(rechecks, 1);
  QTest::mouseClick(pending->signOutButton(), Qt::LeftButton);
  EXPECT_EQ(signOuts, 1);
  pending->setChecking(false);
  EXPECT_TRUE(pending->progress()->isHidden());

  *rig.setup.pendingAccount = false;
  rig.content->refresh();
  int asked = 0;
  QObject::connect(rig.content.get(), &ContentView::newSession, [&] { ++asked; });
  rig.content->emptyState()->setFocus();
  // Key_Enter is the keypad's key and distinct from Key_Return, which the pending screen was given
  // above.
  QTest::keyClick(rig.content->emptyState(), Qt::Key_Enter);
  EXPECT_EQ(asked, 1);
}

// The pending screen over the app's own account topic, its sign-in server and account service faked on
// loopback: the account restored at launch still waits for approval.
struct PendingRig : app::AccountRig {
  PendingRig() {
    // The sign-in and the server are stored before make(), because the launch restores whatever is
    // stored by then. The token carries no roles, which leaves the account waiting for approval.
    storeSignIn("personal", app::accessToken({}));
    saveServer("personal");
    make();
    // Waits for the pending account before the view is built, so its first screen is already the
    // pending one. A failed EXPECT does not stop a constructor; the first test therefore asserts
    // the screen again before going on.
    EXPECT_TRUE(pumpUntil([&] { return *a().pendingAccount != nullptr; }));
    content = std::make_unique<ContentView>(*model, updater, *view, app::ViewFactories::placeholders(), layout);
    content->resize(1000, 700);
    content->show();
    pumpTurns(3);
  }
  // The view goes while the model it was built on, a member of the base rig, is still alive.
  ~PendingRig() { content.reset(); }
  app::AccountPendingView* pending() const { return content->pendingView(); }
  // The next renewal brings a token with the role that approves the account.
  void approve() {
    // Changes only the faked reply. The screen stays pending until a recheck asks for a new token,
    // so this has to be called before pressReturn().
    oidc.answer(test::oidc_wire::tokenRoute,
                test::oidc_wire::token(app::accessToken({"user"}), "rt-2", std::nullopt));
  }
  void pressReturn() {
    pending()->setFocus();
    QTest::keyClick(pending(), Qt::Key_Return);
  }

  std::unique_ptr<app::ViewEnv> view =
      app::ViewEnv::fixed(app::ColorScheme::light, std::make_unique<RecordingNotifier>());
  app::AppUpdater updater{t->env.paths.dataRoot};
  PaneLayout layout;
  std::unique_ptr<ContentView> content;
};

TEST(ContentViewPending, ReturnRechecksAndAnApprovedAccountLeavesForTheEmptyState) {
  PendingRig rig;
  ASSERT_EQ(rig.content->screen(), DetailScreen::pending);
  EXPECT_TRUE(rig.pending()->recheckButton()->isEnabled());
  EXPECT_TRUE(rig.pending()->progress()->isHidden());
  rig.approve();
  rig.pressReturn();
  // The renewal travels over loopback and takes an unknown number of turns, so the test waits for
  // the screen itself. The screen then has to be empty and not split, as nothing is selected.
  ASSERT_TRUE(pumpUntil([&] { return rig.content->screen() == DetailScreen::empty; }));
  EXPECT_EQ(rig.content->detail()->currentWidget(), rig.content->emptyState());
  EXPECT_TRUE(*rig.a().account);
}

TEST(ContentViewPending, TheButtonIsOffWhileCheckingAndSigningOutMeanwhileWins) {
  PendingRig rig;
  rig.approve();
  // The hold is placed before Return is pressed, so that it catches the request which that recheck
  // sends.
  const std::string held = rig.service.holdNext();
  rig.pressReturn();
  // Once the request has reached the service and its answer is held back, the check is certainly
  // under way, and the button and progress can be examined without a race.
  ASSERT_TRUE(rig.service.waitForRequests(1));
  pumpTurns(3);
  EXPECT_FALSE(rig.pending()->recheckButton()->isEnabled());
  EXPECT_FALSE(rig.pending()->progress()->isHidden());
  rig.pressReturn();  // the check under way is the only one
  pumpTurns(3);
  EXPECT_EQ(rig.service.requestCount(), 1u);
  QTest::mouseClick(rig.pending()->signOutButton(), Qt::LeftButton);
  pumpTurns(3);
  EXPECT_EQ(rig.content->screen(), DetailScreen::signIn);
  EXPECT_FALSE(rig.savedServer());
  // The held answer would have approved the account: it comes too late to change anything.
  rig.service.release(held);
  // The sign-out's log line marks that it has run its course; checking the screen before that
  // could miss a late change.
  ASSERT_TRUE(pumpUntil([&] {
    const auto lines = rig.t->log->lines();
    return std::ranges::any_of(lines, [](const std::string& l) { return l.starts_with("quv sign-out: "); });
  }));
  // That nothing happens cannot be waited for as a condition, so a fixed number of turns gives the
  // late answer its chance to show up.
  pumpTurns(10);
  EXPECT_EQ(rig.content->screen(), DetailScreen::signIn);
  EXPECT_FALSE(*rig.a().account);
}

TEST(ContentView, EmptyStateFillsTheDetailColumnAtTheWindowsMinimum) {
  ContentRig rig;
  rig.signIn();
  rig.content->resize(820, 520);
  pumpTurns(3);
  app::EmptyState* empty = rig.content->emptyState();
  EXPECT_EQ(empty->size(), rig.content->detail()->size());
  // Column 0 is the session list; even in the narrow window the splitter has to keep it between
  // its two limits.
  EXPECT_GE(rig.content->columns()->sizes()[0], ContentView::listMinimum);
  EXPECT_LE(rig.content->columns()->sizes()[0], ContentView::listMaximum);
  EXPECT_EQ(rig.content->rail()->width(), 80);
  // The wrapped subtitle sits below the mark, clear of it.
  auto* title = empty->findChild<app::QuvTitle*>();
  ASSERT_NE(title, nullptr);
  const QRect mark = title->mark()->geometry();
  const QRect subtitle = title->subtitle()->geometry();
  EXPECT_GE(subtitle.top(), mark.bottom());
  // heightForWidth() is the height the wrapped text needs at the label's present width; a shorter
  // label would cut off its last line.
  EXPECT_GE(subtitle.height(), title->subtitle()->heightForWidth(subtitle.width()));
}

TEST(ContentView, PlaceholdersNameTheirViewsAndSheetsCloseByTheirButton) {
  const app::ViewFactories factories = app::ViewFactories::placeholders();
  // The caller owns the returned widget, which has no parent here, so the unique_ptr frees it.
  std::unique_ptr<QWidget> list(app::placeholderView("SessionList"));
  EXPECT_EQ(list->findChild<QLabel*>("placeholderLabel")->text(), "SessionList");
  QWidget window;
  for (app::Sheet sheet : {app::Sheet::signIn, app::Sheet::goal, app::Sheet::bugs}) {
    QDialog* dialog = app::placeholderSheet(sheet, &window);
    EXPECT_EQ(dialog->objectName().toStdString(), app::sheetName(sheet));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Neither Rejected (0) nor Accepted (1) equals -1, so a dialog that never finishes fails the
    // check below.
    int ended = -1;
    QObject::connect(dialog, &QDialog::finished, [&](int result) { ended = result; });
    // open() returns at once, unlike exec(), which would block before the Escape could be sent.
    dialog->open();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(ended, QDialog::Rejected);
    // Deleting a child takes it off its parent's list, so the window does not delete it a second
    // time.
    delete dialog;
  }
}

}  // namespace
}  // namespace quv::test
