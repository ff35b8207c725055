// What the initialization steps read of the shipped pack: its documents and record schema, records in every
// state the init run writes, the initialization Issue's template, and its project files as a tree.
#include <gtest/gtest.h>

#include <string>

#include "engine/workflow/init/bootstrap_inputs.h"
#include "engine/workflow/init/init_file_plan.h"
#include "engine/workflow/init/init_initialization.h"
#include "engine/workflow/init/init_issue.h"
#include "engine/workflow/init/initialization_rules.h"
#include "engine/workflow/init/initialization_tree.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/pack/workflow_pack_content.h"
#include "support/temp_dir.h"

namespace quv::workflow::test {
namespace {

using namespace WorkflowInit;
namespace Init = WorkflowInitialization;

// Draft records built from the pack's own inputs are run against its schema, the record rules, the
// Issue template and the tree check. The pack accessor throws on null instead of asserting,
// because it returns a reference and GoogleTest's fatal assertions need a void function. Each test
// changes or renders its own fresh draft, so no record state passes between them.
const WorkflowPackContent& pack() {
  const WorkflowPackContent* shared = WorkflowPackContent::shared();
  if (shared == nullptr) throw std::runtime_error("no built-in pack");
  return *shared;
}

// The revision is a fixed string of forty characters and the authorization time is the clock's
// epoch, so neither varies from run to run.
Init::Record drafted(std::string_view mode) {
  const auto inputs = WorkflowBootstrap::inputs(pack()).value();
  return Init::Record(std::string(mode), {"group/web-app", std::string(40, 'a')},
                      {inputs.releaseVersion, inputs.sourceRevision, "passed"}, selection(inputs),
                      authorization("--yes", "dev", std::chrono::system_clock::time_point{}));
}

TEST(ShippedPackForInitialization, DocsAndRecordsOfEveryWrittenState) {
  const auto loaded = docs(pack());
  ASSERT_TRUE(loaded) << loaded.error().description();
  EXPECT_EQ(loaded->documents.size(), 3u);
  struct State {
    std::string_view mode;
    std::string_view state;
    bool sealed;
  };
  // Only the complete rows are sealed; the others keep the bootstrap values that the constructor
  // gave the draft.
  const State states[] = {
      {Init::modeCopy, Init::statePlanned, false},       {Init::modeCopy, Init::stateMaterialized, false},
      {Init::modeDerived, Init::stateMaterialized, false}, {Init::modeCopy, Init::stateInvalid, false},
      {Init::modeCopy, Init::stateFailed, false},        {Init::modeCopy, Init::stateComplete, true},
      {Init::modeDerived, Init::stateComplete, true},
  };
  for (const State& s : states) {
    Init::Record record = drafted(s.mode);
    record.state = std::string(s.state);
    if (s.sealed) record.bootstrap = {"complete", true, true};
    // Going through marshal and decode makes both checks see the JSON as written, not the fields
    // in memory.
    const JV parsed = *JSONV::decode(record.marshal());
    EXPECT_TRUE(loaded->schema.validate(parsed).empty()) << s.mode << " " << s.state;
    const auto rules = Init::validateRecord(*parsed.object());
    EXPECT_TRUE(rules) << s.mode << " " << s.state << ": " << rules.error().description;
  }
  // This differs from the accepted copy and materialized row only in its execution value, so the
  // schema has to tie that value to the state: "complete" with a materialized record must give at
  // least one error.
  Init::Record wrong = drafted(Init::modeCopy);
  wrong.bootstrap.execution = "complete";
  wrong.state = std::string(Init::stateMaterialized);
  EXPECT_FALSE(loaded->schema.validate(*JSONV::decode(wrong.marshal())).empty());
}

TEST(ShippedPackForInitialization, TheTemplateFillsWhole) {
  const auto loaded = docs(pack()).value();
  const auto body = issueBody(loaded.documents.at(std::string(Init::templatePath)), drafted(Init::modeCopy));
  ASSERT_TRUE(body) << body.error().description();
  // No opening braces may remain, which also catches a placeholder this test does not name.
  EXPECT_EQ(body->find("{{"), std::string::npos);
  EXPECT_NE(body->find("group/web-app"), std::string::npos);
}

TEST(ShippedPackForInitialization, NoSeedPathBreaksTheTreeCheck) {
  quv::test::TempDir tree;
  const std::vector<File> files = packFiles(pack()).value();
  for (const File& file : files) tree.write(file.path, file.content);
  // Seeds are written first and only missing required paths get filler, so shipped text is never
  // overwritten and the check cannot fail merely because a required file is absent.
  for (std::string_view path : Init::requiredPaths) {
    if (!std::filesystem::exists(tree.path() / path)) tree.write(std::string(path), "x\n");
  }
  const auto checked = Init::validateTree(drafted(Init::modeCopy).json(), tree.path());
  EXPECT_TRUE(checked) << checked.error().description;
}

}  // namespace
}  // namespace quv::workflow::test
