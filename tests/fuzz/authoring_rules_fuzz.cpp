// The authoring rules on arbitrary bytes, read as the rules file and as a fields document judged by fixed
// rules. No crash, no hang, always one "issue-authoring" result whose findings match its status.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/workflow/contract/authoring_rules.h"
#include "engine/workflow/contract/issue_authoring_check.h"

namespace {

namespace wf = quv::workflow;
using Status = wf::WorkflowCheckResult::Status;

// Held fixed while the input plays the document. The two issue types require different fields, and
// one of the forbidden literals is empty, so that case is exercised too.
constexpr std::string_view kRules = R"({"format": "quv-issue-authoring-rules/1",
  "issue_required": [{"type": "task", "fields": ["goal", "scope"]}, {"type": "research", "fields": ["question"]}],
  "forbidden_patterns": [{"field": "goal", "literals": ["TBD", ""]}],
  "cross_field_duplicates": [{"field": "goal", "depends_on": ["scope"]}],
  "research": {"symbolic_repository": "repo3", "artifact_roles": ["working"]}})";

// Held fixed while the input plays the rules. It is a research issue that also carries a goal and
// an artifact role, which gives several kinds of rule a field to act on.
constexpr std::string_view kDocument =
    R"({"issue_type": "research", "fields": {"question": "q", "artifact_role": "x", "goal": "g"}})";

void check(bool condition, const char* what, std::size_t size) {
  if (!condition) {
    std::fprintf(stderr, "authoring rules fuzz: %s (%zu bytes)\n", what, size);
    std::abort();
  }
}

wf::IssueCheckSources sourcesWith(std::string_view rules) {
  wf::IssueCheckSources sources;
  sources.authoringRules = "rules.json";
  // The lambda owns a copy of the rules, so the returned sources do not depend on the caller's
  // bytes. Any path but "rules.json" reads as absent.
  sources.read = [text = std::string(rules)](std::string_view path) -> std::optional<std::string> {
    if (path == "rules.json") return text;
    return std::nullopt;
  };
  return sources;
}

// Applied to both judgements, so rules that fail to load must still end in a well-formed result
// and not in a missing one.
void judged(const wf::WorkflowCheckResult& result, std::size_t size) {
  check(result.validator == "issue-authoring", "another validator's name", size);
  check(result.status != Status::notRun, "a result that did not run", size);
  // Works in both directions: a pass with a finding fails here, and so does any other status
  // without one.
  check((result.status == Status::passed) == result.findings.empty(), "findings that do not match the status", size);
  // With the check above, this means exactly one finding for a blocked result.
  if (result.status == Status::blocked) check(result.findings.size() == 1, "a blocked result of many findings", size);
  for (const auto& finding : result.findings)
    check(!finding.code.empty() && !finding.message.empty() && !finding.path, "a malformed finding", size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto asRules = sourcesWith(bytes);
  const auto loaded = wf::AuthoringRules::load(asRules);
  // Arbitrary bytes may well be refused as rules; only the start of the message is fixed, and it
  // names the path that sourcesWith set.
  if (!loaded) check(loaded.error().message.starts_with("rules.json: "), "a failure without the file's name", size);
  judged(wf::IssueCheck::validateAuthoringDocument(asRules, kDocument), size);
  judged(wf::IssueCheck::validateAuthoringDocument(sourcesWith(kRules), bytes), size);
  return 0;
}
