/*
 * Main-thread changes to the app model: a permission mode goes into the selected session's stored
 * metadata, a setting into the settings file. Each write is followed by a refresh.
 */
#include "app/model/app_model.h"
#include "app/model/model_texts.h"
#include "core/settings/managed_policy.h"

namespace quv::app {

void AppModel::setMode(PermissionMode mode) {
  QUV_REQUIRE_MAIN_THREAD();
  const auto meta = selectedMeta();
  if (!meta) return;
  // Checked before any write, against the settings for the session's own folder, so a refusal
  // leaves the stored mode unchanged.
  if (mode == PermissionMode::bypassPermissions && settings(meta->cwd)->bypassDisabled()) {
    setNotice(std::string(managed_text::yoloRefused));
    return;
  }
  const std::string raw(permission_mode::rawValue(mode));
  (void)s_.workspace->store().updateMeta(*meta, [&](SessionMeta& stored) { stored.permissionMode = raw; });
  if (mode == PermissionMode::autoMode) s_.autoModes.erase(meta->id);
  reloadSessions();
}

void AppModel::setSetting(const SettingsKeyPath& path, JSONValue value) {
  QUV_REQUIRE_MAIN_THREAD();
  // A failed write ends here, without settingsChanged().
  if (auto written = s_.settingsFile->set(path, std::move(value)); !written) {
    setNotice(std::string(model_texts::settingSaveFailed) + written.error().describe());
    return;
  }
  settingsChanged();
}

void AppModel::recommendMode() {}

}  // namespace quv::app
