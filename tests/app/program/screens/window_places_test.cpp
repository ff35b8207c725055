// The program's windows on two screens side by side (1600 x 1000 at the left, 1280 x 900 at the right): the
// settings window opens over the main window inside that window's screen, and the places the user left both
// windows in come back at the next launch, only where a screen still is.
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "../program_window.h"
#include "app/controls/window_placement.h"
#include "app/settings/settings_view.h"
#include "app/shell/app_menus.h"
#include "core/settings/app_preferences.h"
#include "core/workspace/workspace.h"

namespace quv::test {
namespace {

namespace placement = app::window_placement;

const QRect wide(0, 0, 1600, 1000);
const QRect small(1600, 0, 1280, 900);

// The window of a restored sign-in, whose menu may open the settings window.
struct PlacesWindow : ProgramWindow {
  PlacesWindow() : ProgramWindow(true, true) {}
  void launch() {
    start();
    EXPECT_TRUE(pumpUntil([&] { return signedIn() && app->menus().settings->isEnabled(); }));
  }
};

QWidget* openSettings(ProgramWindow& w) {
  w.app->menus().settings->trigger();
  pumpTurns(2);
  return app::SettingsWindow::current();
}

TEST(WindowPlaces, TheDesktopHasTheTwoScreens) {
  std::vector<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
  EXPECT_EQ(areas.size(), 2u);
  EXPECT_EQ(std::ranges::count(areas, wide), 1);
  EXPECT_EQ(std::ranges::count(areas, small), 1);
}

TEST(WindowPlaces, AFrameIsFittedIntoTheAreaAndOneTooLargeStandsAtItsTopLeft) {
  const struct {
    QRect frame;
    QRect area;
    QPoint at;
  } cases[] = {
      {{100, 100, 640, 820}, wide, {100, 100}},            // inside: left alone
      {{1200, 400, 640, 820}, wide, {960, 180}},           // the right half: moved in
      {{-50, -20, 640, 820}, wide, {0, 0}},                 // above and left of the area
      {{1700, 300, 640, 820}, small, {1700, 80}},           // on the smaller screen
      {{1700, 300, 640, 1000}, small, {1700, 0}},           // taller than the screen: at its top
      {{2000, 300, 1400, 600}, small, {1600, 300}},         // wider than the screen: at its left
  };
  for (const auto& c : cases) {
    EXPECT_EQ(placement::fitted(c.frame, c.area), QRect(c.at, c.frame.size()));
  }
  EXPECT_EQ(placement::centred({640, 820}, {400, 100, 800, 800}, wide), QRect(480, 90, 640, 820));
}

// Where the main window stands, the settings window opens centred on it, inside the main window's screen.
TEST(WindowPlaces, TheSettingsWindowOpensOverTheMainWindowInsideItsScreen) {
  const struct {
    const char* name;
    QRect main;
    QRect screen;
  } cases[] = {
      {"the right half of the wide screen", {800, 100, 800, 800}, wide},
      {"the middle of the wide screen", {200, 100, 1200, 800}, wide},
      {"the small screen", {1700, 50, 1100, 820}, small},
      {"the small screen's right edge", {2300, 300, 560, 560}, small},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlacesWindow w;
    w.launch();
    w.app->window().setGeometry(c.main);
    pumpTurns(2);
    QWidget* settings = openSettings(w);
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isVisible());
    const QRect frame = settings->frameGeometry();
    EXPECT_TRUE(c.screen.contains(frame)) << frame.x() << "," << frame.y();
    EXPECT_EQ(frame, placement::centred(frame.size(), w.app->window().frameGeometry(), c.screen));
    EXPECT_EQ(placement::screenHolding(frame), placement::screenOf(w.app->window()));
  }
}

TEST(WindowPlaces, BothWindowsComeBackWhereTheUserLeftThem) {
  PlacesWindow w;
  w.launch();
  const QRect main(1650, 40, 1100, 760);
  w.app->window().setGeometry(main);
  QWidget* settings = openSettings(w);
  ASSERT_NE(settings, nullptr);
  settings->move(120, 90);
  settings->close();
  pumpTurns(2);
  w.app.reset();  // the app goes as at quit

  w.launch();
  EXPECT_EQ(w.app->window().geometry(), main);
  settings = openSettings(w);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->pos(), QPoint(120, 90));
  EXPECT_EQ(settings->size(), QSize(app::SettingsView::width, app::SettingsView::height)) << "its size is fixed";
}

