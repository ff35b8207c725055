// ApprovalCenter: the queue of one run's tool-approval questions. The agent asks through handler() from its
// own threads and each call waits; the app shows `pending()` (always the oldest question) and answers it
// with answer(), or denies every waiting question with cancelAll() when the run ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/agent/agent.h"
#include "engine/foundation/approval.h"
#include "engine/foundation/run_stopped.h"

namespace quv {

class ApprovalCenter final : public std::enable_shared_from_this<ApprovalCenter> {
 public:
  // The answer of a question whose centre no longer exists.
  static constexpr std::string_view appClosed = "the app closed";
  // The reasons the app passes to cancelAll.
  static constexpr std::string_view runStopped = runStoppedReason;
  static constexpr std::string_view remoteInterrupt = "interrupted from a remote device";

  // A centre is always shared: the handlers hold it weakly.
  static std::shared_ptr<ApprovalCenter> make();

  // A new approval callback for an agent. It holds the centre weakly: once the centre is gone it answers
  // deny with "the app closed" at once; otherwise it asks and blocks its thread until the question is
  // answered, keeping the centre alive meanwhile.
  Agent::Approval handler();
  // Queues the question and blocks until answer() or cancelAll() reaches it.
  ApprovalDecision ask(ToolApprovalRequest request);
  // Answers the oldest waiting question; without one the answer is dropped.
  void answer(ApprovalDecision decision);
  // Denies every waiting question with `reason`, oldest first. A question asked while it runs joins a
  // fresh queue and waits.
  void cancelAll(std::string_view reason);

  // The question shown now: the oldest waiting one.
  std::optional<ToolApprovalRequest> pending() const;
  // How many questions wait, the shown one included.
  std::size_t waitingCount() const;
  // Called after `pending()` took a different value, outside the lock, on the thread that changed it.
  void setOnChange(std::function<void()> onChange);

 private:
  struct Slot {
    ToolApprovalRequest request;
    std::optional<ApprovalDecision> answer;
  };
  struct Key {};

 public:
  explicit ApprovalCenter(Key) {}

 private:
  // Brings `pending_` to the head of `waiting_` (under the lock); gives the callback to run when it changed.
  std::function<void()> updatePending();

  mutable std::mutex lock;
  std::condition_variable answered_;
  std::deque<std::shared_ptr<Slot>> waiting_;
  std::optional<ToolApprovalRequest> pending_;
  std::function<void()> onChange_;
};

}  // namespace quv
