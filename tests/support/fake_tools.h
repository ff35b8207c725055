// FakeTool: a tool with a fixed answer that records the inputs and contexts it was called with, and the
// facts a test gives it about its calls (none by default).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/tool.h"

namespace quv::test {

// What a fake tool says about its calls (Tool::parallelSafe, runsInBackground, target).
struct ToolFacts {
  bool parallelSafe = false;
  bool background = false;
  CallTarget target = CallTarget::none;
};

class FakeTool final : public Tool {
 public:
  explicit FakeTool(std::string name, ToolOutput answer = {"ok", false, {}}, bool readOnly = true,
                    ToolFacts facts = {})
      : name_(std::move(name)), answer_(std::move(answer)), readOnly_(readOnly), facts_(facts) {}

  ToolSpec spec() const override {
    return {name_, "fake " + name_, JSONObject{{"type", "object"}, {"properties", JSONObject{}}}};
  }
  bool isReadOnly() const override { return readOnly_; }
  bool parallelSafe() const override { return facts_.parallelSafe; }
  bool runsInBackground() const override { return facts_.background; }
  CallTarget target() const override { return facts_.target; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token) override {
    std::lock_guard g(lock);
    inputs_.push_back(input);
    contexts_.push_back(context);
    return answer_;
  }
  std::vector<JSONValue> inputs() const {
    std::lock_guard g(lock);
    return inputs_;
  }
  std::vector<ToolContext> contexts() const {
    std::lock_guard g(lock);
    return contexts_;
  }

 private:
  mutable std::mutex lock;
  std::string name_;
  ToolOutput answer_;
  bool readOnly_;
  ToolFacts facts_;
  std::vector<JSONValue> inputs_;
  std::vector<ToolContext> contexts_;
};

}  // namespace quv::test
