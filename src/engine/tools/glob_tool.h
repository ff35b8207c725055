// GlobTool: the read-only "Glob" tool, which lists the files below a folder whose relative paths match
// a name pattern, sorted, at most 1000.
#pragma once

#include <cstddef>

#include "engine/foundation/tool.h"

namespace quv {

class GlobTool final : public Tool {
 public:
  static constexpr std::size_t maxResults = 1000;

  ToolSpec spec() const override;
  bool isReadOnly() const override { return true; }
  bool parallelSafe() const override { return true; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;
};

}  // namespace quv
