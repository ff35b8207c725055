// WrapperSessions: the pool of warm wrapped CLI processes. A request goes to the idle process that already holds its
// conversation; a spare started ahead of need takes the start-up off a new conversation; at most four processes stay
// alive while any can be evicted, idle ones end after 900 s, and shutdown() ends them all.
//
// One mutex, `lock`, guards the pool and every mutable field of its slots. Functions named ...Locked need it held;
// they call out only to WrapperAgent::isDead and never kill. kill() always runs after the lock is released.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/agentcli/wrapper_agent.h"
#include "engine/agentcli/wrapper_error.h"
#include "engine/agentcli/wrapper_latch.h"
#include "engine/agentcli/wrapper_race.h"
#include "engine/base/clock.h"
#include "engine/base/timer.h"
#include "engine/foundation/model_provider.h"
#include "engine/foundation/model_request.h"

namespace quv {

class WrapperSessions : public std::enable_shared_from_this<WrapperSessions> {
 public:
  using Latch = WrapperLatch;
  template <class T>
  using Race = WrapperRace<T>;
  using Fingerprints = std::vector<std::string>;
  // Starts one process for a request; the provider supplies it. A stop on the token asks it to give up.
  using Start =
      std::function<std::expected<std::shared_ptr<WrapperAgent>, WrapperError>(const ModelRequest&, std::stop_token)>;

  static constexpr std::size_t maxProcesses = 4;
  static constexpr Duration idleLimit = std::chrono::seconds(900);

  // One admitted process. Compared by identity; its mutable fields are read and written under the pool's lock.
  struct Slot {
    std::shared_ptr<WrapperAgent> agent;
    std::string key;                   // the launch identity chosen by the provider
    std::string system;                // the run digest of the request the process was started for
    Fingerprints seen;                 // the messages the process holds, in order; empty for a spare
    std::vector<std::string> pending;  // tool-use ids of its last answer that await results
    bool busy = false;
    MonoTime lastUse{};
    bool spare = false;
    std::string tools;                // a spare's tool-set signature; empty for a process started for a request
    std::shared_ptr<Latch> stopping;  // set while an interrupt is in progress
  };
  using SlotPtr = std::shared_ptr<Slot>;

  // One warm-up in flight; finished when it has settled, whether a process came up or not.
  struct Warming : Latch {
    Warming(std::string system, std::string tools, std::uint64_t generation, std::uint64_t epoch)
        : system(std::move(system)), tools(std::move(tools)), generation(generation), epoch(epoch) {}
    const std::string system;
    const std::string tools;
    const std::uint64_t generation;
    const std::uint64_t epoch;
  };

  // The process-wide pool on the system clock.
  static WrapperSessions& shared();
  // A pool of its own (tests): `clock` stamps and ages the slots; the idle sweep runs `sweepEvery` after an admission.
  static std::shared_ptr<WrapperSessions> make(Clock& clock = Clock::system(),
                                               Duration sweepEvery = std::chrono::seconds(60),
                                               Duration interruptWait = std::chrono::seconds(2));
  ~WrapperSessions();  // kills what is still pooled
  WrapperSessions(const WrapperSessions&) = delete;
  WrapperSessions& operator=(const WrapperSessions&) = delete;

  // SHA-256 hex of the system text, "off" when reasoning is off, and the effort, NUL-separated. A process serves only
  // requests with the digest it was started with.
  static std::string runDigest(const ModelRequest& request);

  mutable std::mutex lock;

