/*
 * Writes settings files for several layers to disk and then builds the layered settings page over
 * a model that reads them. The order matters: the paths and files come first, then a stored
 * session in the project folder, then the model, which selects that session before the page is
 * made. The scenario entry at the end opens this window on demand.
 */
#include "layered_settings_window.h"

#include "app/model/app_model.h"
#include "app/settings/layered_settings.h"
#include "core/settings/folder_trust.h"
#include "core/settings/setting_item.h"
#include "engine/base/files.h"
#include "engine/session/session_store.h"
#include "support/app/event_loop.h"

namespace quv::scenarios {

LayeredSettingsWindow::LayeredSettingsWindow(Context& context, QWidget* parent) : QScrollArea(parent) {
  test::TestEnv& t = context.model;
  const auto project = t.home.path() / "src" / "quv";
  std::filesystem::create_directories(project / ".quv");
  (void)FolderTrust(t.env.paths.dataRoot, t.env.home).remember(project.string());
  // Set before the model is made from this environment, so the administrator's settings come from
  // the temporary home.
  t.env.paths.managedSettings = t.home.path() / "etc" / "managed-settings.json";
  std::filesystem::create_directories(t.env.paths.managedSettings.parent_path());
  (void)files::writeAtomically(t.env.paths.managedSettings, R"json({"maxTurns": 40})json", 0644);
  (void)files::writeAtomically(t.env.paths.dataRoot / "settings.json",
                               R"json({"autoCompact": {"threshold": 0.7, "tokens": 180000},
                                       "auto_permission": {"model": "claude-haiku-old"}, "permissionMode": "plan"})json");
  (void)files::writeAtomically(project / ".quv" / "config.json", R"json({"ui": {"thinking": "expanded"}})json");
  // A personal project file that holds no object: left out, listed as a problem.
  (void)files::writeAtomically(project / ".quv" / "config.local.json", "[]");

  SessionStore store(t.env.paths.dataRoot);
  // The session's folder is the project root, which ties the selected session to the two files
  // under .quv.
  const auto meta = *store.create(project.string(), "claude-sonnet", "default", t.clock->now());
  model_ = std::make_unique<app::AppModel>(t.env);
  model_->setSelectedID(meta.id);

  // The page follows the viewport's width instead of keeping its size hint.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto* page = new app::LayeredSettings(SettingItem::general(), false, *model_, context.view);
  page->setContentsMargins(16, 12, 16, 12);
  setWidget(page);
  test::pumpTurns(2);
}

// Defined here because the header only declares AppModel, and unique_ptr needs the complete type
// to delete it.
LayeredSettingsWindow::~LayeredSettingsWindow() = default;

// The window is built only when the stored function is called, with that run's context.
Scenario LayeredSettingsWindow::scenario() {
  return {"settings-layered",
          "the layered settings page: a project-locked row, an administrator's row, a problem line and the file rows",
          QSize(720, 1800),
          [](Context& context) -> std::unique_ptr<QWidget> { return std::make_unique<LayeredSettingsWindow>(context); }};
}

}  // namespace quv::scenarios
