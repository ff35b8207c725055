/*
 * Starts a run's state with its approval center and prompt queue already made.
 */
#include "app/model/sessions/state/session_run.h"

namespace quv::app {

SessionRun::SessionRun(std::string id, WallTime start)
    : id(std::move(id)), start(start), approvals(ApprovalCenter::make()), queue(std::make_shared<PromptQueue>()) {}

}  // namespace quv::app
