// IssuePublish: what an agent writes turned into an issue body, and a body checked before it is written.
// draft renders the fields document and the contract into the template of the contract's issue type and
// runs the check pipeline over the result; validate takes a finished body (drafted or edited by hand), reads
// its contract and fields back and runs the same pipeline, optionally comparing the body with a fields
// document ("body-fields"). Nothing here writes anything.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/issue_check_sources.h"
#include "engine/workflow/contract/issue_template.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow {

struct IssuePublishInput {
  // The template of an issue type; callable from any thread.
  using TemplateReader = std::function<std::expected<IssueTemplate, IssueDraftError>(std::string_view type)>;

  std::string body;
  TemplateReader templateFor;  // when empty, IssuePublish::templateReader over `sources`
  std::optional<std::string> fields;  // a fields document to compare with the body
  std::string sessionAgent;           // empty: none
  IssueCheckSources sources;
};

struct IssueDraftResult {
  std::string type;
  std::string title;  // the contract's title, or empty
  std::string body;
  std::vector<WorkflowCheckResult> results;

  WorkflowCheckResult::Status status() const { return WorkflowCheckResult::overall(results); }
  friend bool operator==(const IssueDraftResult&, const IssueDraftResult&) = default;
};

// Why no draft came out: blocked when an input is missing, unreadable or inconsistent, failed when the
// template refused the readable inputs.
struct IssueDraftFailure {
  enum class Kind { blocked, failed };
  Kind kind = Kind::blocked;
  std::string message;
  friend bool operator==(const IssueDraftFailure&, const IssueDraftFailure&) = default;
};

namespace IssuePublish {

inline constexpr std::string_view bodyFieldsCheck = "body-fields";

// ".gitlab/issue_templates/<type>.md" read from the sources; a type that is empty or holds "/", "\" or "."
// is refused before anything is read.
IssuePublishInput::TemplateReader templateReader(IssueCheckSources sources);

struct Validation {
  std::vector<WorkflowCheckResult> results;  // schema, contract, authoring, and body-fields when asked for
  std::optional<JObject> contract;           // absent when the body holds no readable contract
};
Validation validate(const IssuePublishInput& input);

// The "body-fields" result: the fields document against the fields read from the body (`bodyRead` false
// when the body could not be read).
WorkflowCheckResult compareFields(std::string_view fieldsDocument, std::string_view contractType,
                                  const std::vector<IssueField>& parsed, bool bodyRead);

std::expected<IssueDraftResult, IssueDraftFailure> draft(std::string_view contract, std::string_view fields,
                                                         std::string_view sessionAgent,
                                                         const IssueCheckSources& sources);

}  // namespace IssuePublish
}  // namespace quv::workflow
