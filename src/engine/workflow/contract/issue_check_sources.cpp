/*
 * Builds the rule sources for the issue checks from a pack's in-memory documents. over wraps the
 * pack in a reader closure and pairs it with the fixed rule paths; embedded does the same for the
 * shared pack when there is one.
 */
#include "engine/workflow/contract/issue_check_sources.h"

#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow {
namespace {

constexpr std::string_view kTaxonomy = ".agent-workflow/registry/taxonomy.yaml";
constexpr std::string_view kAuthoringRules = ".agent-workflow/rules/issue-authoring-rules.json";

}  // namespace

const IssueCheckSources::Schemas& IssueCheckSources::packSchemas() {
  static const Schemas schemas{
      {"1.2.0", ".agent-workflow/schemas/issue-contract-v1.2.0.schema.json"},
      {"1.3.0", ".agent-workflow/schemas/issue-contract-v1.3.0.schema.json"},
  };
  return schemas;
}

IssueCheckSources IssueCheckSources::over(const WorkflowPackContent& content) {
  const WorkflowPackContent* pack = &content;
  // The content never changes once loaded, so any thread may read it.
  Reader read = [pack](std::string_view path) -> std::optional<std::string> {
    const auto& applied = pack->applied();
    // Paths are compared whole, so "./a.json" does not find "a.json". A miss gives nullopt, while
    // a document with no bytes still gives an empty string.
    const auto it = applied.find(std::string(path));
    if (it == applied.end()) return std::nullopt;
    return it->second;
  };
  return IssueCheckSources{std::move(read), packSchemas(), std::string(kTaxonomy), std::string(kAuthoringRules)};
}

std::optional<IssueCheckSources> IssueCheckSources::embedded() {
  const WorkflowPackContent* pack = WorkflowPackContent::shared();
  if (pack == nullptr) return std::nullopt;
  return over(*pack);
}

}  // namespace quv::workflow
