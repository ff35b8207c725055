/*
 * Keeps the fixed table that auditRows walks to find out whether an opened pack still holds what
 * its readers take. The rows are constant data handed out as a view, and a row can put itself into
 * words for a fault message. Adding a row makes the audit demand that path or kind from then on.
 */
#include "pack_paths.h"

namespace quv::workflow::test {

namespace {

using From = PackRow::From;

// The fourth value defaults to false, so a row that leaves it out is asked only of the newer
// revision, as with the kinds only WorkflowShow reads. Marking such a row true makes the audit
// demand it of the older revision too.
constexpr PackRow kRows[] = {
    {From::applied, ".agent-workflow/registry/taxonomy.yaml",
     "the contract check's taxonomy, the label set and the doctor", true},
    {From::applied, ".agent-workflow/schemas/issue-contract-v1.2.0.schema.json", "the contract schema check", true},
    {From::applied, ".agent-workflow/schemas/issue-contract-v1.3.0.schema.json", "the contract schema check", true},
    {From::applied, ".agent-workflow/rules/issue-authoring-rules.json", "the authoring rules", true},
    {From::applied, ".gitlab/issue_templates/bug.md", "the issue template reader", true},
    {From::applied, ".gitlab/issue_templates/feature.md", "the issue template reader and the first goal issue", true},
    {From::applied, ".gitlab/issue_templates/task.md", "the issue template reader", true},
    {From::applied, ".gitlab/issue_templates/research.md", "the issue template reader", true},
    {From::applied, ".gitlab/issue_templates/project-initialization.md",
     "the initialization documents and the initialization issue body", true},
    {From::applied, ".gitlab/merge_request_templates/default.md", "the doctor's template count", true},
    {From::applied, "PROJECT-INITIALIZATION.md", "the initialization documents and the mode choice", true},
    {From::applied, "BOOTSTRAP.md", "the initialization documents, the mode choice and the bootstrap entry", true},
    {From::applied, "AGENTS.md", "the init file plan's managed region", true},
    {From::applied, "quv/label-projection-project-policy.json", "the init file plan's label policy", true},
    {From::original, "distribution-manifest.json", "the seal inputs, the doctor and the upgrade's pack identity", true},
    {From::original, ".agent-workflow/schemas/project-binding.schema.json", "the seal inputs' binding schema", true},
    {From::original, ".agent-workflow/schemas/resolved-project-lock.schema.json", "the seal inputs' lock schema", true},
    {From::original, ".agent-workflow/schemas/target-project-initialization.schema.json",
     "the initialization documents' record schema", true},
    {From::kind, "seed", "the init file plan's project files and WorkflowShow", true},
    {From::kind, "label-policy", "the init file plan's project files and WorkflowShow", true},
    {From::kind, "standard", "WorkflowShow"},
    {From::kind, "skill", "WorkflowShow"},
    {From::kind, "profile", "WorkflowShow"},
    {From::kind, "registry", "WorkflowShow"},
    {From::kind, "schema", "WorkflowShow"},
    {From::kind, "rule", "WorkflowShow"},
    {From::kind, "template", "WorkflowShow"},
};

}  // namespace

// Gives the row's origin, name and reader in one phrase: the seed row starts with row "kind seed",
// an original starts with "original " before its path, and an applied row shows the bare path
// because the fault already carries the a/ prefix.
std::string PackRow::describe() const {
  const std::string_view what = from == From::kind ? "kind " : from == From::original ? "original " : "";
  return "row \"" + std::string(what) + std::string(name) + "\" (" + std::string(reader) + ")";
}

// The view stays valid for the whole run, since the table has static storage.
std::span<const PackRow> packRows() { return kRows; }

}  // namespace quv::workflow::test
