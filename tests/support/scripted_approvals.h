// ScriptedApprovals: answers approval requests with scripted decisions in order (then with `fallback`)
// and records every request.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/foundation/approval.h"

namespace quv::test {

class ScriptedApprovals final : public std::enable_shared_from_this<ScriptedApprovals> {
 public:
  explicit ScriptedApprovals(std::vector<ApprovalDecision> answers = {},
                             ApprovalDecision fallback = ApprovalDecision::deny("not scripted"))
      : answers_(answers.begin(), answers.end()), fallback_(std::move(fallback)) {}

  ApprovalDecision answer(const ToolApprovalRequest& request) {
    std::lock_guard g(lock);
    requests_.push_back(request);
    if (answers_.empty()) return fallback_;
    ApprovalDecision d = answers_.front();
    answers_.pop_front();
    return d;
  }
  // The callback an agent takes; it keeps this object alive.
  std::function<ApprovalDecision(const ToolApprovalRequest&)> callback() {
    return [self = shared_from_this()](const ToolApprovalRequest& r) { return self->answer(r); };
  }
  std::vector<ToolApprovalRequest> requests() const {
    std::lock_guard g(lock);
    return requests_;
  }

 private:
  mutable std::mutex lock;
  std::deque<ApprovalDecision> answers_;
  ApprovalDecision fallback_;
  std::vector<ToolApprovalRequest> requests_;
};

}  // namespace quv::test
