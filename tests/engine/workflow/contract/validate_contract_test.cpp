// The issue-contract validator's own outcomes (no taxonomy, a contract that is no object, a blocked stage),
// and the first fault winning when there are several.
#include "engine/workflow/contract/validate_contract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/workflow/contract_fixture.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;
using testing::Change;

// Without a second argument the fixture's taxonomy is used; std::nullopt stands for a taxonomy
// file that does not exist.
WorkflowCheckResult validate(const JV& contract,
                             std::optional<std::string> taxonomy = std::string(testing::taxonomyText())) {
  return IssueCheck::validateContract(testing::taxonomySources(std::move(taxonomy)), contract, std::nullopt);
}

// The expected result with a single finding and no path. Comparing whole results with it also
// rules out a second finding or an unexpected path.
WorkflowCheckResult one(Status status, std::string code, std::string message) {
  return {"issue-contract", status, {{std::move(code), std::nullopt, std::move(message)}}};
}

TEST(ValidateContract, TaxonomyThatDoesNotLoadBlocksBeforeTheContractIsRead) {
  const JV contract = testing::baselineContract("1.3.0");
  EXPECT_EQ(validate(contract, std::nullopt),
            one(Status::blocked, "taxonomy_unavailable",
                "팩의 분류표(taxonomy)를 읽을 수 없다 (open registry/taxonomy.yaml: file does not exist)"));
  // Not even a contract that is no object is looked at.
  EXPECT_EQ(validate(JV("contract"), std::nullopt).findings.at(0).code, "taxonomy_unavailable");
  // The file is named .yaml but read as JSON, so plain YAML is refused. The expected message takes
  // the decoder's own description of the same text, which leaves the decoder free to change its
  // wording.
  const std::string yaml = "issue_types:\n  - id: task\n";
  EXPECT_EQ(validate(contract, yaml), one(Status::blocked, "taxonomy_unavailable",
                                          "팩의 분류표(taxonomy)를 읽을 수 없다 (registry/taxonomy.yaml: " +
                                              JSONV::decode(yaml).error().description + ")"));
  // This text decodes, but a list at the top is refused as well.
  EXPECT_EQ(validate(contract, "[]"),
            one(Status::blocked, "taxonomy_unavailable",
                "팩의 분류표(taxonomy)를 읽을 수 없다 (registry/taxonomy.yaml: not a JSON object)"));
}

// The status is failed and not blocked, because the rules did load and the fault is the
// contract's. JV("{}") is a string that holds JSON text; it is not decoded and counts as no
// object.
TEST(ValidateContract, ContractThatIsNoObject) {
  for (const JV& contract : {JV(), JV(JArray{}), JV("{}"), JV(true), JV::number("1")}) {
    EXPECT_EQ(validate(contract), one(Status::failed, "contract_must_be_object", "계약이 JSON 객체가 아니다"));
  }
}

TEST(ValidateContract, TypeWithoutTemplateBlocksEvenAPerfectContract) {
  JV taxonomy = testing::parseJSON(testing::taxonomyText());
  // The new value is given as JSON text, so this sets the first issue type's template to an empty
  // string, which is treated like having none.
  taxonomy = testing::changed(taxonomy, {"issue_types/0/recommended_template", R"("")"});
  std::string text = JSONIndent::pretty(taxonomy);
  for (std::string_view version : {"1.1.0", "1.2.0", "1.3.0"}) {
    EXPECT_EQ(validate(testing::baselineContract(version), text),
              one(Status::blocked, "rules_unavailable:recommended_template:task",
                  "팩의 검증 규칙 데이터를 읽을 수 없다: recommended_template:task (taxonomy issue type has no "
                  "recommended_template)"))
        << version;
  }
  // The plain contracts of 1.0.0 have no template profile to judge.
  EXPECT_EQ(validate(testing::baselineContract("1.0.0"), text).status, Status::passed);
}

// The validator reports one fault at a time, so faults and codes must both be listed in the order
// of its checks; a new entry in the wrong place fails at the first comparison.
TEST(ValidateContract, FirstFaultWinsAndTheNextShowsOnceItIsMended) {
  // Faults in the classification's primary component, the title and the workflow's owner, in that order.
  const std::vector<Change> faults = {
      {"classification/primary_component", R"("ui")"}, {"title", "null"}, {"workflow/owner", R"("")"}};
  const std::vector<std::string> codes = {"unknown_component:ui", "invalid_title", "workflow_owner_required"};
  for (std::string_view version : {"1.0.0", "1.3.0"}) {
    const JV baseline = testing::baselineContract(version);
    JV contract = baseline;
    for (const Change& fault : faults) contract = testing::changed(contract, fault);
    // Runs one round more than there are faults. Round 0 reports unknown_component:ui, round 1
    // invalid_title, round 2 workflow_owner_required, and round 3 must pass. That last round has
    // to leave the loop, as faults[3] does not exist.
    for (std::size_t mended = 0; mended <= faults.size(); ++mended) {
      const WorkflowCheckResult result = validate(contract);
      if (mended == faults.size()) {
        EXPECT_EQ(result, (WorkflowCheckResult{"issue-contract", Status::passed, {}})) << version;
        break;
      }
      ASSERT_EQ(result.findings.size(), 1u) << version;
      EXPECT_EQ(result.findings[0].code, codes[mended]) << version;
      // Mend the fault just reported by taking the baseline's value back.
      const std::string& path = faults[mended].path;
      // Restores the whole top-level member: "classification/primary_component" gives
      // "classification", and "title" has no slash, so substr with npos keeps all of it. This
      // needs each fault to lie under a different member; two under the same one would be mended
      // together and put the codes out of step.
      const std::size_t slash = path.find('/');
      const JV* part = (*baseline.object())[path.substr(0, slash)];
      contract = testing::changed(contract, {path.substr(0, slash), JSONIndent::pretty(*part)});
    }
  }
}

}  // namespace
}  // namespace quv::workflow
