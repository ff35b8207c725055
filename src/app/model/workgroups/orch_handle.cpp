// One batch of orchestrator-channel messages for one session: messages already seen are dropped, those that
// may not run by themselves are read once and told once, requests the session cannot take now wait (the loop
// looks again), the rest are taken up, read in full one at a time, and run in one new run or queued into the
// running one, each with the hop its reply must carry. Prompts whose run the session refused are kept and
// run on a later pass once the session takes them.
#include <QtCore/QPointer>

#include "app/model/app_model.h"
#include "app/model/workgroups/coordination_texts.h"
#include "app/model/workgroups/loops_model.h"
#include "engine/mcp/orch_channel.h"
#include "engine/workgroups/workgroup_back.h"

namespace quv::app {
QCoro::Task<> LoopsModel::orchHandle(std::shared_ptr<OrchState> state, std::vector<orch_channel::Item> items,
                                     bool preChecked) {
  QPointer<LoopsModel> self(this);
  if (const auto entry = orchStates_.find(state->sid); entry == orchStates_.end() || entry->second != state) co_return;

  std::vector<orch_channel::Item> candidates;
  for (orch_channel::Item& item : items) {
    if (item.id.empty() || state->seen.contains(item.id)) continue;
    if (preChecked) {
      if (const auto why = orch_channel::skipWhy(item)) {
        state->seen.insert(item.id);
        if (state->told.insert(item.id).second) {
          // Read only to mark it read at the service; the listing has what the notice needs.
          (void)co_await orchRead(state, item.id);
          if (!self) co_return;
          say(orch_channel::skipNotice(item, *why), state->sid);
        }
        continue;
      }
    }
    candidates.push_back(std::move(item));
  }
  if (candidates.empty()) co_return;

  if (!orchCanRun(state->sid)) {
    for (const orch_channel::Item& item : candidates) state->pending.insert(item.id);
    co_return;
  }
  for (const orch_channel::Item& item : candidates) {
    state->seen.insert(item.id);
    state->pending.erase(item.id);
  }

  std::vector<orch_channel::Item> ready;
  for (const orch_channel::Item& candidate : candidates) {
    std::optional<orch_channel::Item> full = co_await orchRead(state, candidate.id);
    if (!self) co_return;
    if (!full) {
      state->seen.erase(candidate.id);
      continue;
    }
    if (const auto why = orch_channel::skipWhy(*full)) {
      if (state->told.insert(full->id).second) say(orch_channel::skipNotice(*full, *why), state->sid);
      continue;
    }
    ready.push_back(std::move(*full));
  }
  if (ready.empty()) co_return;

  std::vector<std::string> prompts = std::exchange(state->refused, {});
  const bool intoRun = model_.state().runs->contains(state->sid);
  for (const orch_channel::Item& item : ready) {
    orch_channel::replies().expect(item.id, item.hop + 1);
    say(orch_channel::runningNotice(item, intoRun), state->sid);
    prompts.push_back(orch_channel::prompt(item, state->product, state->solo));
  }
  orchDeliver(state, std::move(prompts), true);
}

void LoopsModel::orchDeliver(const std::shared_ptr<OrchState>& state, std::vector<std::string> prompts, bool told) {
  SessionsAndRuns& s = model_.state();
  if (const auto running = s.runs->find(state->sid); running != s.runs->end()) {
    for (const std::string& prompt : prompts) running->second->queue->append(prompt);
    if (*s.selectedID == state->sid) s.queued = running->second->queue->snapshot();
    return;
  }
  if (model_.send(workgroup_back::joined(prompts, "\n\n"), {}, {}, state->sid, {})) return;
  // Already read at the service: the prompts stay here until the session takes them, told once per batch.
  state->refused = std::move(prompts);
  if (told) say(std::string(coordination_texts::orchNotRunNow), state->sid);
}

}  // namespace quv::app
