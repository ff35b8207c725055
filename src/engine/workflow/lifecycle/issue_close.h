// The close and note transactions. prepareClose checks, reading but never writing, whether the session's
// agent may close an issue now; executeClose, after the user confirmed, rechecks freshness, leaves the
// closing comment and reads it back, closes the issue and reads it back. addNote leaves one plain comment and
// reads it back. A plain comment never carries the lifecycle audit markers. Nothing throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/gitlab/gitlab_issue_records.h"
#include "engine/workflow/lifecycle/issue_platform.h"
#include "engine/workflow/lifecycle/issue_transaction_model.h"

namespace quv::workflow {

// What prepareClose hands to executeClose.
struct IssueClosePlan {
  std::int64_t iid = 0;
  gitlab::Issue current;  // as read while planning
  std::string token;      // the freshness token of current
  std::string state;      // the contract's workflow state, for the preview; empty when it has none
  std::string note;       // the closing comment, as given; empty for none
  friend bool operator==(const IssueClosePlan&, const IssueClosePlan&) = default;
};

namespace IssueTransaction {

struct PreparedClose {
  std::optional<IssueClosePlan> plan;
  IssueReport report;
};
struct NoteWrite {
  WorkflowCheckResult result;  // "platform-note"
  bool tried = false;          // the platform's comment write was called
};

PreparedClose prepareClose(IssuePlatform& platform, std::int64_t iid, std::string_view session, std::string_view actor,
                           std::string_view note);
IssueReport executeClose(IssuePlatform& platform, const IssueClosePlan& plan, IssueReport report);
IssueReport addNote(IssuePlatform& platform, std::int64_t iid, std::string_view body);

// A blocked "platform-note" result when the text may not be posted (blank, or holding an audit marker).
std::optional<WorkflowCheckResult> checkNoteText(std::string_view text);
// Checks, writes and reads back one comment.
NoteWrite writeNote(IssuePlatform& platform, std::int64_t iid, std::string_view text);
// The written comment found again with the same text (white space at the ends aside).
WorkflowCheckResult noteReadback(IssuePlatform& platform, std::int64_t iid, std::int64_t noteID, std::string_view text);

}  // namespace IssueTransaction
}  // namespace quv::workflow
