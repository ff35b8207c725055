/*
 * Pairs held calls with announced uses and hands over results, in whatever order the three arrive.
 * Each arrival is recorded under the owner's lock and the matching is then rebuilt; dropping and
 * closing take the held calls out under that lock and resume them after releasing it. Each held
 * call has its own lock and condition, so a blocked caller does not hold up the owner.
 */
#include "engine/agentcli/bridge_calls.h"

#include <algorithm>
#include <utility>

namespace quv {

std::optional<MCPBridge::ToolAnswer> BridgeCalls::Wait::wait() {
  std::unique_lock guard(lock);
  changed_.wait(guard, [&] { return done_; });
  return answer_;
}

bool BridgeCalls::Wait::ended() const {
  std::lock_guard guard(lock);
  return done_;
}

std::optional<MCPBridge::ToolAnswer> BridgeCalls::Wait::outcome() const {
  std::lock_guard guard(lock);
  return answer_;
}

void BridgeCalls::Wait::resume(std::optional<MCPBridge::ToolAnswer> answer) {
  {
    std::lock_guard guard(lock);
    // The first ending stands; a later one must not replace an answer the waiter may already have
    // read.
    if (done_) return;
    done_ = true;
    answer_ = std::move(answer);
  }
  changed_.notify_all();
}

std::shared_ptr<BridgeCalls::Wait> BridgeCalls::call(const std::string& name, const JSONValue& arguments) {
  auto wait = std::shared_ptr<Wait>(new Wait(name, arguments));
  std::lock_guard guard(lock);
  if (closed_) return nullptr;
  waits_.push_back(wait);
  // The use and its result may already be here, in which case the call has ended before it is
  // returned.
  settleLocked();
  return wait;
}

void BridgeCalls::announce(const std::string& id, const std::string& name, const JSONValue& input) {
  std::lock_guard guard(lock);
  uses_.push_back({id, name, input, false});
  settleLocked();
}

void BridgeCalls::answer(const std::vector<std::pair<std::string, MCPBridge::ToolAnswer>>& results) {
  std::lock_guard guard(lock);
  for (const auto& [id, result] : results) results_[id] = result;
  settleLocked();
}

void BridgeCalls::drop(const MCPBridge::ToolAnswer& answer) {
  std::vector<std::shared_ptr<Wait>> taken;
  {
    std::lock_guard guard(lock);
    taken.swap(waits_);
    uses_.clear();
    results_.clear();
  }
  for (auto& wait : taken) wait->resume(answer);
}

void BridgeCalls::close() {
  std::vector<std::shared_ptr<Wait>> taken;
  {
    std::lock_guard guard(lock);
    closed_ = true;
    // Uses and results stay behind, but `closed_`, set under the same lock, keeps later calls from
    // taking them.
    taken.swap(waits_);
  }
  for (auto& wait : taken) wait->resume(std::nullopt);
}

std::size_t BridgeCalls::held() const {
  std::lock_guard guard(lock);
  return waits_.size();
}

void BridgeCalls::settleLocked() {
  // Earlier pairings are undone, so a call that took a use by name alone can give it up to an
  // exact match.
  for (auto& use : uses_) use.claimed = false;
  for (auto& wait : waits_) wait->id_.clear();
  // Exact matches go first for all calls. With calls read(a) and read(b) held and only the use
  // read(b) announced, the second call takes it; a single loose pass would have given it to the
  // first.
  for (const bool strict : {true, false}) {
    for (auto& wait : waits_) {
      if (!wait->id_.empty()) continue;
      for (auto& use : uses_) {
        if (use.claimed || use.name != wait->name_ || (strict && !(use.input == wait->input_))) continue;
        use.claimed = true;
        wait->id_ = use.id;
        break;
      }
    }
  }
  std::vector<std::shared_ptr<Wait>> remaining;
  for (auto& wait : waits_) {
    auto result = wait->id_.empty() ? results_.end() : results_.find(wait->id_);
    if (result == results_.end()) {
      remaining.push_back(wait);
      continue;
    }
    // Resuming only wakes the waiting thread; it never calls back into this object.
    wait->resume(std::move(result->second));
    results_.erase(result);
    // The use leaves with its call, or the next call of that name could claim it and wait for a
    // result already handed over.
    std::erase_if(uses_, [&](const Use& use) { return use.id == wait->id_; });
  }
  waits_ = std::move(remaining);
}

}  // namespace quv
