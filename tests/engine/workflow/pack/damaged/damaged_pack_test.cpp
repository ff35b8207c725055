// A damaged built-in pack looks like none through `shared`, and keeps why.
#include <gtest/gtest.h>

#include "engine/workflow/pack/workflow_pack_content.h"
#include "engine/workflow/pack/workflow_pack_data.h"

namespace quv::workflow {
namespace {

TEST(DamagedBuiltInPack, SharedIsAbsentAndKeepsTheLoadError) {
  ASSERT_TRUE(WorkflowPackData::embedded());
  const std::size_t before = WorkflowPackContent::loads();
  EXPECT_EQ(WorkflowPackContent::shared(), nullptr);
  EXPECT_EQ(WorkflowPackContent::shared(), nullptr);
  EXPECT_EQ(WorkflowPackContent::loads() - before, 1u);
  ASSERT_TRUE(WorkflowPackContent::sharedError());
  EXPECT_EQ(WorkflowPackContent::sharedError()->describe(), "pack: blob is truncated");
  // Each embedded() tries again and fails the same way.
  EXPECT_EQ(WorkflowPackContent::embedded().error().describe(), "pack: blob is truncated");
}

}  // namespace
}  // namespace quv::workflow
