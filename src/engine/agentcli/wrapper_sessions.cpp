/*
 * Keeps the books of the process pool: which slot serves a conversation, which spare is on its
 * way, and which processes must go. The methods share one pattern: under `lock` they take slots
 * out of `list_` and collect them, then kill the agents once the lock is released. warm() starts a
 * spare on a worker, settle() admits it through addLocked(), and each admission arms a sweep timer
 * that re-arms itself while slots remain. Work in flight is outdated by counters, not stopped: a
 * generation for each key, raised when a warm-up is superseded, and an epoch for the whole pool,
 * raised by shutdown().
 */
#include "engine/agentcli/wrapper_sessions.h"

#include <algorithm>
#include <utility>

#include "engine/agentcli/codex_cli.h"
#include "engine/base/sha256.h"
#include "engine/stream/run_registry.h"

namespace quv {

namespace {

bool isPrefix(const WrapperSessions::Fingerprints& seen, const WrapperSessions::Fingerprints& fps) {
  // The size check has to come first, since std::equal reads as many elements of `fps` as `seen`
  // has.
  return seen.size() <= fps.size() && std::equal(seen.begin(), seen.end(), fps.begin());
}

void killAgents(const std::vector<std::shared_ptr<WrapperAgent>>& agents) {
  for (const auto& agent : agents) agent->kill();
}

void killSlots(const std::vector<WrapperSessions::SlotPtr>& slots) {
  for (const auto& slot : slots) slot->agent->kill();
}

}  // namespace

WrapperSessions& WrapperSessions::shared() {
  // Never destroyed: warm-ups and sweeps may still run while the process exits.
  static auto* pool = new std::shared_ptr<WrapperSessions>(make());
  return **pool;
}

std::shared_ptr<WrapperSessions> WrapperSessions::make(Clock& clock, Duration sweepEvery, Duration interruptWait) {
  return std::shared_ptr<WrapperSessions>(new WrapperSessions(clock, sweepEvery, interruptWait));
}

WrapperSessions::WrapperSessions(Clock& clock, Duration sweepEvery, Duration interruptWait)
    : clock_(clock), sweepEvery_(sweepEvery), interruptWait_(interruptWait) {}

WrapperSessions::~WrapperSessions() {
  if (sweep_ != 0) TimerService::shared().cancel(sweep_);
  // No lock is needed: a warm-up on a worker holds the pool by shared pointer, and a timed sweep
  // must first turn its weak pointer into one, so neither can be at work here.
  killSlots(list_);
}

std::string WrapperSessions::runDigest(const ModelRequest& request) {
  std::string text = request.system.value_or("");
  // The separators keep the fields apart. Reasoning switched off with no effort gives "off" in the
  // second field, while an effort spelled "off" lands in the third, so the two digests differ.
  text += '\0';
  if (request.reasoning.off) text += "off";
  text += '\0';
  text += request.reasoning.effort.value_or("");
  return SHA256::hex(text);
}

WrapperSessions::SlotPtr WrapperSessions::matchLocked(const std::string& key, const Fingerprints& fps,
                                                      const std::string& sys) const {
  SlotPtr best;
  for (const SlotPtr& slot : list_) {
    if (slot->busy || slot->key != key || slot->system != sys) continue;
    // For messages [a, b, c], a slot that has seen [a, b] fits and beats one with [a]. One with
    // [a, x] holds another conversation, and one with [a, b, c] has nothing new to be sent.
    if (slot->seen.empty() || slot->seen.size() >= fps.size() || !isPrefix(slot->seen, fps)) continue;
    if (slot->agent->isDead()) continue;
    if (!best || slot->seen.size() > best->seen.size()) best = slot;
  }
  return best;
}

std::shared_ptr<WrapperSessions::Latch> WrapperSessions::stoppingLocked(const std::string& key, const Fingerprints& fps,
                                                                        const std::string& sys) const {
  for (const SlotPtr& slot : list_) {
    // Busy slots count here, unlike in matchLocked(), so a caller can find the process it would
    // have matched and wait for its interrupt to end.
    if (slot->stopping && slot->key == key && slot->system == sys && slot->seen.size() < fps.size() &&
        isPrefix(slot->seen, fps)) {
      return slot->stopping;
    }
  }
  return nullptr;
}

WrapperSessions::SlotPtr WrapperSessions::takeSpare(const std::string& key, const std::string& sys,
                                                    const std::string& tools, std::stop_token stop) {
  std::shared_ptr<Warming> warming;
  {
    std::lock_guard guard(lock);
    auto found = warming_.find(key);
    if (found != warming_.end() && found->second->system == sys && found->second->tools == tools) {
      warming = found->second;
    }
  }
  // Waits without the lock, because settle() needs it to pool the spare; holding it here would
  // block the very warm-up being waited for.
  if (warming) warming->wait(stop);
  if (stop.stop_requested()) return nullptr;

  // The list is searched afresh after the wait: the warm-up may have failed or been superseded, or
  // another request may have taken its spare.
  std::lock_guard guard(lock);
  for (auto it = list_.begin(); it != list_.end(); ++it) {
    const SlotPtr& slot = *it;
    if (!slot->spare || slot->busy || slot->key != key || slot->system != sys || slot->tools != tools) continue;
    if (slot->agent->isDead()) continue;
    SlotPtr taken = slot;
    list_.erase(it);
    taken->spare = false;
    taken->busy = true;
    return taken;
  }
  return nullptr;
}

std::vector<WrapperSessions::SlotPtr> WrapperSessions::addLocked(const SlotPtr& slot, const Fingerprints& fps) {
  const MonoTime at = now();
  std::vector<SlotPtr> kept;
  std::vector<SlotPtr> gone;
  for (const SlotPtr& other : list_) {
    // A dead process is gone already, but its session still holds a private folder and a registered group.
    if (other->agent->isDead()) {
      gone.push_back(other);
    } else if (other->busy) {
      kept.push_back(other);
    } else if (other->pending.empty() && other->system == slot->system && !other->seen.empty() && !fps.empty() &&
               other->seen.front() == fps.front()) {
      // The same first message and digest mark the same conversation. A slot with pending tool
      // calls is spared by the test above, and a new spare comes with empty `fps`, so it
      // supersedes nothing.
      gone.push_back(other);  // an older process of the same conversation
    } else if (at - other->lastUse > idleLimit) {
      gone.push_back(other);
    } else {
      kept.push_back(other);
    }
  }
  // The limit yields to busy processes: with four of them busy there is nothing to evict, the loop
  // breaks, and the new slot becomes the fifth.
  while (kept.size() >= maxProcesses) {
    const auto i = evictable(kept);
    if (!i) break;
    // A spare may replace another spare but not a process that holds a conversation. It is then
    // handed back to be killed, yet the list is still replaced, since the slots already in `gone`
    // must leave the pool too.
    if (slot->spare && !kept[*i]->spare) {
      list_ = std::move(kept);
      armLocked();
      gone.push_back(slot);
      return gone;
    }
    gone.push_back(kept[*i]);
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(*i));
  }
  kept.push_back(slot);
  list_ = std::move(kept);
  armLocked();
  return gone;
}

