// LifecycleEdit: one edit of an issue that carries a contract, as lifecycle judgement reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/workflow/json/jv.h"

namespace quv::workflow {

struct LifecycleEdit {
  std::int64_t iid = 0;             // the issue number
  std::vector<std::string> labels;  // the owner label is among them
  std::string updatedAt;            // the update time; a record's timestamp
  std::optional<std::string> previousBody;  // the body before the edit, when there is one
  std::string body;                         // the body after the edit, with its contract block
  std::string actor;
  std::string action;  // "", "edited", "closed", "completion-reconciliation" or "origin-reconciliation"
  JV auditRecord;      // the latest audit comment's record object, null when there is none
  JV completion;       // completion reconciliation facts, else null
  JV origin;           // origin reconciliation facts, else null

  friend bool operator==(const LifecycleEdit&, const LifecycleEdit&) = default;
};

}  // namespace quv::workflow
