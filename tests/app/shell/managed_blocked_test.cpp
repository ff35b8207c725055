/*
 * Checks the screen that covers the window while the managed settings file cannot be used, both
 * when the problem is there at launch and when it turns up later. Each test writes or removes the
 * real file and then has it read again, through the screen's button, the Return key or the model's
 * recheckManaged(). The screen takes its text from the model's managedProblem, and the main
 * content and toolbar give way to it until a recheck finds no problem.
 */
#include "app/shell/managed_blocked_view.h"

#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>

#include <fstream>

#include "app/style/quv_button.h"
#include "app/style/quv_colors.h"
#include "shell_fixture.h"

namespace quv::test {
namespace {

// The stream is a temporary that truncates the file and closes at the end of the statement, so a
// recheck on the caller's next line reads the complete new text.
void writeManaged(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// The hook given to ShellRig writes JSON that breaks off after a key, so the tests start out
// blocked without calling for a recheck.
struct BlockedRig : ShellRig {
  BlockedRig()
      : ShellRig({}, [](TestEnv& t) { writeManaged(t.env.paths.managedSettings, "{ \"permissions\": "); }) {
    *topics.signedIn = true;
    app->window().resize(820, 520);
    show();
  }
  // Dereferences the result of findChild(), so it needs a window whose screen has already been
  // made. After a fix the screen is hidden, not deleted, and this returns false.
  bool blocked() { return app->window().centralWidget()->findChild<app::ManagedBlockedView*>()->isVisible(); }
  app::ManagedBlockedView& screen() { return app->blockedView(); }
  std::filesystem::path managed() const { return t->env.paths.managedSettings; }
};

TEST(ManagedBlocked, InvalidJSONShowsTheScreenWithTheProblemToCopy) {
  BlockedRig rig;
  ASSERT_TRUE(rig.blocked());
  const QString problem = QString::fromStdString(**rig.app->model().state().managedProblem);
  EXPECT_EQ(rig.screen().problem()->text(), problem);
  EXPECT_LE(rig.screen().problem()->width(), 560);
  EXPECT_TRUE(rig.screen().recheck()->isDefault());
  EXPECT_EQ(rig.screen().recheck()->text().toStdString(), "다시 확인");
  const auto* note = rig.screen().findChild<QLabel*>(QStringLiteral("managedNote"));
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->text().contains(QString::fromStdString(rig.managed().string())));

  rig.screen().problem()->setFocus();
  // Select all and copy by keyboard alone, which works only if the label can take focus and its
  // text is selectable.
  QTest::keyClick(rig.screen().problem(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(rig.screen().problem(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), problem);
}

TEST(ManagedBlocked, ReturnAfterTheFileIsFixedReturnsToTheWindowWithTheAccountRestored) {
  BlockedRig rig;
  // Drops what the launch logged, so the calls checked below come from the rechecks alone.
  rig.topics.log->clear();
  QTest::keyClick(&rig.screen(), Qt::Key_Return);
  EXPECT_TRUE(rig.blocked());  // nothing changed: the same screen
  writeManaged(rig.managed(), R"({"permissions": {"deny": ["Bash"]}})");
  QTest::keyClick(&rig.screen(), Qt::Key_Return);
  EXPECT_FALSE(rig.blocked());
  EXPECT_EQ(rig.app->window().centralWidget()->findChild<QWidget*>(QStringLiteral("mainContent"))->isVisible(), true);
  // The result keeps the order of the log, not of this list: account is named first here, yet
  // dispatch is expected first.
  const auto calls = rig.topics.log->only({"account.restoreAccount", "mcp.reloadMCP", "dispatch.setupDispatch"});
  EXPECT_EQ(calls, (std::vector<std::string>{"dispatch.setupDispatch", "account.restoreAccount", "mcp.reloadMCP"}));
}

TEST(ManagedBlocked, DeletingTheFileLeavesTooAndAnotherProblemStays) {
  BlockedRig rig;
  // An array is well-formed JSON but still a problem, so the screen stays and its text has to
  // follow the new problem.
  writeManaged(rig.managed(), "[]");
  rig.screen().recheck()->click();
  EXPECT_TRUE(rig.blocked());
  EXPECT_EQ(rig.screen().problem()->text().toStdString(), **rig.app->model().state().managedProblem);
  // A missing file counts as no problem at all.
  std::filesystem::remove(rig.managed());
  rig.screen().recheck()->click();
  EXPECT_FALSE(rig.blocked());
}

// The screen is made only once a problem shows up: here in a window that opened without one.
TEST(ManagedBlocked, AProblemFoundAfterLaunchCoversTheOpenWindowUntilItIsFixed) {
  ShellRig rig;
  *rig.topics.signedIn = true;
  rig.app->window().resize(820, 520);
  rig.show();
  QWidget* central = rig.app->window().centralWidget();
  QWidget* main = central->findChild<QWidget*>(QStringLiteral("mainContent"));
  ASSERT_TRUE(main->isVisible());
  const std::filesystem::path managed = rig.t->env.paths.managedSettings;

  writeManaged(managed, "{ \"permissions\": ");
  rig.app->model().recheckManaged();
  // Looked up only after the recheck, because before it there is no screen to find.
  const auto* screen = central->findChild<app::ManagedBlockedView*>();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->isVisible());
  EXPECT_FALSE(main->isVisible());
  pumpTurns(2);
  EXPECT_EQ(screen->geometry(), central->rect());  // the whole of the window below the menus
  EXPECT_EQ(screen->problem()->text().toStdString(), **rig.app->model().state().managedProblem);
  EXPECT_FALSE(rig.app->content().toolbar()->isVisible());

  std::filesystem::remove(managed);
  rig.app->model().recheckManaged();
  EXPECT_FALSE(screen->isVisible());
  EXPECT_TRUE(main->isVisible());
  EXPECT_TRUE(rig.app->content().toolbar()->isVisible());
}

TEST(ManagedBlocked, TheSymbolIsAmberInBothAppearances) {
  BlockedRig rig;
  for (auto scheme : {app::ColorScheme::light, app::ColorScheme::dark}) {
    rig.view->appearance->report(scheme);
    // The pixmap is fetched anew after each change of appearance, since the expected amber is
    // resolved for that scheme too.
    const QImage image = rig.screen().symbol()->pixmap().toImage();
    const QColor amber = app::QuvColors::resolve(app::QuvColors::amber, scheme);
    int painted = 0, amberPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Skips transparent and half-covered edge pixels, whose colour need not match the plain
        // amber.
        if (c.alpha() < 250) continue;
        ++painted;
        // Allows each channel to be off by at most 2, which absorbs rounding when the symbol is
        // painted.
        if (std::abs(c.red() - amber.red()) < 3 && std::abs(c.green() - amber.green()) < 3 &&
            std::abs(c.blue() - amber.blue()) < 3) {
          ++amberPixels;
        }
      }
    }
    // Without this a blank pixmap would pass, as 0 amber pixels out of 0 painted are equal.
    EXPECT_GT(painted, 20);
    EXPECT_EQ(amberPixels, painted);
  }
}

}  // namespace
}  // namespace quv::test
