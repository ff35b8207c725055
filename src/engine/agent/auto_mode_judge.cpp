/*
 * Hands a tool call to the shared AutoMode, with a callback that builds the classifier prompt and
 * runs the caller's classifier, and turns the verdict into an AutoVerdict with the same reason.
 */
#include "engine/agent/auto_mode_judge.h"

namespace quv {

AutoVerdict SessionAutoMode::decide(const std::string& tool, const JSONValue& input, const PermissionGate& gate,
                                    const std::string& sessionID, const ClassifierCall& classify,
                                    std::stop_token stop) {
  const AutoMode::Verdict verdict = mode_->decide(
      auto_classifier::Call{tool, input}, AutoMode::rememberKey(tool, input, gate), AutoMode::scope(sessionID, gate),
      [&](const auto_classifier::Input& in) -> std::expected<auto_classifier::Decision, auto_classifier::Error> {
        // The stop token goes along so a stopped run can end the call; of a failure, AutoMode gets
        // just the inner error.
        const ClassifierAnswer answer = classify(auto_classifier::prompt(in), stop);
        if (!answer) return std::unexpected(answer.error().error);
        return *answer;
      });
  switch (verdict.kind) {
    case AutoMode::Verdict::Kind::allowed: return {AutoVerdict::Kind::allowed, verdict.reason};
    case AutoMode::Verdict::Kind::blocked: return {AutoVerdict::Kind::blocked, verdict.reason};
    case AutoMode::Verdict::Kind::ask: break;
  }
  return {AutoVerdict::Kind::ask, verdict.reason};
}

}  // namespace quv
