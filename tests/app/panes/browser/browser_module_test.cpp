// The browser module as the program loads it: "libquv-browser.so" from the build tree, loaded on the first
// page or pane and not before, its pages and panes reached through the loader; a folder without the module
// gives pages that show nothing and an empty pane. (This test program exports its symbols as the app does.)
#include "app/panes/browser_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/panes/browser/browser_pane.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"
#include "support/temp_dir.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;

struct LoaderRig {
  explicit LoaderRig(std::filesystem::path folder)
      : loader(std::move(folder), BrowserPageSetup{.opener = &opener, .home = home.path().string()}) {
    session.id = "s1";
    session.cwd = home.path().string();
  }
  test::TempDir home;
  test::RecordingOpener opener;
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  PaneLayout layout;
  SessionMeta session;
  BrowserLoader loader;
};

TEST(BrowserLoader, LoadsTheModuleForTheFirstPageAndReachesItsPagesAndPanes) {
  // Run alone by the test "browser.module.load": this test program holds the module's code too, which
  // AddressSanitizer would take for a second definition once the module is loaded beside it.
  if (std::getenv("QUV_BROWSER_MODULE_LOAD") == nullptr) GTEST_SKIP() << "run by the test browser.module.load";
  LoaderRig rig(QUV_BROWSER_MODULE_DIR);
  // Asking about, reloading or dropping a page that cannot exist yet loads nothing.
  EXPECT_EQ(rig.loader.showing("s1"), std::nullopt);
  rig.loader.reload("s1");
  rig.loader.remove("s1");
  EXPECT_FALSE(rig.loader.loaded());

  std::ofstream(rig.home.path() / "index.html") << "<!doctype html><title>Made</title><p>made";
  const std::string url = "file://" + (rig.home.path() / "index.html").string();
  BrowserPage& page = rig.loader.page("s1", rig.session.cwd);
  ASSERT_TRUE(rig.loader.loaded());
  page.load(url);
  ASSERT_TRUE(test::pumpUntil([&] { return rig.loader.showing("s1") == url; }, 20s));
  EXPECT_EQ(&rig.loader.page("s1", rig.session.cwd), &page);

  // The module's pane is the app's own BrowserPane class over the same page.
  std::unique_ptr<QWidget> pane(rig.loader.pane(rig.session, *rig.view, rig.layout, &rig.opener));
  auto* browserPane = qobject_cast<BrowserPane*>(pane.get());
  ASSERT_NE(browserPane, nullptr);
  EXPECT_EQ(static_cast<BrowserPage*>(browserPane->page()), &page);

  pane.reset();
  rig.loader.remove("s1");
  EXPECT_EQ(rig.loader.showing("s1"), std::nullopt);
  rig.loader.stop();
}

TEST(BrowserLoader, WithoutTheModulePagesShowNothingAndThePaneIsEmpty) {
  test::TempDir empty;
  LoaderRig rig(empty.path());
  BrowserPage& page = rig.loader.page("s1", rig.session.cwd);
  page.load("file:///tmp/index.html");
  page.reload();
  EXPECT_EQ(page.showing(), std::nullopt);
  EXPECT_FALSE(rig.loader.loaded());
  EXPECT_EQ(rig.loader.showing("s1"), std::nullopt);
  std::unique_ptr<QWidget> pane(rig.loader.pane(rig.session, *rig.view, rig.layout, &rig.opener));
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(qobject_cast<BrowserPane*>(pane.get()), nullptr);
}

}  // namespace
}  // namespace quv::app
