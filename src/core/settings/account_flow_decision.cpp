#include "core/settings/account_flow_decision.h"

#include "core/settings/quv_strings.h"
#include "core/settings/server_failure.h"

namespace quv::account_flow_decision {

namespace {
constexpr std::string_view noModelsText = "이 계정에서 쓸 수 있는 모델이 없습니다.";
}

std::optional<bool> staleModelsNotice(bool answered, bool failed, bool sameSession) {
  if (!sameSession) return std::nullopt;
  return !(answered && !failed);
}

std::string staleModelsText() { return QuvStrings::t("desktop.models.staleNotice"); }

std::optional<std::string> noModelsNotice(bool modelsEmpty, bool discoveryFailed) {
  if (!modelsEmpty) return std::nullopt;
  if (discoveryFailed) return server_failure::unreachableText();
  return std::string(noModelsText);
}

SignedInReconnect signedInReconnect(bool listChanged, bool anyUsesSignIn) {
  if (listChanged) return SignedInReconnect::reload;
  return anyUsesSignIn ? SignedInReconnect::reconnect : SignedInReconnect::nothing;
}

std::optional<std::string> signInFailureText(const AccountFailure& error, bool taskCancelled) {
  if (error.isCancellation() || taskCancelled) return std::nullopt;
  return server_failure::signInMessage(error);
}

}  // namespace quv::account_flow_decision
