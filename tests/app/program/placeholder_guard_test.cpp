// The guard against views left unbuilt: the program's own window set-up (real topics, temporary home, a
// restored account, a shown session with both side panes) is asked for every view it makes, every sheet it
// presents and every settings page it opens, and no labelled placeholder may show anywhere but in the slots
// listed below as still to be built. Each issue that builds one of them takes it off the list; a listed slot
// that is built already fails too, so the list only shrinks.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/model/dispatch/dispatch_model.h"
#include "core/settings/app_preferences.h"
#include "core/settings/settings_tab.h"
#include "program_window.h"

namespace quv::test {
namespace {

using app::Sheet;

// The slots still to be built: "view:<factory's placeholder>", "sheet:<sheet name>", "settings:<page>".
const std::set<std::string> stillToBuild{};

constexpr Sheet allSheets[] = {Sheet::update, Sheet::signIn,  Sheet::context, Sheet::compact,
                               Sheet::goal,   Sheet::persona, Sheet::status,  Sheet::modeRecommendation,
                               Sheet::inbox,  Sheet::dispatchSessions, Sheet::workgroup, Sheet::bugs,
                               Sheet::workflowNew};

// Sets the member whose presentation is the sheet, as the app's own paths do.
void want(ProgramWindow& w, Sheet sheet) {
  app::SessionsAndRuns& s = w.m().state();
  auto* dispatch = dynamic_cast<app::DispatchModel*>(w.m().topics().dispatch.get());
  switch (sheet) {
    case Sheet::update: w.app->updater().setShowSheet(true); return;
    case Sheet::signIn: w.accountTopic().signIn = app::SignInState::starting("개인"); return;
    case Sheet::context: s.showContext = true; return;
    case Sheet::compact: s.showCompact = true; return;
    case Sheet::goal: s.showGoal = true; return;
    case Sheet::persona: s.showPersona = true; return;
    case Sheet::status: s.showStatus = true; return;
    case Sheet::modeRecommendation:
      s.modeRecommendation = app::ModeRecommendationRequest{"r-1", s.selectedID->value_or(""), PermissionMode::defaultMode, {}};
      return;
    case Sheet::inbox: dispatch->dispatchSheet = app::DispatchSheet::inbox; return;
    case Sheet::dispatchSessions: dispatch->dispatchSheet = app::DispatchSheet::sessions; return;
    case Sheet::workgroup: dispatch->dispatchSheet = app::DispatchSheet::workgroup; return;
    case Sheet::bugs: dispatch->dispatchSheet = app::DispatchSheet::bugs; return;
    case Sheet::workflowNew: s.showWorkflowNew = true; return;
  }
}

// Every placeholder the window set-up shows: in the main window (its views, shown or waiting in their stack),
// in each sheet as the window presents it, and in each settings page while it is the open one.
std::set<std::string> sweep(ProgramWindow& w) {
  std::set<std::string> found;
  for (const std::string& name : placeholdersUnder(&w.app->window(), false)) found.insert("view:" + name);
  for (Sheet sheet : allSheets) {
    SCOPED_TRACE(std::string(app::sheetName(sheet)));
    want(w, sheet);
    EXPECT_TRUE(pumpUntil([&] { return w.app->presentations().current() != nullptr; }));
    QDialog* shown = w.app->presentations().current();
    if (shown == nullptr) continue;
    pumpTurns(2);
    if (!placeholdersUnder(shown, false).empty()) found.insert("sheet:" + std::string(app::sheetName(sheet)));
    shown->reject();
    EXPECT_TRUE(pumpUntil([&] { return w.app->presentations().current() == nullptr; }));
    pumpTurns(2);
  }
  for (SettingsTab tab : settings_tab::allCases) {
    app::SettingsWindow::open(*w.t->env.preferences, tab);
    pumpTurns(3);
    for (const std::string& name : placeholdersUnder(app::SettingsWindow::current(), true)) {
      (void)name;
      found.insert("settings:" + std::string(settings_tab::rawValue(tab)));
    }
  }
  if (QWidget* settings = app::SettingsWindow::current()) settings->close();
  return found;
}

// Signed in, with a session shown and both side panes asked for.
void showEverything(ProgramWindow& w) {
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }));
  w.t->env.preferences->setBoolean(app_preferences::terminalVisibleKey, true);
  w.t->env.preferences->setBoolean(app_preferences::browserVisibleKey, true);
  w.openNewSession();
  ASSERT_TRUE(w.m().selectedMeta().has_value());
}

TEST(PlaceholderGuard, TheProgramShowsNoPlaceholderOutsideTheSlotsStillToBuild) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_NO_FATAL_FAILURE(showEverything(w));
  const std::set<std::string> found = sweep(w);
  for (const std::string& slot : found) {
    EXPECT_TRUE(stillToBuild.contains(slot)) << slot << " is a placeholder the program shows";
  }
  for (const std::string& slot : stillToBuild) {
    EXPECT_TRUE(found.contains(slot)) << slot << " is built now: take it off the list";
  }
}

// The same sweep over a window whose every factory is a placeholder finds each one: the guard sees them all.
TEST(PlaceholderGuard, TheSweepFindsEveryPlaceholderSlot) {
  ProgramWindow w(true, true);
  w.placeholderFactories = true;
  w.start();
  ASSERT_NO_FATAL_FAILURE(showEverything(w));
  const std::set<std::string> found = sweep(w);
  std::set<std::string> expected{"view:SessionList", "view:ChatView", "view:TerminalPane", "view:BrowserPane",
                                 "view:LoginCardView"};
  for (Sheet sheet : allSheets) expected.insert("sheet:" + std::string(app::sheetName(sheet)));
  // The settings window's pages are its own, not factories': those still to come show here too.
  for (const std::string& slot : stillToBuild) {
    if (slot.starts_with("settings:")) expected.insert(slot);
  }
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace quv::test
