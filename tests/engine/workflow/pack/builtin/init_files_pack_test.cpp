// What workflow init reads of the shipped pack: its project files and label policy, a region text without
// marker lines, and a plan on an empty clone that creates every seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/workflow/init/init_exec_git.h"
#include "engine/workflow/init/init_file_plan.h"
#include "engine/workflow/pack/workflow_pack_content.h"
#include "support/command_output.h"
#include "support/temp_dir.h"

namespace quv::workflow::test {
namespace {

using namespace WorkflowInit;

// Both tests start from the one shared pack and stop at once if it is null, because every later
// step dereferences it. packFiles turns the pack into File values, and fillLabelPolicy sets the
// project name in one of them. The second test passes the filled list to prepare, together with a
// real git directory.
TEST(ShippedPackForInit, ProjectFilesLabelPolicyAndRegion) {
  const WorkflowPackContent* pack = WorkflowPackContent::shared();
  ASSERT_NE(pack, nullptr);
  auto files = packFiles(*pack);
  ASSERT_TRUE(files) << files.error().description();
  const auto policy = std::ranges::find_if(*files, [](const File& f) { return f.path == labelPolicyProject; });
  ASSERT_NE(policy, files->end());
  const auto filled = fillLabelPolicy(policy->content, "web-app");
  ASSERT_TRUE(filled) << filled.error().description();
  // The match includes the indent, the comma and the newline, so a changed layout fails here just
  // as a wrong name does.
  EXPECT_NE(filled->find("  \"project_id\": \"web-app\",\n"), std::string::npos);
  // find_if stops at the first region file, so another one listed ahead of AGENTS.md would fail
  // the path check.
  const auto region = std::ranges::find_if(*files, [](const File& f) { return f.region; });
  ASSERT_NE(region, files->end());
  EXPECT_EQ(region->path, "AGENTS.md");
  EXPECT_EQ(region->content.find("<!-- quv-workflow:"), std::string::npos);
  EXPECT_NE(region->content.find("3.1"), std::string::npos);
}

TEST(ShippedPackForInit, AnEmptyClonePlansEverySeed) {
  const WorkflowPackContent* pack = WorkflowPackContent::shared();
  ASSERT_NE(pack, nullptr);
  quv::test::TempDir clone;
  int status = 0;
  quv::test::commandOutput("cd '" + clone.path().string() + "' && git init -q", &status);
  ASSERT_EQ(status, 0);
  const ExecGit git;
  Input input;
  input.dir = clone.path();
  input.files = packFiles(*pack).value();
  // The loop takes a reference so that the filled text lands in input.files itself; a copy would
  // leave the policy unfilled.
  for (File& file : input.files) {
    if (file.path == labelPolicyProject) file.content = fillLabelPolicy(file.content, "web-app").value();
  }
  input.pack = {std::string(WorkflowPackEmbedded::name), pack->version(), pack->packDigest(), pack->correctionsDigest(),
                pack->pin().distributionDigest, pack->pin().sourceRevision};
  input.conn = {"group/web-app", 30, "alice"};
  input.agentID = "AL01";
  // Input holds only a pointer, so git has to live until prepare returns.
  input.git = &git;
  const Prepared prepared = prepare(input);
  ASSERT_TRUE(prepared.plan) << prepared.result.findings.at(0).code << " " << prepared.result.findings.at(0).message;
  // The lookup goes from files to plan items, so extra items in the plan would not fail the test.
  for (const File& file : input.files) {
    const auto item = std::ranges::find_if(prepared.plan->items, [&](const Item& i) { return i.path == file.path; });
    ASSERT_NE(item, prepared.plan->items.end()) << file.path;
    EXPECT_EQ(item->action, Action::create) << file.path;
  }
}

}  // namespace
}  // namespace quv::workflow::test
