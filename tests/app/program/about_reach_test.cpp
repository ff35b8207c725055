// The about box as the program reaches it, from the application menu's "quv 정보": it shows what the settings
// window shows of the build (the version with its build number and the detail line) and the about section's
// links: the licences, unfolded in place, and the privacy policy, opened in the browser.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "app/shell/about_box.h"
#include "core/status/status_report.h"
#include "program_window.h"

namespace quv::test {
namespace {

app::AboutBox* openAbout(ProgramWindow& w) {
  auto* item = w.app->window().findChild<QAction*>(QStringLiteral("menuAbout"));
  EXPECT_NE(item, nullptr);
  if (item == nullptr) return nullptr;
  item->trigger();
  EXPECT_TRUE(pumpUntil([&] {
    auto* box = w.app->window().findChild<app::AboutBox*>();
    return box != nullptr && box->isVisible();
  }));
  return w.app->window().findChild<app::AboutBox*>();
}

TEST(ProgramAbout, TheBoxShowsTheBuildAndTheAboutSectionsLinks) {
  ProgramWindow w(true, true);
  w.t->env.info = InfoDictionary{{std::string(BuildSettings::versionKey), std::string(ProgramWindow::devVersion)},
                                 {"CFBundleVersion", std::string("45")},
                                 {"QuvDesktopCommit", std::string("3f2a9c1")},
                                 {"QuvDesktopBuildDate", std::string("2026-12-01")},
                                 {"QuvDesktopPrivacyURLDevPersonal", std::string("https://privacy.example.test/p")}};
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }, 30s));
  const StatusReport::BundleLines lines = StatusReport::bundleLines(w.t->env.info);
  ASSERT_TRUE(lines.build && lines.detail);

  app::AboutBox* box = openAbout(w);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle().toStdString(), "quv 정보");
  EXPECT_EQ(box->version()->text().toStdString(), "버전 1.4.0-dev.3 (45)");
  ASSERT_NE(box->detail(), nullptr);
  EXPECT_EQ(box->detail()->text().toStdString(), *lines.detail);
  EXPECT_NE(box->detail()->text().toStdString().find("3f2a9c1"), std::string::npos);

  // The licences unfold in place.
  EXPECT_EQ(box->licences()->text().toStdString(), "오픈소스 라이선스");
  EXPECT_FALSE(box->notices()->isVisible());
  QTest::mouseClick(box->licences(), Qt::LeftButton);
  EXPECT_TRUE(box->notices()->isVisible());
  EXPECT_FALSE(box->notices()->toPlainText().isEmpty());

  // The privacy policy opens in the browser.
  ASSERT_NE(box->privacy(), nullptr);
  EXPECT_EQ(box->privacy()->text().toStdString(), "개인정보 처리방침");
  QTest::mouseClick(box->privacy(), Qt::LeftButton);
  ASSERT_FALSE(w.t->opener->urls.empty());
  EXPECT_EQ(w.t->opener->urls.back(), "https://privacy.example.test/p");

  // A second pick brings the same box forward; OK closes it.
  openAbout(w);
  EXPECT_EQ(w.app->window().findChildren<app::AboutBox*>().size(), 1u);
  box->accept();
  EXPECT_TRUE(pumpUntil([&] { return w.app->window().findChild<app::AboutBox*>() == nullptr; }));
}

TEST(ProgramAbout, WithoutAPrivacyAddressTheBoxSaysItIsComing) {
  ProgramWindow w(true, true);
  w.start();
  app::AboutBox* box = openAbout(w);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->version()->text().toStdString(), "버전 1.4.0-dev.3");
  EXPECT_EQ(box->privacy(), nullptr);
  ASSERT_NE(box->privacyPending(), nullptr);
  EXPECT_EQ(box->privacyPending()->text().toStdString(), "개인정보 처리방침 · 준비 중");
  box->accept();
}

}  // namespace
}  // namespace quv::test
