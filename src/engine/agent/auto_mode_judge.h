// The session's AutoMode seen through the tool phase's AutoJudge: remembered allowances and the
// classifier's verdicts come from AutoMode; the classifier call itself is the agent's.
#pragma once

#include <memory>

#include "engine/agent/tool_call_seams.h"
#include "engine/policy/permissions/auto_mode.h"

namespace quv {

class SessionAutoMode final : public AutoJudge {
 public:
  explicit SessionAutoMode(std::shared_ptr<AutoMode> mode) : mode_(std::move(mode)) {}

  bool isOff() override { return mode_->tripped(); }
  AutoVerdict decide(const std::string& tool, const JSONValue& input, const PermissionGate& gate,
                     const std::string& sessionID, const ClassifierCall& classify, std::stop_token stop) override;
  void noteCall(const std::string& tool, const JSONValue& input) override { mode_->noteCall(tool, input); }
  void noteUser(const std::string& prompt) override { mode_->noteUser(prompt); }
  const std::shared_ptr<AutoMode>& mode() const { return mode_; }

 private:
  std::shared_ptr<AutoMode> mode_;
};

}  // namespace quv
