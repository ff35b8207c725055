// Tool: the interface of every capability the model can call, and ToolOutput, its answer. A tool never
// fails towards the model: whatever goes wrong, it returns an output with the error flag set.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "engine/foundation/model_request.h"
#include "engine/foundation/prepared_image.h"
#include "engine/foundation/tool_context.h"
#include "engine/json/json_value.h"

namespace quv {

struct ToolOutput {
  std::string content;
  bool isError = false;
  std::vector<PreparedImage> images;

  static ToolOutput error(std::string text) { return {std::move(text), true, {}}; }

  friend bool operator==(const ToolOutput&, const ToolOutput&) = default;
};

class Tool {
 public:
  virtual ~Tool() = default;
  // The name, description and input schema offered to the model.
  virtual ToolSpec spec() const = 0;
  // True when the tool never changes files or other state.
  virtual bool isReadOnly() const = 0;
  // Runs one call on the caller's thread; returns early with an error output when `stop` is requested.
  // Never throws.
  virtual ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) = 0;
};

}  // namespace quv
