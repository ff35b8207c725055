// Texts of the program's window that a Korean user reads in Korean: the dispatch menu's title, the built-in
// subagent's description on the agents tab, the body of a language server's notice, and a failed mode
// recommendation, whose Korean line leads and whose classifier text follows as the detail.
#include <gtest/gtest.h>

#include <fstream>

#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include "app/controls/mode_menu.h"
#include "app/model/chat_completions_server.h"
#include "app/settings/agents_settings.h"
#include "app/settings/settings_view.h"
#include "app/settings/settings_window.h"
#include "app/shell/app_menus.h"
#include "core/settings/quv_strings.h"
#include "core/status/lsp_text.h"
#include "program_window.h"

namespace quv::test {
namespace {

// The text of the notice box the window shows, once it shows one.
std::string shownNotice(ProgramWindow& w) {
  // Stays null while the current presentation is absent or of another class, since qobject_cast
  // then gives null. After a timeout the expectation has failed but the test goes on, so the
  // caller gets an empty string or the text of whatever message box came last.
  QMessageBox* box = nullptr;
  EXPECT_TRUE(pumpUntil([&] {
    box = qobject_cast<QMessageBox*>(w.app->presentations().current());
    return box != nullptr && box->objectName() == QStringLiteral("noticeAlert") && box->isVisible() &&
           !box->text().isEmpty();
  }, 30s));
  return box != nullptr ? box->text().toStdString() : std::string();
}

TEST(ProgramKoreanTexts, TheDispatchMenuAndTheBuiltInSubagentReadInKorean) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }, 30s));
  w.openNewSession("proj");

  QStringList menus;
  for (QAction* action : w.app->window().menuBar()->actions()) menus << action->text();
  // The list's contains compares whole titles, so a menu that merely has the word within a longer
  // title does not count.
  EXPECT_TRUE(menus.contains(QStringLiteral("디스패치"))) << menus.join(',').toStdString();
  EXPECT_FALSE(menus.contains(QStringLiteral("dispatch")));

  w.app->menus().settings->trigger();
  ASSERT_TRUE(pumpUntil([] { return app::SettingsWindow::view() != nullptr && app::SettingsWindow::current()->isVisible(); }));
  app::SettingsView* view = app::SettingsWindow::view();
  QTabBar* tabs = view->tabWidget()->tabBar();
  // The tab is found by the page it holds, so the test depends on neither the order of the tabs
  // nor their labels.
  for (int i = 0; i < tabs->count(); ++i) {
    if (view->tabWidget()->widget(i) != view->page(SettingsTab::agents)) continue;
    // Making the tab current also scrolls an overfull bar to it, so the center of its rectangle
    // can be clicked.
    tabs->setCurrentIndex(i);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
  }
  pumpTurns(2);
  // The loop passes silently when no tab holds the agents page; this check catches that.
  ASSERT_EQ(view->shown(), SettingsTab::agents);
  QWidget* builtin = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    builtin = view->page(SettingsTab::agents)->findChild<QWidget*>(QStringLiteral("agent:general-purpose"));
    return builtin != nullptr;
  }));
  // Searched below this agent's own widget, because the object name "description" does not say
  // which agent it belongs to.
  auto* description = builtin->findChild<QLabel*>(QStringLiteral("description"));
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->text().toStdString(),
            "코드를 찾고 질문을 조사하고 여러 단계의 일을 스스로 해내는 범용 에이전트입니다. 여러 개가 함께 돌 수 "
            "있습니다.");
}

TEST(ProgramKoreanTexts, ALanguageServerThatIsNotThereIsSaidInKorean) {
  ProgramWindow w(true, true);
  // Environment and settings are in place before start, and PATH is narrowed to the system's
  // folders so that the made-up command is looked up only there.
  w.t->env.environment["HOME"] = w.t->home.path().string();
  w.t->env.environment["PATH"] = "/usr/bin:/bin";
  w.writeSettings(R"({"lsp": {"cpp": {"command": "quv-no-such-clangd"}, "go": null, "java": null, "python": null,
                     "rust": null, "typescript": null}})");
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }, 30s));
  w.openNewSession("proj");
  const auto folder = w.t->home.path() / "proj";
  auto service = w.m().topics().mcp->lspService(folder.string());
  // Two failures are told apart: a result without a value carries an error to print, while a null
  // service has none, so error() is read only in the first case.
  ASSERT_TRUE(service && *service) << (service ? "" : service.error());
  // The temporary stream closes at the end of this statement, so the source is on disk before
  // afterEdit names it.
  std::ofstream(folder / "main.cpp") << "int main() { return x; }\n";
  (*service)->afterEdit((folder / "main.cpp").string());

  const std::string notice = shownNotice(w);
  // Only the body is spelled out here; whatever lsp_text::warning puts around it comes from the
  // program's own function.
  EXPECT_EQ(notice, lsp_text::warning("cpp 언어 서버(quv-no-such-clangd)를 PATH에서 찾지 못해 이 세션에서는 진단을 "
                                      "끕니다. lsp.cpp.command로 서버를 지정할 수 있습니다."));
  EXPECT_EQ(notice.find("diagnostics"), std::string::npos) << notice;
  // closeLSP hands back a callable that may be empty, and the closing is done by calling it. The
  // checks above are expectations, so this is reached even when they fail.
  if (auto close = w.m().topics().mcp->closeLSP()) close();
}

TEST(ProgramKoreanTexts, AFailedModeRecommendationLeadsWithTheKoreanLine) {
  ProgramWindow w(true, true);
  ChatCompletionsServer models;
  w.service.setEndpoints({{"openai", std::nullopt, models.server.baseURL() + "/v1", {"m1"}, "account-key"}});
  w.start();
  // Waits for the model list as well, since being signed in alone does not show that it has
  // arrived.
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn() && !w.accountTopic().models().empty(); }, 30s));
  const std::string id = w.openNewSession("proj", PermissionMode::plan);
  // Queued before the action is triggered. The mode named before the bar, bypassPermissions, is
  // none of the three candidates, so the recommendation is refused.
  models.answer(ChatCompletionsServer::saying("bypassPermissions | go"));

  auto* menu = w.app->window().findChild<app::ModeMenu*>();
  ASSERT_NE(menu, nullptr);
  // Rebuilt first so that the popup holds its actions when "recommend" is looked up by name.
  menu->rebuild();
  QAction* recommend = menu->popup()->findChild<QAction*>(QStringLiteral("recommend"));
  ASSERT_NE(recommend, nullptr);
  recommend->trigger();

  // One string checks both parts and their order: the Korean line, a line break, then the
  // classifier's detail.
  EXPECT_EQ(shownNotice(w),
            "모드 추천을 받지 못했습니다. 아무것도 바꾸지 않았습니다: 분류 모델이 추천 후보(default, acceptEdits, plan) "
            "밖의 모드를 답했습니다.\nclassifier answered \"bypassPermissions\" \u2014 outside the recommendation "
            "candidates (default, acceptEdits, plan); nothing applied");
  // Read from the session's stored record once the notice is up: the refused answer left the mode
  // the session was opened with.
  EXPECT_EQ(w.m().state().workspace->store().meta(id)->permissionMode, "plan");
}

}  // namespace
}  // namespace quv::test
