// The update views in the program as a user reaches them, through the program's own window set-up: the app
// menu's update item and the toolbar's new-version notice open the update sheet, and the settings window's
// update section holds the updater's status rows; the sheet's install button installs a signed release into an
// install root.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

#include <functional>
#include <memory>

#include "app/program/program_views.h"
#include "app/settings/settings_common_tail.h"
#include "app/settings/settings_window.h"
#include "app/shell/quv_app.h"
#include "app/updater/views/update_sheet.h"
#include "app/updater/install_rig.h"
#include "app/updater/views/update_status.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"
#include "support/app/recording_topics.h"
#include "support/app/test_env.h"

namespace quv::test {
namespace {

struct ProgramApp {
  // `updater`: made over the app's environment; nothing: the program's own.
  explicit ProgramApp(std::function<std::unique_ptr<app::AppUpdater>(app::AppEnv&)> updater = {}) {
    *setup.signedIn = true;
    auto factories = app::programViews({.view = view.get(),
                                        .preferences = t->env.preferences.get(),
                                        .confirmer = &confirmer,
                                        .app = [this] { return app.get(); }});
    app = std::make_unique<app::QuvApp>(app::QuvApp::Parts{
        .env = &t->env,
        .view = view.get(),
        .topics = recordingTopics(setup),
        .updater = updater ? updater(t->env) : nullptr,
        .exits = app::QuitController::Exits{.exit = [](int) {}, .exitSignalled = [](int) {}},
        .launched = "/opt/quv/current/bin/quv",
        .factories = std::move(factories),
    });
    app->window().show();
    pumpUntil([&] { return app->quitController().hasBeforeQuit(); });
  }
  ~ProgramApp() {
    app::SettingsWindow::reset();
    if (auto* sheet = app->presentations().current()) sheet->done(0);
    app.reset();
    pumpTurns(3);
  }
  app::UpdateSheet* sheet() { return qobject_cast<app::UpdateSheet*>(app->presentations().current()); }
  void closeSheet() {
    sheet()->closeButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return !app->updater().showSheet() && app->presentations().current() == nullptr; }));
  }

  std::unique_ptr<TestEnv> t = makeTestEnv();
  RecordingTopicsSetup setup;
  std::unique_ptr<app::ViewEnv> view =
      app::ViewEnv::fixed(app::ColorScheme::light, std::make_unique<RecordingNotifier>());
  app::DialogConfirmer confirmer;
  std::unique_ptr<app::QuvApp> app;
};

TEST(UpdateReach, TheMenuAndTheNoticeOpenTheUpdateSheet) {
  ProgramApp p;
  p.app->menus().update->trigger();
  ASSERT_TRUE(pumpUntil([&] { return p.sheet() != nullptr; }));
  EXPECT_TRUE(p.app->updater().showSheet());
  EXPECT_TRUE(p.sheet()->isVisible());
  EXPECT_EQ(p.sheet()->width(), app::UpdateSheet::sheetWidth);
  p.closeSheet();

  // A new version found: the toolbar's notice button opens the same sheet.
  p.app->updater().setNotice("새 버전이 있습니다: 1.5.0 (지금 1.4.0)");
  ASSERT_TRUE(pumpUntil([&] { return p.app->content().updateButton()->isVisible(); }));
  p.app->content().updateButton()->trigger();
  ASSERT_TRUE(pumpUntil([&] { return p.sheet() != nullptr; }));
  EXPECT_TRUE(p.sheet()->isVisible());
  p.closeSheet();
}

TEST(UpdateReach, TheUpdateSheetsInstallButtonInstallsTheOfferedRelease) {
  FakeUpdateRepository repo;
  ReleaseSigner signer;
  InstallRoot root;
  repo.setLatest(false, "1.5.0");
  publishRelease(repo, signer, "1.5.0");
  RecordingUpdater* updater = nullptr;
  ProgramApp p([&](app::AppEnv& env) {
    auto parts = app::AppUpdater::Parts::of(env, "1.4.0");
    parts.info = InfoDictionary{{std::string(UpdateSource::infoKey), repo.releaseBase()}};
    auto made = std::make_unique<RecordingUpdater>(installParts(std::move(parts), root, signer));
    updater = made.get();
    return made;
  });
  p.app->menus().update->trigger();
  ASSERT_TRUE(pumpUntil([&] { return p.sheet() != nullptr; }));
  // Shown before any check, the sheet checks, and offers 1.5.0.
  ASSERT_TRUE(pumpUntil([&] { return p.sheet()->installButton()->isVisible(); }, std::chrono::seconds(20)));
  p.sheet()->installButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return !updater->events.empty() && updater->events.back().starts_with("relaunch "); },
                        std::chrono::seconds(30)));
  EXPECT_EQ(updater->events.back(), "relaunch " + (root.root() / "current/bin/quv").string());
  EXPECT_EQ(root.link("current"), "versions/1.5.0");
  EXPECT_EQ(root.link("previous"), "versions/1.4.0");
  EXPECT_EQ(root.dir.read("quv/current/VERSION"), "1.5.0\n");
  // While it restarts the sheet cannot be closed and offers no install.
  EXPECT_FALSE(p.sheet()->closeButton()->isEnabled());
  EXPECT_FALSE(p.sheet()->installButton()->isVisible());
}

TEST(UpdateReach, TheSettingsWindowShowsTheUpdaterStatusInItsUpdateSection) {
  ProgramApp p;
  p.app->menus().settings->trigger();
  ASSERT_NE(app::SettingsWindow::frame(), nullptr);
  QWidget* slot = app::SettingsWindow::frame()->tail()->updateSlot();
  auto* status = slot->findChild<app::UpdateStatus*>();
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->checkButton()->isVisible());
  // Its check reaches the program's updater: a build without a version says so.
  status->checkButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return p.app->updater().state().is(app::AppUpdater::State::Kind::failed); }));
  EXPECT_EQ(status->stateRows()->text()->text().toStdString(),
            "이 빌드의 버전(" + p.app->model().version() + ")으로는 업데이트를 확인할 수 없습니다.");
}

// A build with no update address: the sheet's advice follows the build's kind, since only a development build
// reads update.nexusURL.
TEST(UpdateReach, TheSheetsAdviceWithoutAnAddressFollowsTheBuildsKind) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.4.0",
       "업데이트 주소가 없는 빌드입니다. 새 버전은 이 앱을 받은 곳에서 받거나, 업데이트 주소가 든 조직 키 파일을 "
       "가져오세요."},
      {"1.4.0-dev.3", "업데이트 주소가 없는 빌드입니다. 설정 파일의 update.nexusURL에 Nexus 주소를 적으세요."},
  };
  for (const auto& [version, advice] : cases) {
    SCOPED_TRACE(version);
    ProgramApp p([version = std::string(version)](app::AppEnv& env) {
      return std::make_unique<app::AppUpdater>(app::AppUpdater::Parts::of(env, version));
    });
    p.app->menus().update->trigger();
    ASSERT_TRUE(pumpUntil([&] { return p.sheet() != nullptr; }));
    ASSERT_TRUE(pumpUntil([&] { return p.app->updater().state().is(app::AppUpdater::State::Kind::failed); }));
    pumpTurns(2);
    EXPECT_EQ(p.sheet()->stateRows()->text()->text().toStdString(), advice);
    p.closeSheet();
  }
}

}  // namespace
}  // namespace quv::test
