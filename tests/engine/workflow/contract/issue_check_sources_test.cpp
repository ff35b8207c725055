/*
 * Checks the fixed facts that the check pipeline rests on: the schema path for each contract
 * version, the validator names its results carry, the empty starting state of its input, and the
 * rule files of the built-in pack. The pack test skips when there is no pack or no taxonomy in it,
 * and otherwise hands the sources to a shared check.
 */
#include "engine/workflow/contract/issue_check_sources.h"

#include <gtest/gtest.h>

#include "engine/workflow/pack/workflow_pack_content.h"
#include "pack_sources_checks.h"

namespace quv::workflow {
namespace {

TEST(IssueCheckSources, PackSchemas) {
  EXPECT_EQ(IssueCheckSources::packSchemas(),
            (IssueCheckSources::Schemas{{"1.2.0", ".agent-workflow/schemas/issue-contract-v1.2.0.schema.json"},
                                        {"1.3.0", ".agent-workflow/schemas/issue-contract-v1.3.0.schema.json"}}));
  // Equal addresses show that every call returns the same object and not a new copy.
  EXPECT_EQ(&IssueCheckSources::packSchemas(), &IssueCheckSources::packSchemas());
}

TEST(IssueCheckSources, ValidatorNames) {
  EXPECT_EQ(IssueCheck::schemaValidator, "issue-schema");
  EXPECT_EQ(IssueCheck::contractValidator, "issue-contract");
  EXPECT_EQ(IssueCheck::authoringValidator, "issue-authoring");
}

TEST(IssueCheckInput, StartsEmpty) {
  const IssueCheckInput input;
  EXPECT_FALSE(input.contract);
  EXPECT_FALSE(input.contractError);
  EXPECT_FALSE(input.hasFields);
  EXPECT_FALSE(input.fields);
  EXPECT_FALSE(input.fieldsError);
  EXPECT_FALSE(input.sessionAgent);
}

// The program's own pack, when this build seals one in: it must carry the rule files the checks read.
TEST(IssueCheckSources, EmbeddedOverTheBuiltInPack) {
  const auto sources = IssueCheckSources::embedded();
  if (!sources) {
    // Comes before the skip so that a pack which fails to open is a test failure and is not passed
    // over as absent. The describe call runs only when the assertion fails.
    ASSERT_EQ(WorkflowPackContent::sharedError(), std::nullopt) << WorkflowPackContent::sharedError()->describe();
    GTEST_SKIP() << "this build carries no built-in pack";
  }
  if (!sources->read(sources->taxonomy)) GTEST_SKIP() << "the built-in pack carries no rule files yet";
  testing::expectPackSources(*sources);
}

}  // namespace
}  // namespace quv::workflow
