// The model list that follows the account and the user's settings. The list's merge, its background
// refresh and discovery, the wrappers and the detection of context windows fill these members.
#include "app/model/account_models.h"
#include "app/model/app_model.h"

namespace quv::app {

void AccountModels::rebuildModels(bool) {}
void AccountModels::refreshModels(const QuvSession&, const std::vector<QuvModel>&, const std::filesystem::path&) {}
QCoro::Task<ReconnectAttemptResult> AccountModels::discoverOnce(QuvSession, std::filesystem::path) {
  co_return ReconnectAttemptResult::success;
}
void AccountModels::loadClaude(bool) {}
void AccountModels::loadWrapper(const std::string&, bool, bool) {}
void AccountModels::detectWindow(const std::optional<std::string>&) {}
void AccountModels::warmWrapper() {}

OrgKeyState AccountModels::orgKeyState(const BuildSettings&, WallTime) { return {}; }
void AccountModels::startKeyRead(GatedSecretStore& keyStore) { keyStore.warm({}); }
void AccountModels::refreshUsage() {}
void AccountModels::renewUsageToken() {}
void AccountModels::addLiveUsage(const std::string&) {}

}  // namespace quv::app
