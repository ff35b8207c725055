// WorkflowShow over the shipped pack: it is offered, lists every kind, and shows every document whole and every
// Markdown one as its table of contents.
#include <gtest/gtest.h>

#include "engine/workflow/pack/workflow_text.h"
#include "engine/workflow/tools/workflow_render.h"
#include "engine/workflow/tools/workflow_show_tool.h"

namespace quv::workflow {
namespace {

TEST(WorkflowShowBuiltIn, ListsAndShowsEveryDocument) {
  const auto tool = WorkflowShowTool::embedded();
  ASSERT_NE(tool, nullptr) << "the shipped pack opens";
  const ToolOutput listed = tool->run(JSONValue::parse(R"({"mode": "list", "kind": "all"})").value(), {}, {});
  ASSERT_FALSE(listed.isError) << listed.content;
  EXPECT_TRUE(listed.content.starts_with("종류")) << listed.content.substr(0, 200);

  const WorkflowPackContent& content = *WorkflowPackContent::shared();
  std::vector<std::string> all(WorkflowRender::kinds.begin(), WorkflowRender::kinds.end());
  std::size_t shown = 0;
  for (const WorkflowEntry& entry : WorkflowRender::scope(content, all, true)) {
    const std::vector<std::string> kinds{entry.kind};
    const auto whole = WorkflowRender::show(content, kinds, entry.id, false, std::nullopt, std::nullopt, false);
    EXPECT_TRUE(whole) << entry.id << ": " << (whole ? "" : whole.error().description());
    if (WorkflowText::isMarkdown(entry.path)) {
      const auto toc = WorkflowRender::show(content, kinds, entry.id, true, std::nullopt, std::nullopt, false);
      EXPECT_TRUE(toc) << entry.id << ": " << (toc ? "" : toc.error().description());
    }
    ++shown;
  }
  EXPECT_EQ(shown, content.entries().size());
  for (const WorkflowEntry& entry : WorkflowRender::scope(content, {"template"}, false)) {
    const auto whole = WorkflowRender::show(content, {"template"}, entry.id, false, std::nullopt, std::nullopt, false);
    EXPECT_TRUE(whole) << entry.id << ": " << (whole ? "" : whole.error().description());
  }
}

}  // namespace
}  // namespace quv::workflow
