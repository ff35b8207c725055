// OrchState: one session's orchestrator channel in this app, shared by the registry `orchStates` and the
// channel's own loop. Tasks and callbacks hold it weakly; "the same state" means the same pointer. Main
// thread only, except `box`, which the push stream's header source reads under its own lock.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "app/model/runtime/main_event.h"
#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/serial_chain.h"
#include "engine/base/clock.h"
#include "engine/workgroups/orch_channel_setup.h"

namespace quv {
class DispatchPush;
}

namespace quv::app {

struct OrchState {
  using Ids = std::set<std::string, std::less<>>;

  OrchState(std::string sid, std::string group) : sid(std::move(sid)), group(std::move(group)) {}

  std::string sid;
  // The product the session registers as; found from its folder when the loop starts.
  std::string product;
  // The workgroup id; empty until known.
  std::string group;
  bool registered = false;
  // The earliest time of the next registration attempt.
  MonoTime nextRegister{};
  // A registration failure, and an inbox failure since the last good answer, were told.
  bool failTold = false;
  bool inboxFailTold = false;
  // Messages taken up or skipped (never handled again), those whose skip was told, and requests that came
  // while the session could not take them.
  Ids seen;
  Ids told;
  Ids pending;
  // The channel of a single orchestrator without background members; its folder's solo lock is held for it.
  bool solo = false;
  // The last inbox look; none for never.
  std::optional<MonoTime> lastLook;
  // Stops the channel loop; none until the loop is started.
  std::optional<std::stop_source> task;
  // The channel's push stream, while one runs.
  std::shared_ptr<DispatchPush> push;
  // The dispatch id the session is published under, shared with the push stream's header source.
  std::shared_ptr<orch_channel::SessionBox> box = std::make_shared<orch_channel::SessionBox>();
  // The handling chain: batches of messages handled one after another, in the order they came.
  std::unique_ptr<SerialChain> chain = std::make_unique<SerialChain>();
  // Prompts of requests already taken up whose run the session refused; they run once it takes them.
  std::vector<std::string> refused;
  // The loop's current pause and its timer; the quit ends the pause at once.
  std::shared_ptr<MainEvent> nap;
  MainTimer napTimer;
};

}  // namespace quv::app