  // The idle, live slot of this key and digest whose `seen` is the longest non-empty proper prefix of `fps` (the
  // earliest of a tie). The caller marks it busy before releasing the lock.
  SlotPtr matchLocked(const std::string& key, const Fingerprints& fps, const std::string& sys) const;
  // The latch of this conversation's process while it is being interrupted.
  std::shared_ptr<Latch> stoppingLocked(const std::string& key, const Fingerprints& fps, const std::string& sys) const;
  // Takes a fitting spare out of the pool (busy, no longer spare), first waiting for a fitting warm-up in flight.
  // None when there is no spare or `stop` is requested.
  SlotPtr takeSpare(const std::string& key, const std::string& sys, const std::string& tools,
                    std::stop_token stop = {});
  // Admits `slot`; gives the slots whose agents the caller must kill once the lock is released (dead, superseded,
  // idle too long, evicted, or `slot` itself when it is a spare refused by a full pool).
  std::vector<SlotPtr> addLocked(const SlotPtr& slot, const Fingerprints& fps);
  // Admits `slot` unless the pool was shut down since `epoch`, in which case its agent is killed and false returned.
  bool add(const SlotPtr& slot, const Fingerprints& fps, std::uint64_t epoch);
  // Which slot goes first: a spare, then without pending calls, then with; the least recently used of a rank. None
  // when every slot is busy. Needs the lock held.
  static std::optional<std::size_t> evictable(const std::vector<SlotPtr>& slots);
  // Starts a spare for this key, digest and tool set on a worker unless one is pooled or on its way; spares and
  // warm-ups of other keys go.
  void warm(const std::string& key, const ModelRequest& request, Start start);
  // Ends a warm-up: its agent becomes the key's spare, or is killed when the warm-up was superseded meanwhile.
  void settle(const std::string& key, const std::shared_ptr<Warming>& warming, std::shared_ptr<WrapperAgent> agent);
  // Removes the slot (if pooled) and kills its agent.
  void drop(const SlotPtr& slot);
  // Schedules the idle sweep unless one is scheduled or the pool is empty.
  void armLocked();
  // Removes dead slots and idle ones past the limit, kills them, and re-arms while anything is pooled.
  void sweepStale();
  // Kills every pooled process, busy or not, and starts a new epoch: warm-ups and requests of the old one cannot
  // admit their processes any more.
  void shutdown();

  // Runs one model request on a pooled process: the one holding its conversation, a spare, or a new one made by
  // `start`. Returns at once; a process matched here is busy before the call returns. The stream gives the
  // process's deltas as they come, then its blocks, one usage and a finish ("tool_use" or "end_turn"). Dropping
  // the stream interrupts the turn; the process stays pooled when it answers the interrupt in time.
  ProviderStream stream(const std::string& key, const ModelRequest& request, Start start);
  // Runs the process's turn and records what it now holds. A turn cut by `stop` (or by a cancellation) of a live
  // process is interrupted; any other failure drops the slot.
  std::expected<WrapperStep, WrapperError> finish(const SlotPtr& slot, const Fingerprints& fps,
                                                  const WrapperEvents& emit, std::stop_token stop);
  // Interrupts a cut turn on a worker and returns at once. The slot stays busy with its `stopping` latch set until
  // the agent answers (kept, idle, holding `fps`) or fails to within `interruptWait` (dropped).
  void interrupt(const SlotPtr& slot, const Fingerprints& fps);
  // Whether `operation` succeeded within `limit` (real time); its token is stopped when the time is up or on a stop on
  // `stop`, which also gives false.
  static bool within(Duration limit, const std::function<std::expected<void, WrapperError>(std::stop_token)>& operation,
                     std::stop_token stop = {});
  // Writes a user message on a worker, so a write blocked on a full pipe never holds the caller: a stop on `stop`
  // ends the wait at once and the write's outcome is dropped.
  static std::expected<void, WrapperError> send(const std::shared_ptr<WrapperAgent>& agent, std::string text,
                                                std::stop_token stop);
  // Starts a process on a worker with a stop of its own, which a stop on `stop` requests; an agent that comes up
  // after the caller left is killed.
  static std::expected<std::shared_ptr<WrapperAgent>, WrapperError> start(const Start& start,
                                                                          const ModelRequest& request,
                                                                          std::stop_token stop);

  // The time that stamps and ages the slots.
  MonoTime now() const { return clock_.monotonic(); }
  Duration interruptWait() const { return interruptWait_; }
  std::uint64_t epochLocked() const { return epoch_; }
  const std::vector<SlotPtr>& listLocked() const { return list_; }
  std::shared_ptr<Warming> warmingLocked(const std::string& key) const;
  bool sweepArmedLocked() const { return sweep_ != 0; }
  std::size_t size() const;

 private:
  WrapperSessions(Clock& clock, Duration sweepEvery, Duration interruptWait);
  // The sweep of the armed round; a stale round (the pool was shut down or re-armed since) does nothing.
  void sweep(std::optional<std::uint64_t> round);

  Clock& clock_;
  const Duration sweepEvery_;
  const Duration interruptWait_;
  std::vector<SlotPtr> list_;
  std::map<std::string, std::shared_ptr<Warming>, std::less<>> warming_;
  std::map<std::string, std::uint64_t, std::less<>> generation_;
  std::uint64_t epoch_ = 0;
  TimerService::Id sweep_ = 0;  // 0: none armed
  std::uint64_t sweepRound_ = 0;
};

}  // namespace quv
