// The issue-contract validator, which runs on every plan and publish, beside JSONV::decode of the same bytes
// in the same run: a 1 MB contract of version 1.3.0 with long criteria, relation and decision lists (the
// target is the check within 3× of the parse).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <string>

#include "engine/workflow/contract/validate_contract.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "side_by_side.h"

namespace {

using namespace quv::workflow;

// The vocabulary the generated contract is checked against. largeContract() takes its type, title
// prefix, rule, template, components, priority and states from these values, so change the two
// together; a contract that no longer passes makes the benchmark skip.
constexpr std::string_view kTaxonomy = R"({"taxonomy_version": "1.0.0",
 "issue_types": [{"id": "task", "status": "active", "title_prefix": "Task", "rule_id": "TYPE-03",
                  "recommended_template": "task-work"},
                 {"id": "bug", "status": "active", "title_prefix": "Bug", "recommended_template": "bug-fix"}],
 "components": [{"id": "web"}, {"id": "api"}, {"id": "core"}],
 "quality_attributes": [{"id": "security"}, {"id": "reliability"}],
 "priorities": ["p1", "p2"], "severities": ["major", "minor"], "risk_levels": ["low", "high"],
 "workflow_states": ["draft", "ready", "blocked", "done"], "evidence_states": ["required", "verified"]})";

// A contract that passes, grown to about `targetBytes` by its criteria, relations and decisions in turn.
std::string largeContract(std::size_t targetBytes) {
  std::string criteria, dependsOn, blocks, related, decisions;
  // The sum covers the five lists and not the fixed text around them, and the loop ends after the
  // step that crosses the target. The result is therefore somewhat larger than targetBytes.
  for (int n = 1; criteria.size() + dependsOn.size() + blocks.size() + related.size() + decisions.size() < targetBytes;
       ++n) {
    const char* sep = n == 1 ? "" : ",";
    criteria += fmt::format(R"({}{{"id":"AC-{}","statement":"업로드가 실패하면 세 번까지 다시 시도하고 시도마다 )"
                            R"(기록을 남긴다, case {}: retry budget and backoff are checked","evidence":["log"]}})",
                            sep, n, n);
    // The issue numbers 3n, 3n+1 and 3n+2 keep the three relation lists from sharing an issue, and
    // since they start at 3 none is the contract's own GH-1. Step 1 adds "#3", "GH-4" and "5";
    // step 2 adds "#6", "GH-7" and "!2", as even steps write the related entry in the other form.
    dependsOn += fmt::format(R"({}"#{}")", sep, 3 * n);
    blocks += fmt::format(R"({}"GH-{}")", sep, 3 * n + 1);
    related += fmt::format(R"({}"{}")", sep, n % 2 ? fmt::format("{}", 3 * n + 2) : fmt::format("!{}", n));
    // Every third decision is pending and the others approved, with owners cycling through lead-0
    // to lead-6.
    decisions += fmt::format(R"({}{{"decision":"release step {} is reviewed by a person","owner":"lead-{}",)"
                             R"("state":"{}"}})",
                             sep, n, n % 7, n % 3 ? "approved" : "pending");
  }
  // Doubled braces come out as single ones, and the five {} are filled by position. All five
  // arguments are strings, so swapping two would still compile and put entries in the wrong list.
  // Braces inside the inserted lists are not read as placeholders.
  return fmt::format(
      R"({{"schema_version":"1.3.0","issue_id":"GH-1","taxonomy_version":"1.0.0",)"
      R"("title":"[Task] api: retry the upload",)"
      R"("template_profile":"task-work","classification":{{"type":"task","primary_component":"api",)"
      R"("components":["api","web"],"quality_attributes":["security"],"rule_id":"TYPE-03"}},)"
      R"("planning":{{"priority":"p1","severity":"major","risk_level":"low","release_path":"normal"}},)"
      R"("scope":{{"include":["the upload client"],"exclude":[]}},"acceptance_criteria":[{}],)"
      R"("relations":{{"parent":null,"depends_on":[{}],"blocks":[{}],"related":[{}]}},)"
      R"("workflow":{{"state":"draft","owner":"agent::AB12","blocked_reason":null}},"evidence":{{"state":"required"}},)"
      R"("governance":{{"change_control":false,"human_decisions":[{}]}},)"
      R"("contract_metadata":{{"semantic_revision":"r1","status":"candidate","predecessor_revision":null,)"
      R"("revision_kind":"baseline","source_provenance":["brief"],"stale_bindings":[)"
      R"({{"binding":"Evidence of the old run","disposition":"stale","basis":"rerun"}}],)"
      R"("execution_authority_inherited":false,"content_binding":null}}}})",
      criteria, dependsOn, blocks, related, decisions);
}

void BM_ValidateContractBesideDecode(benchmark::State& state) {
  const std::string bytes = largeContract(1u << 20);
  IssueCheckSources sources;
  // Answers any path with the in-memory taxonomy, so this callback adds no disk access to the
  // timing and the file named below need not exist.
  sources.read = [](std::string_view) -> std::optional<std::string> { return std::string(kTaxonomy); };
  sources.taxonomy = "taxonomy.json";
  auto contract = JSONV::decode(bytes);
  if (!contract) {
    state.SkipWithError("the contract does not parse");
    return;
  }
  // One untimed check first: the target is about a contract that passes, and timing a rejected one
  // would measure something else. The first finding, if there is one, becomes the skip message.
  // "AB12" matches the agent named as the workflow owner.
  const auto once = IssueCheck::validateContract(sources, *contract, "AB12");
  if (once.status != WorkflowCheckResult::Status::passed) {
    state.SkipWithError(once.findings.empty() ? "the contract does not pass" : once.findings[0].message.c_str());
    return;
  }
  // Our side validates the value decoded above, so parsing is counted in the reference alone. A
  // ratio of 2 means that validating takes twice as long as decoding, on top of the decode a
  // caller has already done.
  const auto totals = quv::bench::sideBySide(
      state, [&] { return IssueCheck::validateContract(sources, *contract, "AB12").status; },
      [&] { return JSONV::decode(bytes).has_value(); });
  quv::bench::reportBytes(state, totals, bytes.size(), "decode");
  // Reports the real length, because the generator overshoots its 1 MiB target.
  state.counters["contract_bytes"] = static_cast<double>(bytes.size());
}
// MinTime keeps iterating until at least one second of the manually reported time has built up,
// which steadies the ratio.
BENCHMARK(BM_ValidateContractBesideDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