TEST(WindowPlaces, AKeptPlaceIsRestoredOnlyWhereAScreenStillIs) {
  const struct {
    const char* name;
    QRect keptMain;
    QRect keptSettings;
    std::optional<QRect> frame;  // the main window's frame; none: the window stays as the launch made it
  } cases[] = {
      {"a screen that has gone", {3300, 100, 1000, 700}, {-2000, 50, 640, 820}, std::nullopt},
      {"larger than its screen", {1650, 10, 2000, 1400}, {3300, 50, 640, 820}, small},
      {"partly off its screen", {1000, 500, 1000, 700}, {3300, 50, 640, 820}, QRect()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlacesWindow w;
    placement::keep(*w.t->env.preferences, app_preferences::mainWindowFrameKey, c.keptMain);
    placement::keep(*w.t->env.preferences, app_preferences::settingsWindowFrameKey, c.keptSettings);
    w.launch();
    const QRect shown = w.app->window().geometry();
    const QRect frame = w.app->window().frameGeometry();
    if (c.frame && c.frame->isValid()) {
      EXPECT_EQ(frame, *c.frame);
    } else if (c.frame) {
      // Moved in whole, at its kept size.
      EXPECT_EQ(shown.size(), c.keptMain.size());
      EXPECT_EQ(frame, placement::fitted(c.keptMain.marginsAdded(placement::frameMargins(w.app->window())), wide));
    } else {
      EXPECT_EQ(shown.size(), QSize(1200, 800));
      EXPECT_NE(placement::screenHolding(shown), nullptr);
    }
    QWidget* settings = openSettings(w);
    ASSERT_NE(settings, nullptr);
    // No screen holds the kept place: the window opens over the main window.
    EXPECT_EQ(settings->frameGeometry(),
              placement::centred(settings->frameGeometry().size(), w.app->window().frameGeometry(),
                                 placement::screenOf(w.app->window())->availableGeometry()));
  }
}

// A sheet over the main window (the goal sheet "/goal" opens) stands inside the main window's screen, also
// when the window stands at that screen's edge.
TEST(WindowPlaces, ASheetOpensInsideItsWindowsScreen) {
  PlacesWindow w;
  w.launch();
  const Workspace workspace{SessionStore(w.t->env.paths.dataRoot)};
  const auto folder = w.t->home.path() / "project";
  std::filesystem::create_directories(folder);
  const std::string id = workspace.newSession(folder, "m1", PermissionMode::defaultMode)->id;
  w.m().reloadSessions();
  w.m().openSession(id);
  ASSERT_TRUE(pumpUntil([&] { return !w.m().isOpening() && w.m().selectedMeta().has_value(); }));
  w.app->window().setGeometry(QRect(1900, 400, 960, 480));
  pumpTurns(3);
  auto* input = w.app->window().findChild<QPlainTextEdit*>(QStringLiteral("messageInput"));
  ASSERT_NE(input, nullptr);
  input->setPlainText(QStringLiteral("/goal"));
  pumpTurns(2);
  auto* send = w.app->window().findChild<QPushButton*>(QStringLiteral("composerSend"));
  ASSERT_NE(send, nullptr);
  send->click();
  ASSERT_TRUE(pumpUntil([&] { return w.app->presentations().current() != nullptr; }));
  QDialog* sheet = w.app->presentations().current();
  ASSERT_TRUE(pumpUntil([&] { return sheet->isVisible(); }));
  pumpTurns(2);
  const QRect frame = sheet->frameGeometry();
  EXPECT_TRUE(small.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  sheet->reject();
}

}  // namespace
}  // namespace quv::test
