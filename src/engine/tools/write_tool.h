// WriteTool: the "Write" tool, which creates or replaces a whole file (parent folders included) through
// SafeWrite, re-checked against the target the permission gate examined.
#pragma once

#include "engine/foundation/tool.h"

namespace quv {

class WriteTool final : public Tool {
 public:
  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  CallTarget target() const override { return CallTarget::writtenFile; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;
};

}  // namespace quv
