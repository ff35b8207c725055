// The browser pane as the program shows it where the browser module is not installed: instead of an empty
// pane it says that the module is missing, where it was looked for and what ships it.
#include <gtest/gtest.h>

#include "core/settings/app_preferences.h"
#include "program_window.h"

namespace quv::test {
namespace {

TEST(ProgramBrowserMissing, ThePaneSaysTheModuleIsMissingAndWhatShipsIt) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }));
  w.t->env.preferences->setBoolean(app_preferences::browserVisibleKey, true);
  w.openNewSession();
  QLabel* said = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    said = w.app->window().findChild<QLabel*>(QStringLiteral("browserMissing"));
    return said != nullptr && said->isVisible();
  }));
  const std::string text = said->text().toStdString();
  const std::string folder = (w.t->home.path() / "no-browser-module").string();
  EXPECT_EQ(text, w.browsers->missingText());
  EXPECT_TRUE(text.starts_with("브라우저 모듈(libquv-browser.so)이 " + folder + "에 없어")) << text;
  EXPECT_NE(text.find("scripts/install"), std::string::npos) << text;
}

}  // namespace
}  // namespace quv::test
