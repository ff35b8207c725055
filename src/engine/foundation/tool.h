// Tool: the interface of every capability the model can call, and ToolOutput, its answer. A tool never
// fails towards the model: whatever goes wrong, it returns an output with the error flag set.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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

// What one call of a tool acts on, for the run's checks that depend on it.
enum class CallTarget {
  none,
  writtenFile,   // writes the file its "file_path" names: the run reports the edit to the diagnostics
  fetchedURL,    // fetches the address its "url" names: the run looks up whether the host is private
  shellCommand,  // runs its "command" in a shell: folder checks and the exploration guidance
};

class Tool {
 public:
  virtual ~Tool() = default;
  // The name, description and input schema offered to the model.
  virtual ToolSpec spec() const = 0;
  // True when the tool never changes files or other state.
  virtual bool isReadOnly() const = 0;
  // True when this call only reads (the permission gate then runs it without asking where reading is
  // allowed); `cwd` is the folder the call runs in (ToolContext::cwd). By default what isReadOnly() says for
  // every call.
  virtual bool readsOnly(const JSONValue& input, const std::filesystem::path& cwd) const {
    (void)input;
    (void)cwd;
    return isReadOnly();
  }
  // True when calls of this tool may run side by side with the neighbouring calls that may too.
  virtual bool parallelSafe() const { return false; }
  // True when a call runs in the background while the answer's later calls go on (a subagent launch).
  virtual bool runsInBackground() const { return false; }
  // What a call acts on.
  virtual CallTarget target() const { return CallTarget::none; }
  // Runs one call on the caller's thread; returns early with an error output when `stop` is requested.
  // Never throws.
  virtual ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) = 0;
};

// A run's tools by name.
using ToolsByName = std::map<std::string, std::shared_ptr<Tool>, std::less<>>;

}  // namespace quv
