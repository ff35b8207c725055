// Next-prompt suggestions: after a successful run of the shown session, its model is asked what the user
// will type next, and a short one-line answer is published for the empty composer. The model call blocks, so
// it runs on a worker under the suggestion flow's stop token; `suggestionGen` decides whether its answer is
// still wanted when it arrives, and the tokens it spent count for its session either way.
#include <QtCore/QPointer>

#include <algorithm>
#include <utility>

#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "core/transcript/chat_window.h"
#include "core/transcript/prompt_suggestion.h"

namespace quv::app {

void AppModel::suggestNext(const std::string& id) {
  QUV_REQUIRE_MAIN_THREAD();
  clearSuggestion();
  if (*s_.selectedID != id) return;
  const auto meta = selectedMeta();
  if (!meta || !topics_.account->hasAccount()) return;
  if (!prompt_suggestion::isOn(*settings(meta->cwd))) return;
  // The prompt reads the newest few user items and the answer after them: the shown transcript keeps at
  // least the newest window of turns whole.
  static_assert(prompt_suggestion::maxUserMessages <= chat_window::initialTurns);
  std::optional<std::string> prompt = prompt_suggestion::prompt(s_.transcript->items());
  if (!prompt) return;
  const auto& models = topics_.account->models();
  const auto model = std::ranges::find_if(models, [&](const QuvModel& m) { return m.id == meta->model; });
  if (model == models.end()) return;
  auto provider = topics_.account->provider(*model, std::nullopt);
  if (!provider) return;
  suggestionCall(id, std::move(*provider), meta->model, std::move(*prompt), s_.suggestionGen,
                 s_.suggestionTask.begin());
}

QCoro::Task<> AppModel::suggestionCall(std::string id, std::shared_ptr<ModelProvider> provider, std::string model,
                                       std::string prompt, std::int64_t gen, FlowGate::Ticket ticket) {
  QPointer self(this);
  auto ask = [provider, model, prompt](std::stop_token stop) {
    return prompt_suggestion::ask(*provider, model, prompt, stop);
  };
  std::optional<prompt_suggestion::Answer> answer =
      co_await onWorker(*env_.workers, this, std::move(ask), ticket.stop);
  if (!self || !answer) co_return;
  if (answer->usage) addSideUsage(id, *answer->usage);
  // A send, a new run or another session since the question: the answer is stale.
  if (s_.suggestionGen != gen || isRunning() || *s_.selectedID != id) co_return;
  if (auto line = prompt_suggestion::filter(answer->text)) s_.suggestion = std::move(*line);
}

}  // namespace quv::app
