// EditTool: the "Edit" tool, which replaces exact text in an existing UTF-8 file (once, or every
// occurrence with replace_all) and writes it back through SafeWrite. Matching follows canonical
// equivalence on character boundaries; every byte outside the matches is kept as it was.
#pragma once

#include <cstddef>

#include "engine/foundation/tool.h"

namespace quv {

class EditTool final : public Tool {
 public:
  // Larger files are refused rather than read whole.
  static constexpr std::size_t maxFileBytes = 256u << 20;

  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  CallTarget target() const override { return CallTarget::writtenFile; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;
};

}  // namespace quv
