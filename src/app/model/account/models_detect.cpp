// Finding the context window and vision flag of the user's Ollama rows that leave them unset, once per
// model, in the background.
#include <QtCore/QPointer>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "engine/net/http_client.h"
#include "engine/providers/ollama_context.h"

namespace quv::app {
namespace {

// A field stays empty when that value was not wanted or when the lookup came back with nothing;
// detectTask treats both the same way and stores neither.
struct Detected {
  std::optional<ollama_context::Window> window;
  std::optional<bool> vision;
};

}  // namespace

ProviderKeys& AccountModels::providerKeys() {
  if (!providerKeys_) providerKeys_.emplace(model_.keyStore(), model_.env().environment);
  return *providerKeys_;
}

// Asks only for what is missing from both the row and earlier results: a row with its own window
// but no vision flag, and none detected, gives wantWindow false and wantVision true. Since only
// found values are remembered, a lookup that found nothing can be tried again by a later call.
void AccountModels::detectWindow(const std::optional<std::string>& id) {
  if (!id) return;
  const auto entry = std::find_if(modelList->begin(), modelList->end(), [&](const QuvModel& m) { return m.id == *id; });
  if (entry == modelList->end() || !entry->row) return;
  const UserModelRow& row = *entry->row;
  if (row.wireProtocol() != "ollama") return;
  if (detecting_.contains(*id)) return;
  const bool wantWindow = !row.contextWindow && !detectedWindows.contains(*id);
  const bool wantVision = !row.vision && !detectedVision.contains(*id);
  if (!wantWindow && !wantVision) return;
  // Marked before the task starts, so a second call for the same id returns early until the
  // worker's answer is back.
  detecting_.insert(*id);
  detectTask(row, wantWindow, wantVision);
}

// The row is taken by value because the caller's reference points into modelList, which may be
// rebuilt while the worker runs.
QCoro::Task<> AccountModels::detectTask(UserModelRow row, bool wantWindow, bool wantVision) {
  QPointer self(this);
  // The key read may wait for the key store to open, so it runs on the worker too.
  auto ask = [row, keys = providerKeys(), wantWindow, wantVision](std::stop_token stop) {
    const auto found = keys.key(row);
    const std::optional<std::string> key = found ? *found : std::nullopt;
    Detected out;
    if (wantWindow) {
      const CurlHTTPClient http(std::chrono::seconds(10));
      out.window = ollama_context::detect(row.address(), row.id, key, http, stop);
    }
    if (wantVision) {
      const CurlHTTPClient http(std::chrono::seconds(10));
      out.vision = ollama_context::vision(row.address(), row.id, key, http, stop);
    }
    return out;
  };
  std::optional<Detected> detected = co_await onWorker(*model_.env().workers, this, std::move(ask));
  if (!self) co_return;
  // Cleared before the result is looked at; otherwise a run without a result would block this id
  // from further detection.
  detecting_.erase(row.id);
  if (!detected) co_return;
  bool stored = false;
  if (detected->window) {
    detectedWindows[row.id] = {detected->window->size, detected->window->source};
    stored = true;
  }
  if (detected->vision) {
    detectedVision[row.id] = *detected->vision;
    stored = true;
  }
  if (stored) rebuildModels(false);
}

}  // namespace quv::app
