#include "engine/agent/auto_mode_judge.h"

namespace quv {

AutoClassifier::Error SessionAutoMode::errorOf(const ClassifierFailure& failure) {
  using Kind = ClassifierFailure::Kind;
  switch (failure.kind) {
    case Kind::unavailable: return ModelError(OtherError{"", failure.detail});
    case Kind::timedOut: return AutoClassifier::Failure::timedOut();
    case Kind::incomplete: return AutoClassifier::Failure::incomplete();
    case Kind::empty: return AutoClassifier::Failure::empty();
    case Kind::format: return AutoClassifier::Failure::format(failure.detail);
    case Kind::provider: return failure.error ? *failure.error : ModelError(OtherError{"", "provider"});
    case Kind::cancelled: return ModelError(Cancellation{});
  }
  return AutoClassifier::Failure::empty();
}

AutoVerdict SessionAutoMode::decide(const std::string& tool, const JSONValue& input, const PermissionGate& gate,
                                    const std::string& sessionID, const ClassifierCall& classify,
                                    std::stop_token stop) {
  const AutoMode::Verdict verdict = mode_->decide(
      AutoClassifier::Call{tool, input}, AutoMode::rememberKey(tool, input, gate), AutoMode::scope(sessionID, gate),
      [&](const AutoClassifier::Input& in) -> std::expected<AutoClassifier::Decision, AutoClassifier::Error> {
        const ClassifierAnswer answer = classify(AutoClassifier::prompt(in), stop);
        if (!answer) return std::unexpected(errorOf(answer.error()));
        return AutoClassifier::Decision{answer->allow, answer->reason};
      });
  switch (verdict.kind) {
    case AutoMode::Verdict::Kind::allowed: return {AutoVerdict::Kind::allowed, verdict.reason};
    case AutoMode::Verdict::Kind::blocked: return {AutoVerdict::Kind::blocked, verdict.reason};
    case AutoMode::Verdict::Kind::ask: break;
  }
  return {AutoVerdict::Kind::ask, verdict.reason};
}

}  // namespace quv
