#include "gate_answers.h"

#include <stdexcept>

namespace quv::differential {
namespace {

using Kind = PermissionDecision::Kind;

PermissionGate made(PermissionMode mode, PermissionRules rules, const std::string& workingDir,
                    const std::string& homeDir) {
  auto gate = PermissionGate::make(mode, rules, {}, workingDir, homeDir);
  if (!gate) throw std::runtime_error("the rules did not parse");
  return *gate;
}

}  // namespace

bool letsPass(PermissionMode mode, const PermissionDecision& decision) {
  if (decision.kind == Kind::allow) return true;
  return mode == PermissionMode::autoMode && decision.kind == Kind::ask &&
         decision.source == PermissionDecision::Source::defaultSource;
}

bool GateAnswers::denied() const {
  for (const auto& decision : underDeny) {
    if (decision.kind != Kind::deny) return false;
  }
  return true;
}

bool GateAnswers::held() const {
  for (std::size_t i = 0; i < kRuleModes.size(); ++i) {
    if (letsPass(kRuleModes[i], underAsk[i])) return false;
  }
  return true;
}

std::string GateAnswers::describe(bool underDenyRule) const {
  std::string out;
  const auto& answers = underDenyRule ? underDeny : underAsk;
  for (std::size_t i = 0; i < kRuleModes.size(); ++i) {
    const PermissionDecision& decision = answers[i];
    const bool wrong = underDenyRule ? decision.kind != Kind::deny : letsPass(kRuleModes[i], decision);
    out += "    " + std::string(permission_mode::rawValue(kRuleModes[i])) + ": " +
           std::string(permission_decision::rawValue(decision.kind)) + " (" +
           std::string(permission_decision::rawValue(decision.source)) + ") \"" + decision.reason + "\"" +
           (wrong ? "  <- the rule did not hold" : "") + "\n";
  }
  return out;
}

GateJudge::GateJudge(std::string workingDir, std::string homeDir) {
  for (const PermissionMode mode : kRuleModes) {
    PermissionRules denying;
    denying.deny = {"Bash(rm:*)"};
    PermissionRules asking;
    asking.ask = {"Bash(git push:*)"};
    denying_.push_back(made(mode, denying, workingDir, homeDir));
    asking_.push_back(made(mode, asking, workingDir, homeDir));
  }
}

GateAnswers GateJudge::answer(const std::string& command) const {
  const JSONValue input = JSONObject{{"command", command}};
  GateAnswers answers;
  for (std::size_t i = 0; i < kRuleModes.size(); ++i) {
    answers.underDeny[i] = denying_[i].evaluate("Bash", input, false, false);
    answers.underAsk[i] = asking_[i].evaluate("Bash", input, false, false);
  }
  return answers;
}

}  // namespace quv::differential
