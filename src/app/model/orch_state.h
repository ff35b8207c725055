// OrchState: one session's orchestrator channel in this app, shared by the registry `orchStates` and the
// channel's own loop. Tasks and callbacks hold it weakly; "the same state" means the same pointer.
#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace quv {
class DispatchPush;
}

namespace quv::app {

struct OrchState {
  OrchState(std::string sid, std::string group) : sid(std::move(sid)), group(std::move(group)) {}

  std::string sid;
  // The workgroup id; empty until known.
  std::string group;
  // The channel of a single orchestrator without background members; its folder's solo lock is held for it.
  bool solo = false;
  // Stops the channel loop; none until the loop is started.
  std::optional<std::stop_source> task;
  // The channel's push stream, while one runs.
  std::shared_ptr<DispatchPush> push;
};

}  // namespace quv::app
