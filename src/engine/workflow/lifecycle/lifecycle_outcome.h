// LifecycleOutcome: the judgement of a lifecycle edit or of a reconciliation record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/lifecycle/lifecycle_record.h"

namespace quv::workflow {

struct LifecycleOutcome {
  // passed: no violation; failed: a rule is broken; blocked: the input could not be read well enough to judge.
  enum class Status { passed, failed, blocked };

  Status status = Status::passed;
  std::string transaction;
  std::string contractRevision;
  std::string note;
  std::vector<std::string> violations;  // in the order found
  std::optional<LifecycleRecord> record;

  // "passed", "failed" or "blocked".
  static std::string_view raw(Status status);
  // The status of one of those texts exactly; nothing for any other text.
  static std::optional<Status> parse(std::string_view text);
  // The check status of the same name.
  static WorkflowCheckResult::Status resultStatus(Status status);

  friend bool operator==(const LifecycleOutcome&, const LifecycleOutcome&) = default;
};

}  // namespace quv::workflow
