// The one shape in which every workflow check reports: a validator's result with its status and findings,
// and the fold of a list of results into one status.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/json/jv.h"

namespace quv::workflow {

// One violation or obstacle a validator found.
struct WorkflowCheckFinding {
  std::string code;                 // snake_case, optionally "code:suffix"; the part before ":" picks the message
  std::optional<std::string> path;  // where in the checked document ("$", "a/b", a field name); none: the whole input
  std::string message;              // for the user

  friend bool operator==(const WorkflowCheckFinding&, const WorkflowCheckFinding&) = default;
};

struct WorkflowCheckResult {
  // Declared in the order in which statuses are listed elsewhere.
  enum class Status { passed, failed, blocked, notRun };

  std::string validator;  // "issue-schema", "gitlab-create", …
  Status status = Status::passed;
  std::vector<WorkflowCheckFinding> findings;  // in the order found; empty for a pass

  // "passed", "failed", "blocked", "not_run".
  static std::string_view statusText(Status status);
  // Exactly one of the four texts, case included; nothing for any other text.
  static std::optional<Status> statusFromText(std::string_view text);

  // The one status of a list: blocked (which ends the scan) over failed over not run over passed; a list in
  // which nothing ran, the empty list included, is not run.
  static Status overall(const std::vector<WorkflowCheckResult>& results);

  // {"validator", "status", "findings": [{"code", "path", "message"}…]} in that key order; "path" only when
  // the finding has a path that is not empty.
  JObject json() const;
  // One such object per result, in list order.
  static JArray json(const std::vector<WorkflowCheckResult>& results);

  friend bool operator==(const WorkflowCheckResult&, const WorkflowCheckResult&) = default;
};

}  // namespace quv::workflow