bool WrapperSessions::add(const SlotPtr& slot, const Fingerprints& fps, std::uint64_t epoch) {
  std::vector<SlotPtr> gone;
  bool admitted = false;
  {
    std::lock_guard guard(lock);
    // Compared under the lock that also covers the admission, so a shutdown() cannot slip in
    // between and leave a process in the emptied pool.
    if (epoch == epoch_) {
      gone = addLocked(slot, fps);
      admitted = true;
    }
  }
  if (!admitted) {
    slot->agent->kill();
    return false;
  }
  killSlots(gone);
  return true;
}

std::optional<std::size_t> WrapperSessions::evictable(const std::vector<SlotPtr>& slots) {
  std::optional<std::size_t> choice;
  int choiceRank = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot& slot = *slots[i];
    if (slot.busy) continue;
    // Rank outweighs age: a spare used a second ago goes before a conversation idle for ten
    // minutes. `lastUse` decides only between slots of equal rank.
    const int rank = slot.spare ? 0 : slot.pending.empty() ? 1 : 2;
    if (!choice || rank < choiceRank || (rank == choiceRank && slot.lastUse < slots[*choice]->lastUse)) {
      choice = i;
      choiceRank = rank;
    }
  }
  return choice;
}

void WrapperSessions::warm(const std::string& key, const ModelRequest& request, Start start) {
  const std::string sys = runDigest(request);
  const std::string tools = codex_cli::toolSet(request.tools);
  std::vector<SlotPtr> gone;
  std::shared_ptr<Warming> made;
  {
    std::lock_guard guard(lock);
    std::erase_if(list_, [&](const SlotPtr& slot) {
      if (!slot->spare || slot->key == key) return false;
      gone.push_back(slot);
      return true;
    });
    for (auto it = warming_.begin(); it != warming_.end();) {
      if (it->first == key) {
        ++it;
        continue;
      }
      // The start itself runs on. Its warm-up still carries the old number, say 3 against 4 now,
      // so settle() will kill the agent it brings.
      ++generation_[it->first];
      it = warming_.erase(it);
    }
    // A spare of this key with another digest or tool set does not count, but it stays pooled
    // until settle() puts the new one in its place.
    const bool spared = std::any_of(list_.begin(), list_.end(), [&](const SlotPtr& slot) {
      return slot->spare && slot->key == key && slot->system == sys && slot->tools == tools && !slot->agent->isDead();
    });
    auto current = warming_.find(key);
    const bool underway =
        current != warming_.end() && current->second->system == sys && current->second->tools == tools;
    if (!spared && !underway) {
      // Raising the generation also outdates a warm-up of this key that is under way with another
      // digest or tool set.
      made = std::make_shared<Warming>(sys, tools, ++generation_[key], epoch_);
      warming_.insert_or_assign(key, made);
    }
  }
  killSlots(gone);
  if (!made) return;
  RunRegistry::shared().start(
      [self = shared_from_this(), key, request, start = std::move(start), made](std::stop_token quit) {
        auto agent = start(request, quit);
        // The spare is pooled before the latch opens, so a takeSpare() woken by finish() can find
        // it. A failed start settles with a null agent, which only clears the entry.
        self->settle(key, made, agent ? std::move(*agent) : nullptr);
        made->finish();
      });
}

