// WorkflowShowTool: the read-only agent tool over the built-in pack's documents: list a kind, show one
// document, or search every line. The text is what WorkflowRender makes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/foundation/tool.h"
#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow {

class WorkflowShowTool final : public Tool {
 public:
  static constexpr std::string_view name = "WorkflowShow";
  static constexpr std::int64_t defaultLimit = 50;

  // The pack is shared and read-only; it must outlive the tool.
  explicit WorkflowShowTool(const WorkflowPackContent& content) : content_(&content) {}
  // The tool over the built-in pack; nothing when the build has none or it did not open.
  static std::shared_ptr<WorkflowShowTool> embedded();

  ToolSpec spec() const override;
  bool isReadOnly() const override { return true; }
  bool parallelSafe() const override { return true; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;

 private:
  const WorkflowPackContent* content_;
};

}  // namespace quv::workflow
