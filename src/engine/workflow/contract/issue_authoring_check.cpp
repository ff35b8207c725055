/*
 * Loads the authoring rules, decodes the document, checks its outer shape and then lets the rules
 * judge the fields. Trouble in the first three steps gives a blocked result with one finding,
 * since the fields were never judged. Only codes from the rules themselves make the result failed.
 */
#include "engine/workflow/contract/issue_authoring_check.h"

#include "engine/base/text.h"
#include "engine/workflow/contract/authoring_rules.h"
#include "engine/workflow/contract/issue_check_finding.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow::IssueCheck {
namespace {

WorkflowCheckResult blocked(std::string_view code, std::string_view detail = {}) {
  return {std::string(authoringValidator), WorkflowCheckResult::Status::blocked, {finding(code, detail)}};
}

}  // namespace

WorkflowCheckResult validateAuthoringDocument(const IssueCheckSources& sources, std::string_view bytes) {
  const auto rules = AuthoringRules::load(sources);
  if (!rules) return blocked("rules_unavailable", rules.error().message);
  // The bytes are tested before decoding so that an encoding fault or a NUL byte gets its own code
  // and is not reported as a JSON error.
  if (!text::isValidUTF8(bytes) || bytes.find('\0') != std::string_view::npos)
    return blocked("unreadable_document:UnicodeDecodeError");
  const auto value = JSONV::decode(bytes);
  if (!value) return blocked("unreadable_document:JSONDecodeError", value.error().describe());
  const JObject* document = value->object();
  const JV* fields = document ? (*document)["fields"] : nullptr;
  // The fields are checked before the issue type, so a document lacking both gets this code. An
  // empty fields object passes here and is left to the rules.
  if (!document || document->empty() || !fields || !fields->object())
    return blocked("malformed_document:issue_document_must_carry_issue_type_and_fields");
  const JV* issueType = (*document)["issue_type"];
  if (!issueType) return blocked("malformed_document:missing_issue_type");
  // Only lists and objects are refused as an issue type; a number, boolean or null goes on to the
  // rules.
  if (issueType->array()) return blocked("malformed_document:unhashable type: 'list'");
  if (issueType->object()) return blocked("malformed_document:unhashable type: 'dict'");
  const std::vector<std::string> codes = rules->validate(*issueType, *fields->object());
  WorkflowCheckResult result{std::string(authoringValidator), WorkflowCheckResult::Status::passed, {}};
  if (codes.empty()) return result;
  result.status = WorkflowCheckResult::Status::failed;
  for (const auto& code : codes) result.findings.push_back(finding(code, rules->forbiddenDetail(*fields->object(), code)));
  return result;
}

}  // namespace quv::workflow::IssueCheck
