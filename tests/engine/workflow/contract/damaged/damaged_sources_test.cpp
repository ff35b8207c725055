// A built-in pack that does not open gives no check sources.
#include <gtest/gtest.h>

#include "engine/workflow/contract/issue_check_sources.h"
#include "engine/workflow/pack/workflow_pack_data.h"

namespace quv::workflow {
namespace {

TEST(DamagedPackSources, EmbeddedIsAbsent) {
  ASSERT_TRUE(WorkflowPackData::embedded());
  EXPECT_FALSE(IssueCheckSources::embedded());
  EXPECT_FALSE(IssueCheckSources::embedded());
}

}  // namespace
}  // namespace quv::workflow
