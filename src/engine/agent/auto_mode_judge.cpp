#include "engine/agent/auto_mode_judge.h"

namespace quv {

AutoVerdict SessionAutoMode::decide(const std::string& tool, const JSONValue& input, const PermissionGate& gate,
                                    const std::string& sessionID, const ClassifierCall& classify,
                                    std::stop_token stop) {
  const AutoMode::Verdict verdict = mode_->decide(
      AutoClassifier::Call{tool, input}, AutoMode::rememberKey(tool, input, gate), AutoMode::scope(sessionID, gate),
      [&](const AutoClassifier::Input& in) -> std::expected<AutoClassifier::Decision, AutoClassifier::Error> {
        const ClassifierAnswer answer = classify(AutoClassifier::prompt(in), stop);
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
