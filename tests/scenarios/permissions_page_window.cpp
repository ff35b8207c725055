/*
 * Fills the temporary home with folder trust, two settings files and one session's log, then opens
 * an app model on it and shows the permissions page. The files and the session come before the
 * model, and the session is selected before the project rules are added. The constructor ends by
 * waiting for the page's log count.
 */
#include "permissions_page_window.h"

#include <QtWidgets/QVBoxLayout>

#include "app/model/app_model.h"
#include "app/settings/permission_log_section.h"
#include "app/settings/permissions_settings.h"
#include "core/settings/app_settings_file.h"
#include "core/settings/folder_trust.h"
#include "engine/base/files.h"
#include "engine/session/session_store.h"
#include "support/app/event_loop.h"

namespace quv::scenarios {

PermissionsPageWindow::PermissionsPageWindow(Context& context, QWidget* parent) : QWidget(parent) {
  test::TestEnv& t = context.model;
  const auto project = t.home.path() / "src" / "quv";
  std::filesystem::create_directories(project);
  const FolderTrust trust(t.env.paths.dataRoot, t.env.home);
  (void)trust.remember(project.string());
  (void)trust.remember((t.home.path() / "work" / "billing").string());
  t.env.paths.managedSettings = t.home.path() / "etc" / "managed-settings.json";
  std::filesystem::create_directories(t.env.paths.managedSettings.parent_path());
  (void)files::writeAtomically(t.env.paths.managedSettings, R"json({"permissions": {"deny": ["Bash(rm -rf:*)"]}})json", 0644);
  (void)files::writeAtomically(t.env.paths.dataRoot / "settings.json",
                               R"json({"permissions": {"allow": ["Read", "Grep"], "deny": ["(*)"]}})json");

  SessionStore store(t.env.paths.dataRoot);
  auto meta = *store.create(project.string(), "claude-sonnet", "default", t.clock->now());
  meta.sessionAllowedTools = {"Bash(git status:*)"};
  (void)store.writeMeta(meta);
  const char* tools[] = {"Bash", "Read", "Edit", "Grep", "Glob", "WebFetch"};
  // Each of the six tools gets five events. The multiples of 5 are asks, "denied" at 0, 10 and 20
  // and "once" at 5, 15 and 25. Of the rest, 7, 14, 21 and 28 are denied by rule and the other
  // twenty allowed.
  for (int i = 0; i < 30; ++i) {
    const char* tool = tools[i % 6];
    if (i % 5 == 0) {
      (void)store.append(SessionEvent::permission(tool, "ask", "rule", i % 10 ? "once" : "denied"), meta.id);
    } else {
      (void)store.append(SessionEvent::permission(tool, i % 7 ? "allow" : "deny", "rule"), meta.id);
    }
  }

  model_ = std::make_unique<app::AppModel>(t.env);
  model_->setSelectedID(meta.id);
  (void)model_->addRule("Bash(npm run test:*)", RuleList::ask, RuleScope::project);
  (void)model_->addRule("Edit(src/**)", RuleList::allow, RuleScope::project);
  (void)model_->addRule("Bash(make:*)", RuleList::allow, std::nullopt);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* page = new app::PermissionsSettings(*model_, context.view);
  column->addWidget(page);
  page->permissionLog()->countAll();
  // The count goes on while events are handled, so the loop is turned here; without it the window
  // could be shot half counted.
  test::pumpUntil([&] { return !page->permissionLog()->counting(); });
}

PermissionsPageWindow::~PermissionsPageWindow() = default;

}  // namespace quv::scenarios
