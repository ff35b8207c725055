/*
 * Reads an edit document and reports it as two check results, lifecycle first and contract
 * revision second. validate decodes the bytes into an edit and passes it to run, which takes the
 * lifecycle judgement from checkEdit and works out the revision result from the contract blocks of
 * the two bodies. The two judgements are independent, so a failed lifecycle does not hide the
 * revision findings. A document that cannot be decoded still gives both results, so a caller finds
 * the same two validators either way.
 */
#include <charconv>

#include "engine/base/text.h"
#include "engine/workflow/contract/contract_file.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/lifecycle/lifecycle_edit_check.h"
#include "engine/workflow/lifecycle/lifecycle_states.h"
#include "engine/workflow/lifecycle/revision_rules.h"

namespace quv::workflow::Lifecycle {
namespace {

constexpr std::string_view kPrefix = "json: cannot unmarshal ";

// A field's value: the key by its exact name, else the first key in document order whose lower-cased text
// is the name; nothing when absent or null.
const JV* lookup(const JObject& document, std::string_view key) {
  const JV* value = document[key];
  // Only an absent exact key opens the search by lower case. With "body": null and "Body": "x" the
  // exact key wins, and the field counts as not given.
  if (value == nullptr) {
    for (const JMember& m : document.members()) {
      if (text::lowercased(m.key) == key) {
        value = &m.value;
        break;
      }
    }
  }
  return value == nullptr || value->isNull() ? nullptr : value;
}

std::string fieldText(std::string_view field, std::string_view type) {
  return std::string(kPrefix) + "into Go struct field ." + std::string(field) + " of type " + std::string(type);
}

std::expected<std::int64_t, std::string> readIID(const JV& value) {
  const JNumber* number = value.number();
  if (number == nullptr) {
    return std::unexpected(std::string(kPrefix) + JSONV::typeName(value) + " into Go struct field .issue_iid of type int");
  }
  const std::string& literal = number->literal;
  std::int64_t out = 0;
  const char* end = literal.data() + literal.size();
  const auto [at, error] = std::from_chars(literal.data(), end, out);
  // All three tests are needed to accept only whole numbers in range. For 1e3 the parse stops at
  // the "e", short of the end; 9223372036854775808 is one above the largest 64-bit value and gives
  // a range error.
  if (!number->isInt() || error != std::errc() || at != end) {
    return std::unexpected(std::string(kPrefix) + "number " + literal + " into Go struct field .issue_iid of type int");
  }
  return out;
}

std::expected<void, std::string> readText(const JObject& document, std::string_view key, std::string& into) {
  const JV* value = lookup(document, key);
  // An absent or null field is no error: the target keeps the value it had, which is the empty
  // default for a new edit.
  if (value == nullptr) return {};
  if (const std::string* s = value->string()) {
    into = *s;
    return {};
  }
  return std::unexpected(fieldText(key, "string"));
}

WorkflowCheckFinding plain(std::string code, std::string message) {
  return WorkflowCheckFinding{std::move(code), std::nullopt, std::move(message)};
}
// A violation has no sentence of its own here, so the code serves as the message too.
WorkflowCheckFinding plain(const std::string& code) { return plain(code, code); }

std::vector<WorkflowCheckResult> unreadable(const std::string& message) {
  std::vector<WorkflowCheckResult> out;
  // The same validators in the same order as run gives them.
  for (std::string_view validator : {lifecycleValidator, revisionValidator}) {
    out.push_back({std::string(validator), WorkflowCheckResult::Status::blocked, {plain("unreadable_input", message)}});
  }
  return out;
}

WorkflowCheckResult revisionResult(const LifecycleEdit& edit) {
  WorkflowCheckResult result{std::string(revisionValidator), WorkflowCheckResult::Status::passed, {}};
  const auto candidate = ContractFile::extract(edit.body);
  // Without a readable contract in the new body there is nothing to judge, so the result is
  // blocked, not failed.
  if (!candidate) {
    result.status = WorkflowCheckResult::Status::blocked;
    result.findings.push_back(plain(candidate.error().code));
    return result;
  }
  std::optional<JObject> current;
  if (edit.previousBody) {
    // An earlier body whose contract cannot be extracted is treated like no earlier body: current
    // stays empty and the revision is judged without a predecessor.
    if (auto earlier = ContractFile::extract(*edit.previousBody)) current = std::move(*earlier);
  }
  // Null when there is no earlier contract, when it has no contract_metadata object, or when that
  // object lacks the revision.
  const JV currentRevision = current ? member(member(*current, "contract_metadata"), "semantic_revision") : JV();
  for (const std::string& v : authorizeRevision(*candidate, current, currentRevision)) result.findings.push_back(plain(v));
  if (!result.findings.empty()) result.status = WorkflowCheckResult::Status::failed;
  return result;
}

}  // namespace

std::expected<LifecycleEdit, std::string> decodeEdit(std::string_view bytes) {
  auto decoded = JSONV::decode(bytes);
  if (!decoded) return std::unexpected(decoded.error().description);
  // This pointer leads into decoded, which must therefore stay alive and unchanged until the edit
  // is filled.
  const JObject* document = decoded->object();
  if (document == nullptr) {
    return std::unexpected(std::string(kPrefix) + JSONV::typeName(*decoded) + " into Go value of type edit");
  }
  LifecycleEdit edit;
  // The actor is fixed here; an actor written in the document is not read.
  edit.actor = std::string(validateActor);
  // The fields are read in a fixed order and the first failure ends the reading. With a bad body
  // and a bad issue_iid, the issue_iid is reported wherever the two stand in the document.
  if (const JV* iid = lookup(*document, "issue_iid")) {
    auto number = readIID(*iid);
    if (!number) return std::unexpected(std::move(number.error()));
    edit.iid = *number;
  }
  if (const JV* labels = lookup(*document, "labels")) {
    const JArray* items = labels->array();
    if (items == nullptr) return std::unexpected(fieldText("labels", "[]string"));
    for (const JV& item : *items) {
      if (item.string() == nullptr) return std::unexpected(fieldText("labels", "string"));
      edit.labels.push_back(*item.string());
    }
  }
  if (auto read = readText(*document, "updated_at", edit.updatedAt); !read) return std::unexpected(read.error());
  // An empty string is kept as a previous body, while null or an absent key leaves it unset.
  // Completion reconciliation answers the two differently: unset fails at once, an empty text goes
  // on to contract extraction.
  if (const JV* previous = lookup(*document, "previous_body")) {
    if (previous->string() == nullptr) return std::unexpected(fieldText("previous_body", "string"));
    edit.previousBody = *previous->string();
  }
  if (auto read = readText(*document, "body", edit.body); !read) return std::unexpected(read.error());
  if (auto read = readText(*document, "action", edit.action); !read) return std::unexpected(read.error());
  // These three are taken over as any JSON kind; whether a facts value is an object is tested when
  // a reconciliation uses it.
  for (auto [key, field] : {std::pair{"lifecycle_audit_record", &LifecycleEdit::auditRecord},
                            std::pair{"completion_reconciliation", &LifecycleEdit::completion},
                            std::pair{"origin_reconciliation", &LifecycleEdit::origin}}) {
    if (const JV* value = lookup(*document, key)) edit.*field = *value;
  }
  return edit;
}

std::vector<WorkflowCheckResult> run(const LifecycleEdit& edit) {
  const LifecycleOutcome outcome = checkEdit(edit);
  WorkflowCheckResult lifecycle{std::string(lifecycleValidator), LifecycleOutcome::resultStatus(outcome.status), {}};
  // Findings are copied only for an outcome that did not pass, so a passed result has an empty
  // list.
  if (outcome.status != LifecycleOutcome::Status::passed) {
    for (const std::string& v : outcome.violations) lifecycle.findings.push_back(plain(v));
  }
  return {std::move(lifecycle), revisionResult(edit)};
}

std::vector<WorkflowCheckResult> validate(std::string_view bytes) {
  auto edit = decodeEdit(bytes);
  if (!edit) return unreadable(edit.error());
  return run(*edit);
}

}  // namespace quv::workflow::Lifecycle