void WrapperSessions::settle(const std::string& key, const std::shared_ptr<Warming>& warming,
                             std::shared_ptr<WrapperAgent> agent) {
  std::vector<std::shared_ptr<WrapperAgent>> doomed;
  {
    std::lock_guard guard(lock);
    // A newer warm-up may have taken over this key, so the entry goes only if it is still this
    // one.
    if (auto found = warming_.find(key); found != warming_.end() && found->second == warming) warming_.erase(found);
    if (!agent) return;
    auto generation = generation_.find(key);
    // The generation shows that no later warm-up replaced this one, the epoch that the pool was
    // not shut down meanwhile. Either mismatch dooms the agent.
    if (generation == generation_.end() || generation->second != warming->generation || epoch_ != warming->epoch) {
      doomed.push_back(std::move(agent));
    } else {
      std::erase_if(list_, [&](const SlotPtr& slot) {
        if (!slot->spare || slot->key != key) return false;
        doomed.push_back(slot->agent);
        return true;
      });
      auto slot = std::make_shared<Slot>();
      slot->agent = std::move(agent);
      slot->key = key;
      slot->system = warming->system;
      slot->tools = warming->tools;
      slot->spare = true;
      slot->lastUse = now();
      // The slots returned can include the new one itself, when the pool is full of processes that
      // a spare may not push out.
      for (const SlotPtr& gone : addLocked(slot, {})) doomed.push_back(gone->agent);
    }
  }
  killAgents(doomed);
}

void WrapperSessions::drop(const SlotPtr& slot) {
  {
    std::lock_guard guard(lock);
    std::erase(list_, slot);
  }
  slot->agent->kill();
}

void WrapperSessions::armLocked() {
  if (sweep_ != 0 || list_.empty()) return;
  // Each armed timer carries its own number, by which sweep() recognises a callback that has been
  // overtaken.
  const std::uint64_t round = ++sweepRound_;
  // The timer thread only hands the sweep to a worker: the sweep takes the lock and kills processes.
  sweep_ = TimerService::shared().after(sweepEvery_, [weak = weak_from_this(), round] {
    RunRegistry::shared().start([weak, round](std::stop_token) {
      if (auto self = weak.lock()) self->sweep(round);
    });
  });
}

void WrapperSessions::sweepStale() { sweep(std::nullopt); }

void WrapperSessions::sweep(std::optional<std::uint64_t> round) {
  std::vector<SlotPtr> gone;
  TimerService::Id superseded = 0;
  {
    std::lock_guard guard(lock);
    // Cancelling can come too late for a callback already handed to a worker. It is stopped here
    // instead: shutdown() leaves `sweep_` at 0, and a later arming raises the round. A direct call
    // carries no round and goes ahead.
    if (round && (*round != sweepRound_ || sweep_ == 0)) return;
    if (!round) superseded = sweep_;
    // Cleared before armLocked() below, which would otherwise take the old timer for a live one
    // and arm nothing.
    sweep_ = 0;
    const MonoTime at = now();
    std::erase_if(list_, [&](const SlotPtr& slot) {
      // A dead process goes even when its slot is busy; a live one must be idle for more than 900
      // s, so at exactly 900 s it stays.
      if (!slot->agent->isDead() && (slot->busy || at - slot->lastUse <= idleLimit)) return false;
      gone.push_back(slot);
      return true;
    });
    armLocked();
  }
  if (superseded != 0) TimerService::shared().cancel(superseded);
  killSlots(gone);
}

void WrapperSessions::shutdown() {
  std::vector<SlotPtr> gone;
  TimerService::Id armed = 0;
  {
    std::lock_guard guard(lock);
    armed = std::exchange(sweep_, 0);
    gone = std::exchange(list_, {});
    // Raised in the same locked step that empties the list, so a process started before this point
    // and admitted later with the old epoch is killed instead of pooled.
    ++epoch_;
  }
  if (armed != 0) TimerService::shared().cancel(armed);
  killSlots(gone);
}

std::shared_ptr<WrapperSessions::Warming> WrapperSessions::warmingLocked(const std::string& key) const {
  auto found = warming_.find(key);
  return found == warming_.end() ? nullptr : found->second;
}

std::size_t WrapperSessions::size() const {
  std::lock_guard guard(lock);
  return list_.size();
}

}  // namespace quv
