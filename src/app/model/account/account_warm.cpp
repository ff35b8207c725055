// Warming ahead of the first message: the selected session's wrapped CLI is started into the wrapper pool
// once settings and selection have been still for 0.3 s, and an HTTP model's endpoint gets its connection
// opened on a worker. Every failure ends the warm-up silently; the next send builds its own.
#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "core/workspace/model_choice.h"
#include "engine/providers/preconnect.h"

namespace quv::app {

void AccountModels::warmWrapper() {
  warmTimer_ = model_.env().timers->after(std::chrono::milliseconds(300), this, [this] { warmNow(); });
}

void AccountModels::warmNow() {
  if (options_.warming) options_.warming();
  if (model_.isRunning() || *model_.state().managedProblem || !model_.selectedIsOpen()) return;
  const auto meta = model_.selectedMeta();
  if (!meta || !*account) return;
  std::vector<std::string> offered;
  for (const QuvModel& entry : *modelList) offered.push_back(entry.id);
  const auto picked = model_choice::pick(meta->model, *defaultModelID, offered);
  if (!picked) return;
  const auto entry = std::ranges::find_if(*modelList, [&](const QuvModel& m) { return m.id == *picked; });
  if (entry == modelList->end() || !entry->cliPath) return;
  const auto hooks = model_.sessionHooks(*meta);
  if (!hooks) return;
  const QuvModel chosen = *entry;
  auto made = provider(chosen, meta->cwd);
  if (!made || !std::dynamic_pointer_cast<WarmableProvider>(*made)) return;
  model_.warmUp(*meta, chosen, *picked, *made, *hooks);
}

void AccountModels::preconnect() {
  const auto entry = selectedModel();
  if (!entry || entry->cliPath) return;
  (void)model_.env().workers->submit([base = entry->endpoint.baseURL, wire = entry->endpoint.wireProtocol()](
                                 std::stop_token stop) { Preconnect::shared().warm(base, wire, stop); });
}

}  // namespace quv::app
