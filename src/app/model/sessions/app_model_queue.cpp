// The shown session's prompt queue: what the user types while it runs, taken back for editing, sent at once,
// and handed on to the next run when the run ends.
#include <string>
#include <utility>
#include <vector>

#include "app/model/app_model.h"
#include "app/model/sessions/state/model_texts.h"
#include "core/composer/queue_preview.h"
#include "engine/base/text.h"

namespace quv::app {

std::shared_ptr<PromptQueue> AppModel::shownQueue() const {
  if (!*s_.selectedID) return nullptr;
  const std::string& id = **s_.selectedID;
  if (const auto run = s_.runs->find(id); run != s_.runs->end() && run->second) return run->second->queue;
  if (const auto kept = s_.keptQueues.find(id); kept != s_.keptQueues.end()) return kept->second;
  return nullptr;
}

void AppModel::enqueue(const std::string& text) {
  QUV_REQUIRE_MAIN_THREAD();
  const std::string trimmed(text::trim(text, text::TrimSet::whitespacesAndNewlines));
  if (trimmed.empty() || !isRunning()) return;
  const std::shared_ptr<PromptQueue> queue = shownQueue();
  if (!queue) return;
  queue->append(trimmed);
  s_.queued = queue->snapshot();
}

std::optional<std::string> AppModel::recallQueue() {
  QUV_REQUIRE_MAIN_THREAD();
  const std::shared_ptr<PromptQueue> queue = shownQueue();
  std::vector<std::string> taken = queue ? queue->takeAll() : std::vector<std::string>{};
  s_.queued = std::vector<std::string>{};
  if (taken.empty()) return std::nullopt;
  setNotice(std::string(model_texts::queueRecalled));
  std::string joined;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += taken[i];
  }
  return joined;
}

bool AppModel::sendNow(const std::string& draft) {
  QUV_REQUIRE_MAIN_THREAD();
  const std::shared_ptr<PromptQueue> queue = shownQueue();
  const std::vector<std::string> items = queue ? queue->snapshot() : std::vector<std::string>{};
  const std::optional<std::string> merged = QueuePreview::merged(items, draft);
  if (!merged) {
    setNotice(std::string(model_texts::sendNowNothing));
    return false;
  }
  if (isRunning() && queue) {
    // The run's end hands the queue, now this one text, to the next run.
    queue->set({*merged});
    s_.queued = queue->snapshot();
    setNotice(std::string(model_texts::sendNowStopping));
    stop();
    return true;
  }
  // What an earlier run left is in the merged text now; it comes back when the send is refused.
  if (queue) queue->takeAll();
  s_.queued = std::vector<std::string>{};
  const bool sent = send(*merged);
  if (!sent && queue && !isRunning()) {
    queue->set(items);
    s_.queued = queue->snapshot();
  }
  return sent;
}

void AppModel::drainQueue(const std::string& id, const std::shared_ptr<PromptQueue>& queue) {
  QUV_REQUIRE_MAIN_THREAD();
  std::optional<std::string> first = queue->pop();
  if (!first) return;
  std::vector<std::string> rest = queue->takeAll();
  if (!send(*first, {}, {}, id, rest)) {
    // The prompts wait as the session's queue: shown, recalled or sent now, or taken by its next run.
    std::vector<std::string> all{std::move(*first)};
    all.insert(all.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    setNotice(std::string(model_texts::drainFailedStart) + std::to_string(all.size()) +
              std::string(model_texts::drainFailedEnd));
    auto& kept = s_.keptQueues[id];
    if (!kept) kept = std::make_shared<PromptQueue>();
    kept->set(std::move(all));
    if (*s_.selectedID == id) s_.queued = kept->snapshot();
    return;
  }
  std::shared_ptr<PromptQueue> next;
  if (const auto run = s_.runs->find(id); run != s_.runs->end() && run->second) next = run->second->queue;
  // A first prompt held while offline (only when it was alone) started no run.
  if (next) next->set(std::move(rest));
  if (*s_.selectedID == id) s_.queued = next ? next->snapshot() : std::vector<std::string>{};
}

}  // namespace quv::app
