// The issue-contract validator on arbitrary contracts: the input read as a contract, and the input's value
// put in place of one member of a valid contract. No crash, no hang, a result with one finding at most, and
// findings exactly when the result is not passed.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/workflow/contract/validate_contract.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace {

using quv::workflow::IssueCheckSources;
using quv::workflow::JArray;
using quv::workflow::JObject;
using quv::workflow::JV;
using quv::workflow::WorkflowCheckResult;

// The catalogue that kContract is judged against. The contract's type "task", its title prefix,
// "TYPE-03" and "task-work" all come from the first issue type, so change both texts together.
// Some entries are uneven: "spike" has no rule_id and an empty template, "epic" has neither and is
// retired, and the priorities hold a number among strings.
constexpr std::string_view kTaxonomy = R"({"taxonomy_version": "1.0.0",
 "issue_types": [
  {"id": "task", "status": "active", "title_prefix": "Task", "rule_id": "TYPE-03", "recommended_template": "task-work"},
  {"id": "bug", "status": "active", "title_prefix": "Bug", "rule_id": "TYPE-01", "recommended_template": "bug-fix"},
  {"id": "spike", "status": "active", "title_prefix": "Spike", "recommended_template": ""},
  {"id": "epic", "status": "retired"}],
 "components": [{"id": "web"}, {"id": "api"}, {"id": "core"}],
 "quality_attributes": [{"id": "security"}, {"id": "reliability"}],
 "priorities": ["p1", "p2", 3], "severities": ["major", "minor"], "risk_levels": ["low", "high"],
 "workflow_states": ["draft", "ready", "blocked", "done"], "evidence_states": ["required", "verified"]})";

