// A rule added on the permissions page decides the next run: the engine's agent, with the rules of the
// session folder's effective settings, asks before a command the rule names, and the page reopened counts
// that question under "이 세션".
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <mutex>

#include "app/settings/permission_log_section.h"
#include "app/settings/permissions_settings.h"
#include "core/settings/folder_trust.h"
#include "engine/agent/agent.h"
#include "engine/tools/bash_tool.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"
#include "support/engine_events.h"
#include "support/scripted_provider.h"

namespace quv::app {
namespace {

// Carries permission rules from the page to an agent and the outcome back to a page, over one
// AppModel and one data root. The folder is trusted and the session created first, then the page
// saves one rule in the user scope and one in the project scope. That page is destroyed before the
// run, so the agent gets the rules through the model's settings for the folder and not from a live
// widget. A second page then reads the tally of the session's log.
TEST(PermissionsPageRun, AnAskRuleAddedOnThePageMakesTheNextRunAsk) {
  auto t = test::makeTestEnv();
  // Points managed settings into the test's own home, so rules set for the machine that runs the
  // test do not join the two added below.
  t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json";
  auto view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  const auto folder = t->home.path() / "proj";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(FolderTrust(t->env.paths.dataRoot, t->env.home).remember(folder.string()));
  const SessionStore store(t->env.paths.dataRoot);
  const SessionMeta meta = *Workspace(store).newSession(folder, "m1", PermissionMode::defaultMode);
  AppModel model(t->env);
  model.setSelectedID(meta.id);

  {
    // Every command is allowed for all projects; this project asks before its test scripts.
    PermissionsSettings page(model, *view);
    page.show();
    page.listPicker()->group()->button(int(RuleList::allow))->click();
    page.scopePicker()->group()->button(int(PermissionsSettings::Scope::user))->click();
    page.field()->setText(QStringLiteral("Bash"));
    QTest::keyClick(page.field(), Qt::Key_Return);
    page.listPicker()->group()->button(int(RuleList::ask))->click();
    page.scopePicker()->group()->button(int(PermissionsSettings::Scope::project))->click();
    page.field()->setText(QStringLiteral("Bash(npm run test:*)"));
    QTest::keyClick(page.field(), Qt::Key_Return);
    ASSERT_EQ(page.error(), std::nullopt);
  }

  // Each script answers one provider turn: two turns that call Bash, then a text without a tool
  // call, which ends the run.
  auto provider = std::make_shared<test::ScriptedProvider>(std::vector<test::Script>{
      test::script::toolCall("toolu_1", "Bash", JSONObject{{"command", "echo checked"}}),
      test::script::toolCall("toolu_2", "Bash", JSONObject{{"command", "npm run test:unit"}}),
      test::script::text("done")});
  // The approval callback may run off the test's thread, so it takes this lock. The list is read
  // without it below, once the stream has finished.
  std::mutex lock;
  std::vector<std::string> asked;
  AgentConfig config{.store = store, .sessionID = meta.id, .provider = provider};
  config.tools = {std::shared_ptr<Tool>(BashTool::forShell("/bin/sh"))};
  // Must come after both edits, because the rules are handed to the agent here, before it runs.
  config.rules = model.settings(meta.cwd)->permissionRules();
  config.homeDir = t->env.home;
  config.approval = [&](const ToolApprovalRequest& request) {
    std::lock_guard guard(lock);
    asked.push_back(request.input.find("command")->asString() ? *request.input.find("command")->asString() : "?");
    // The refusal keeps npm from being started, and the run still goes on to its last script.
    return ApprovalDecision::deny("not now");
  };
  EngineStream stream = Agent(config).run("run the tests");
  test::drain(stream, std::chrono::seconds(60));
  ASSERT_TRUE(stream.finished());
  // "echo checked" matches just the "Bash" allow rule and runs unasked. "npm run test:unit"
  // matches that rule too, but also the "npm run test:" prefix, and asking wins over allowing.
  EXPECT_EQ(asked, std::vector<std::string>{"npm run test:unit"}) << "only the command the ask rule names";

  PermissionsSettings reopened(model, *view);
  reopened.show();
  PermissionLogSection& log = *reopened.permissionLog();
  // The counts are not there as soon as the page shows, so the event loop has to turn until they
  // arrive.
  ASSERT_TRUE(test::pumpUntil([&] { return log.mine().has_value(); }));
  // The echo is the 1 allowed. The npm command is the 1 asked and is counted as refused inside the
  // brackets, not in the separate refusal count, which stays 0. The rate is 0 approvals of 1
  // answer, so 0.0%.
  EXPECT_EQ(log.mineValue()->text().toStdString(),
            "허용 1, 거절 0, 물음 1(승인 0, 거절 1) · 승인율 0.0% (0/1)");
}

}  // namespace
}  // namespace quv::app
