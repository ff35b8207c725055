/*
 * Stores two startup flags and one session id in user defaults: the id is saved before a relaunch,
 * taken once after it, and then checked against the known sessions.
 */
#include "core/settings/app_preferences.h"

#include <algorithm>

namespace quv::app_preferences {

void closeTerminalAtLaunch(UserDefaults& defaults) {
  defaults.setBoolean(terminalVisibleKey, false);
  defaults.setBoolean(browserVisibleKey, false);
}

void saveResumeSession(const std::optional<std::string>& id, UserDefaults& defaults) {
  if (id && !id->empty()) {
    defaults.setText(resumeSessionKey, *id);
  } else {
    defaults.remove(resumeSessionKey);
  }
}

std::optional<std::string> takeResumeSession(UserDefaults& defaults) {
  auto id = defaults.text(resumeSessionKey);
  // Removed before the check, so the id serves one launch only; a second call finds nothing.
  defaults.remove(resumeSessionKey);
  if (!id || id->empty()) return std::nullopt;
  return id;
}

std::optional<std::string> resumeTarget(const std::optional<std::string>& saved, const std::vector<std::string>& sessions,
                                        const std::function<bool(const std::string&)>& inUseElsewhere) {
  // Both refusals give nothing, so the caller need not tell them apart.
  if (!saved || std::find(sessions.begin(), sessions.end(), *saved) == sessions.end()) return std::nullopt;
  if (inUseElsewhere(*saved)) return std::nullopt;
  return saved;
}

}  // namespace quv::app_preferences
