#include "app/model/app_model.h"
#include "app/model/sessions/state/model_texts.h"
#include "core/settings/managed_policy.h"
#include "core/settings/setting_item.h"
#include "core/transcript/chat_settings.h"

namespace quv::app {

void AppModel::setMode(PermissionMode mode) {
  QUV_REQUIRE_MAIN_THREAD();
  const auto meta = selectedMeta();
  if (!meta) return;
  if (mode == PermissionMode::bypassPermissions && settings(meta->cwd)->bypassDisabled()) {
    setNotice(std::string(managed_text::yoloRefused));
    return;
  }
  const std::string raw(permission_mode::rawValue(mode));
  (void)s_.workspace->store().updateMeta(*meta, [&](SessionMeta& stored) { stored.permissionMode = raw; });
  // Choosing auto again starts it clean; the running agent shares this state, so it is reset, not replaced.
  if (mode == PermissionMode::autoMode) {
    if (const auto found = s_.autoModes.find(meta->id); found != s_.autoModes.end()) found->second->reset();
  }
  reloadSessions();
}

void AppModel::setSetting(const SettingsKeyPath& path, const std::optional<JSONValue>& value) {
  QUV_REQUIRE_MAIN_THREAD();
  if (auto written = s_.settingsFile->set(path, value); !written) {
    setNotice(std::string(model_texts::settingSaveFailed) + written.error().describe());
  }
  settingsChanged();
  // Reactions to the key that changed; removing a key only triggers those that take any value.
  const bool setFalse = value && value->asBool() && !*value->asBool();
  if (path == SettingItem::promptSuggestion().key) {
    if (setFalse) clearSuggestion();
  } else if (path == SettingItem::awaySummary().key) {
    if (setFalse) dropRecap();
  } else if (path == SettingItem::sessionRemote().key) {
    topics_.dispatch->setupDispatch();
  } else if (path == SettingItem::thinking().key) {
    const auto meta = selectedMeta();
    s_.detailsExpanded =
        chat_settings::thinkingExpanded(JSONValue(settings(meta ? std::optional(meta->cwd) : std::nullopt)->merged));
  }
}

}  // namespace quv::app
