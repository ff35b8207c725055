// The keys the user types (model providers, web search, the trace export): the one key-store pass at
// launch, the lazily made key readers, and storing, forgetting and naming a provider's key.
#include <QtCore/QPointer>

#include "app/model/account/account_models.h"
#include "app/model/account/texts/account_texts.h"
#include "app/model/app_model.h"
#include "app/model/runtime/main_thread.h"
#include "app/model/runtime/on_worker.h"
#include "engine/net/http_client.h"
#include "engine/providers/provider_probe.h"

namespace quv::app {

std::vector<std::string> AccountModels::keyReadNames() const {
  std::vector<std::string> names;
  for (std::string_view provider : WebSearchKeys::providers) names.push_back(WebSearchKeys::secretName(provider));
  for (LangfuseKeys::Kind kind : LangfuseKeys::allCases) names.push_back(LangfuseKeys::secretName(kind));
  // The list's problems do not matter here: a row that cannot be read has no key to warm.
  for (const UserModelRow& row : model_.state().settingsFile->userModels().rows) {
    names.push_back(UserModelRow::secretName(row.address()));
  }
  return names;
}

void AccountModels::startKeyRead(GatedSecretStore& keyStore) {
  QPointer self(this);
  keyStore.warm(keyReadNames(), [self] {
    postToMain([self] {
      if (self) self->keysReady = true;
    });
  });
}

WebSearchKeys& AccountModels::webSearchKeys() {
  if (!webSearchKeys_) webSearchKeys_.emplace(model_.keyStore(), model_.env().environment);
  return *webSearchKeys_;
}

LangfuseKeys& AccountModels::langfuseKeys() { return model_.langfuseKeys(); }

QCoro::Task<std::optional<std::string>> AccountModels::setKey(std::string key, ProviderGroup group) {
  QPointer self(this);
  // The probe and the store both block (the store may wait for the launch's key read): a worker does both.
  auto check = [key, group, keys = providerKeys()](std::stop_token stop) -> std::optional<std::string> {
    const CurlHTTPClient http(provider_probe::timeout);
    auto probed = provider_probe::models(group.wireProtocol, group.baseURL, key, http, stop);
    if (!probed) return probed.error().describe();
    if (auto stored = keys.store(key, group.baseURL); !stored) return describe(stored.error());
    return std::nullopt;
  };
  std::optional<std::optional<std::string>> failed = co_await onWorker(*model_.env().workers, this, std::move(check));
  if (!self) co_return std::nullopt;
  if (!failed) co_return std::string(account_texts::keyCheckFailed);
  if (*failed) co_return std::string(account_texts::keyCheckFailed) + **failed;
  model_.settingsChanged();
  co_return std::nullopt;
}

QCoro::Task<> AccountModels::forgetKey(ProviderGroup group) {
  QPointer self(this);
  // A key that is not there, or a delete that fails, changes nothing the user must hear of.
  auto forget = [keys = providerKeys(), address = group.baseURL](std::stop_token) { (void)keys.forget(address); };
  co_await onWorker(*model_.env().workers, this, std::move(forget));
  if (self) model_.settingsChanged();
}

std::optional<std::string> AccountModels::setKeyVariable(const std::optional<std::string>& name,
                                                         const ProviderGroup& group) {
  if (name && !UserModelRow::isEnvName(*name)) {
    return std::string(account_texts::badVariableStart) + *name + std::string(account_texts::badVariableEnd);
  }
  if (auto written = model_.state().settingsFile->setKeyVariable(name, group.baseURL); !written) {
    return written.error().describe();
  }
  rebuildModels(false);
  model_.settingsChanged();
  return std::nullopt;
}

}  // namespace quv::app
