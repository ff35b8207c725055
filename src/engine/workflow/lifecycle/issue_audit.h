// IssueAudit: the lifecycle audit record and the comment that carries it. Every guarded lifecycle write
// leaves one comment: a short Korean summary, the sentence that it is an immutable record, and the record
// itself as one line of compact JSON between two HTML-comment markers. Later transactions read those
// comments back as their authority; an edited, system, duplicated or malformed comment is never a record.
// Also the closing-keyword test on a merge request's text and the basis text of a completion
// reconciliation. Everything here is pure.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/issue_template.h"
#include "engine/workflow/gitlab/gitlab_issue_records.h"
#include "engine/workflow/json/jv.h"
#include "engine/workflow/lifecycle/lifecycle_record.h"

namespace quv::workflow::IssueAudit {

inline constexpr std::string_view kStartMarker = "<!-- agent-workflow-lifecycle-audit:v1:start";
inline constexpr std::string_view kEndMarker = "agent-workflow-lifecycle-audit:v1:end -->";
inline constexpr std::string_view kRecordType = "issue-lifecycle-transaction-audit";
inline constexpr std::string_view kBasisPrefix = "gitlab:issues:completion-reconciliation:";

// One audit record read back, with the comment it came from.
struct Record {
  gitlab::Note note;
  JObject record;
  friend bool operator==(const Record&, const Record&) = default;
};

// The record's 38 members in their fixed order as one compact JSON object, every text (keys too) through
// JSONIndent::encodeString with "<", ">" and "&" then written as \u003c, \u003e and \u0026. Fails with
// "lifecycle record field is <type>, not text" when a state-like field holds neither a string nor null.
std::expected<std::string, IssueDraftError> payload(const LifecycleRecord& record);
// The whole comment for a record and the payload made from it; `approval` is written only for the two
// reconciliations.
std::string note(const LifecycleRecord& record, std::string_view payload, std::string_view approval);
// Folded to one line (runs of white space to one space, none at either end) with "<!--" and "-->" defused
// as "‹!--" and "--›".
std::string oneLine(std::string_view text);
// How many times `marker` occurs, matches never overlapping; 0 for an empty marker.
std::size_t occurrences(std::string_view text, std::string_view marker);
// The audit block as one ICU pattern: the start marker, white space, the record (group 1, lazily up to the
// first end marker), white space and the end marker.
inline constexpr std::string_view kBlockPattern =
    "(?s)\\Q<!-- agent-workflow-lifecycle-audit:v1:start\\E[\\t\\n\\x0C\\r ]*(.*?)[\\t\\n\\x0C\\r ]*"
    "\\Qagent-workflow-lifecycle-audit:v1:end -->\\E";
// The text of kBlockPattern's first match (group 1), found by a linear scan; nothing when it does not match.
std::optional<std::string_view> blockText(std::string_view body);
// The audit record a note holds: not a system note, never edited, exactly one start marker and one block,
// whose text is a JSON object.
std::optional<JObject> record(const gitlab::Note& note);
// The records of the notes that hold one, in the notes' order.
std::vector<Record> records(const std::vector<gitlab::Note>& notes);
// Whether the text closes issue `issue` with a closing keyword ("Closes #12", "fixes: issue #3, #7 and #12").
bool closesIssue(std::string_view text, std::int64_t issue);
// "gitlab:issues:completion-reconciliation:!<mr>@<sha>".
std::string evidenceBasis(std::int64_t mergeRequest, std::string_view sha);

}  // namespace quv::workflow::IssueAudit