// The starting point for each replaced member. It has to pass validation as it stands, otherwise a
// finding could come from the contract itself and not from the fuzzed value. Its owner
// "agent::AB12" carries the same id as the session "AB12" used below.
constexpr std::string_view kContract = R"({"schema_version": "1.3.0", "issue_id": "GH-12", "taxonomy_version": "1.0.0",
 "title": "[Task] api: retry the upload", "template_profile": "task-work",
 "classification": {"type": "task", "primary_component": "api", "components": ["api", "web"],
                    "quality_attributes": ["security"], "rule_id": "TYPE-03"},
 "planning": {"priority": "p1", "severity": "major", "risk_level": "low", "release_path": "hotfix"},
 "scope": {"include": ["the upload client"], "exclude": []},
 "acceptance_criteria": [{"id": "AC-1", "statement": "uploads retry"}, {"id": "AC-2", "statement": "retries logged"}],
 "relations": {"parent": "#9", "depends_on": ["#3"], "blocks": ["GH-20"], "related": ["!7"]},
 "workflow": {"state": "blocked", "owner": "agent::AB12", "blocked_reason": "waits for #3"},
 "evidence": {"state": "required"},
 "governance": {"change_control": true,
                "human_decisions": [{"decision": "ship", "owner": "lead", "state": "approved"}]},
 "contract_metadata": {"semantic_revision": "r2", "status": "effective", "predecessor_revision": "r1",
   "revision_kind": "amendment", "source_provenance": ["brief"],
   "stale_bindings": [{"binding": "Evidence of the old run", "disposition": "stale", "basis": "rerun"}],
   "execution_authority_inherited": false,
   "content_binding": "sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}})";

// The members a fuzz input may take the place of, the top-level ones and some deeper ones.
constexpr std::array<std::string_view, 20> kPaths = {"schema_version",
                                                     "title",
                                                     "classification",
                                                     "classification/components",
                                                     "classification/type",
                                                     "planning",
                                                     "planning/release_path",
                                                     "scope",
                                                     "acceptance_criteria",
                                                     "relations",
                                                     "relations/depends_on",
                                                     "relations/parent",
                                                     "workflow",
                                                     "workflow/owner",
                                                     "governance",
                                                     "governance/human_decisions",
                                                     "contract_metadata",
                                                     "contract_metadata/stale_bindings",
                                                     "contract_metadata/semantic_revision",
                                                     "issue_id"};

// The size in the message is that of the fuzz input; the check of the baseline passes 0, because
// no input is involved there.
void check(bool condition, const char* what, std::size_t size) {
  if (!condition) {
    std::fprintf(stderr, "issue contract fuzz: %s (%zu bytes)\n", what, size);
    std::abort();
  }
}

// Built once, on the first call, and kept for the whole process, so the returned reference stays
// valid across runs.
const IssueCheckSources& sources() {
  static const IssueCheckSources held = [] {
    IssueCheckSources s;
    // Answers from memory for one path and gives nullopt for any other, so results depend on the
    // input alone and not on files on disk. The name must stay equal to the one set in s.taxonomy.
    s.read = [](std::string_view path) -> std::optional<std::string> {
      if (path == "taxonomy.json") return std::string(kTaxonomy);
      return std::nullopt;
    };
    s.taxonomy = "taxonomy.json";
    return s;
  }();
  return held;
}

// Text that does not decode becomes a default JV instead of an error.
JV parsed(std::string_view text) {
  auto value = quv::workflow::JSONV::decode(text);
  return value ? std::move(*value) : JV();
}

// The value with `replacement` at `path` below it (the member appended when it is missing).
JV replaced(const JV& value, std::string_view path, const JV& replacement) {
  const JObject* object = value.object();
  // A path cannot go below a value that is not an object, so that value comes back unchanged.
  if (object == nullptr) return value;
  const std::size_t slash = path.find('/');
  const std::string head(path.substr(0, slash));
  // Works on a copy, because the baseline is shared by all runs and must not change. Member order
  // and the other members are carried over from it.
  JObject out = *object;
  // Without a slash, substr(0, npos) has already made head the whole remaining path, so this is
  // the last step. For "classification/type" the first call recurses with "type", sets it in a
  // copy of the classification object, then puts that copy into the outer one.
  if (slash == std::string_view::npos) {
    out.set(head, replacement);
  } else if (const JV* inner = (*object)[head]) {
    // The inner pointer refers to the original object, not to the copy, so changing the copy
    // cannot invalidate it. When an object on the way is missing, nothing is created and the value
    // stays as it was.
    out.set(head, replaced(*inner, path.substr(slash + 1), replacement));
  }
  return JV(std::move(out));
}

void judge(const JV& contract, std::size_t size) {
  // Judges twice, without a session and with the one that the baseline's owner names, so that both
  // ways through the validator are held to the same rules.
  for (const std::optional<std::string_view> session :
       {std::optional<std::string_view>(), std::optional<std::string_view>("AB12")}) {
    const WorkflowCheckResult result = quv::workflow::IssueCheck::validateContract(sources(), contract, session);
    check(result.validator == "issue-contract", "another validator's name", size);
    check(result.findings.size() <= 1, "more than one finding", size);
    check(result.status != WorkflowCheckResult::Status::notRun, "a result that did not run", size);
    // Checks both directions: a passed result with a finding fails, and so does any other status
    // without one.
    check((result.status == WorkflowCheckResult::Status::passed) == result.findings.empty(),
          "findings that do not match the status", size);
    for (const auto& finding : result.findings) {
      // A finding needs a code and a message but must not carry a path.
      check(!finding.code.empty() && !finding.message.empty() && !finding.path, "a malformed finding", size);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Decoded on the first run and reused. It must be declared before baselinePasses, whose
  // initialiser reads it.
  static const JV baseline = parsed(kContract);
  static const bool baselinePasses = quv::workflow::IssueCheck::validateContract(sources(), baseline, "AB12").status ==
                                     WorkflowCheckResult::Status::passed;
  // The validation runs once, but its result is checked on each run, before any input is judged.
  check(baselinePasses, "the baseline contract does not pass", 0);

  auto whole = quv::workflow::JSONV::decode(bytes);
  if (whole) judge(*whole, size);
  // An empty input is still tried as a whole contract above; it has to stop here because the code
  // below reads data[0] and calls substr(1), which throws on an empty view.
  if (size == 0) return 0;
  // The first byte picks a member; the rest is its new value, as JSON when it reads as JSON, else as text.
  const std::string_view rest = bytes.substr(1);
  auto value = quv::workflow::JSONV::decode(rest);
  // Falling back to text means no input is wasted: the remainder bug, with or without JSON quotes,
  // becomes the same string. The fallback keeps the raw bytes, so the validator can also meet
  // strings that are not valid UTF-8.
  const JV replacement = value ? std::move(*value) : JV(std::string(rest));
  // The modulo lets any byte pick a path: 4 and 24 both give "classification/type". Reordering
  // kPaths therefore changes which member a saved input replaces.
  judge(replaced(baseline, kPaths[static_cast<std::size_t>(data[0]) % kPaths.size()], replacement), size);
  return 0;
}
