/*
 * Decides whether one tool call may run and, on a yes, hands back what the execution phase needs
 * to run it. authorize builds an Authorizer for the single call, and its run method takes the
 * gate's decision and lets hooks, the run's allowance and the classifier change it within limits.
 * What is still open goes to ask, which puts the question to the user through waitForApproval and
 * turns the answer into a record, an optional grant and a result. The gate and the meta belong to
 * the caller and are changed in place, so a grant given for one call counts for the next. Refusals
 * travel as error outputs, not as exceptions.
 */
#include "engine/agent/tool_authorization.h"

#include <condition_variable>
#include <thread>

#include "engine/agent/compaction.h"
#include "engine/base/text.h"
#include "engine/net/host_resolver.h"
#include "engine/net/strict_url.h"
#include "engine/policy/permissions/auto_classifier.h"
#include "engine/policy/permissions/permission_mode.h"

namespace quv::tool_authorization {

namespace {

using Kind = PermissionDecision::Kind;
using Source = PermissionDecision::Source;

Authorization denied(std::string text) { return {Authorization::Denied{ToolOutput::error(std::move(text))}}; }

// Sources for which ask() suggests no rule. An approval then covers this one call, unless the
// user's answer brings a rule of its own.
bool isFirm(Source s) {
  return s == Source::rule || s == Source::protectedPath || s == Source::plant || s == Source::privateAddress ||
         s == Source::hook;
}

// The state of one call. It holds references to the arguments of authorize and must not outlive
// them. run fills the fields from tool_ down, and allowed() and ask() read them, so neither makes
// sense before the gate has answered.
class Authorizer {
 public:
  Authorizer(const AgentConfig& agent, const ToolCallServices& services, const std::string& id, const std::string& name,
             const JSONValue& input, PermissionGate& gate, SessionMeta& meta,
             const std::function<void(EngineEvent)>& emit, std::stop_token stop)
      : agent_(agent), services_(services), id_(id), name_(name), input_(input), gate_(gate), meta_(meta),
        emit_(emit), stop_(std::move(stop)) {}

  Authorization run(const ToolsByName& byName);

 private:
  // A failed append is ignored, so a lost record does not change the decision. `response` goes
  // with "ask" decisions and tells how the question ended.
  void record(std::string_view decision, std::string_view source,
              std::optional<std::string_view> response = std::nullopt) const {
    (void)agent_.store.append(SessionEvent::permission(name_, decision, source, response, services_.clock->now()), agent_.sessionID);
  }
  // Changes the run's copy of the meta and the stored meta file, on top of what is on disk now.
  void updateMeta(const std::function<void(SessionMeta&)>& change) {
    // The same change is applied here and handed to the store, so it must come out right on two
    // copies that may differ. It should look only at the meta it is given.
    change(meta_);
    (void)agent_.store.updateMeta(meta_, change);
  }
  void grantForSession(const std::optional<std::string>& rule);
  Authorization allowed(PermissionMode mode) const {
    return {Authorization::Allowed{tool_, mode, hookContext_, target1_, readOnly_}};
  }
  Authorization ask(const PermissionDecision& decision, const std::string& reason, const std::string& sourceText);

  const AgentConfig& agent_;
  const ToolCallServices& services_;
  const std::string& id_;
  const std::string& name_;
  const JSONValue& input_;
  PermissionGate& gate_;
  SessionMeta& meta_;
  const std::function<void(EngineEvent)>& emit_;
  std::stop_token stop_;

  std::shared_ptr<Tool> tool_;
  // The write target as it stood before the hooks ran; run compares it with a second look after
  // the gate.
  std::optional<WriteTarget> target1_;
  std::string hookContext_;
  // The mode after the check for auto mode being off, kept for ask(), which has no mode parameter.
  PermissionMode mode_ = PermissionMode::defaultMode;
  bool readOnly_ = false;
};

// Refusals for an unknown tool, a misspelled key, a trim mark or a changed path leave no
// permission record; the denials by a hook, the gate or the classifier do.
Authorization Authorizer::run(const ToolsByName& byName) {
  const auto found = byName.find(name_);
  // An entry with a null tool counts as unknown, so tool_ can be dereferenced from here on.
  if (found == byName.end() || !found->second) return denied("unknown tool: " + name_);
  tool_ = found->second;
  if (auto refusal = inputKeyCase(tool_->spec(), input_)) return denied(std::move(*refusal));
  if (compaction::hasTrimMark(input_)) return denied(trimMarkRefusal());

  // Looked up before the hooks, which can take time and touch files; the comparison after the gate
  // needs this earlier value.
  target1_ = gate_.writeTarget(name_, input_);

  bool hookAllows = false;
  bool hookAsks = false;
  std::string hookReason;
  if (services_.hooks) {
    const JSONValue payload = JSONObject{{"tool_name", name_}, {"tool_input", input_}};
    const HookOutcome outcome = services_.hooks(ToolHookEvent::preToolUse, name_, payload, stop_);
    // A hook can deny by blocking or by the decision "deny". When both hold, the text is picked
    // the "deny" way.
    if (outcome.blocked || outcome.decision == "deny") {
      const std::string text = outcome.decision == "deny"
                                   ? HookOutcome::first({outcome.reason, outcome.decisionReason, "denied by hook"})
                                   : outcome.reason;
      record("deny", "hook");
      return denied("denied by hook: " + text);
    }
    // The answers are only noted here and applied after the gate has decided, so that a hook
    // cannot lift a deny of the gate.
    hookAllows = outcome.decision == "allow";
    hookAsks = outcome.decision == "ask";
    hookContext_ = outcome.context;
    hookReason = outcome.decisionReason;
  }

  PermissionMode mode = gate_.mode;
  // The gate's mode changes before evaluate, so this very call is already judged in default mode,
  // and later calls of the run no longer reach the classifier. When no judge is set the mode stays
  // auto, but the classifier step below is skipped and a default ask goes to the user.
  if (mode == PermissionMode::autoMode && services_.autoMode && services_.autoMode->isOff()) {
    gate_.mode = PermissionMode::defaultMode;
    updateMeta([](SessionMeta& m) { m.permissionMode = "default"; });
    mode = PermissionMode::defaultMode;
  }
  mode_ = mode;

  // The host is resolved before evaluate, which takes the answer as a plain flag. A missing or
  // non-text url, one that does not parse and one with an empty host all leave it false.
  bool resolvedPrivate = false;
  if (tool_->target() == CallTarget::fetchedURL && mode != PermissionMode::bypassPermissions) {
    const JSONValue* url = input_.find("url");
    if (const std::string* text = url ? url->asString() : nullptr) {
      if (auto parts = strict_url::parse(text::trim(*text, text::TrimSet::spaceSeparators)); parts && !parts->host.empty()) {
        resolvedPrivate = host_resolver::resolvesPrivate(parts->host, agent_.webResolver);
      }
    }
  }

  PermissionDecision decision = gate_.evaluate(name_, input_, tool_->readsOnly(input_, gate_.workingDir), resolvedPrivate);
  // Taken from the gate's own decision, before a hook or the run's allowance replaces it: a call
  // that only a hook allowed is not marked read-only by that.
  readOnly_ = PermissionGate::allowsAsReadOnly(decision);

  // The hooks, the host lookup and the gate all took time. If a folder on the path became a link
  // meanwhile, the two targets differ and the gate's decision may be about another file, so the
  // call is refused.
  const std::optional<WriteTarget> target2 = gate_.writeTarget(name_, input_);
  if (target1_ != target2) return denied(std::string(pathChanged));

  // A hook's "allow" lifts only an ask that came from the default. An ask from a rule or a
  // protected path stays an ask. A call the gate allowed anyway is recorded with the hook as its
  // source.
  if (hookAllows && (decision.kind == Kind::allow || (decision.kind == Kind::ask && decision.source == Source::defaultSource))) {
    decision = {Kind::allow, "allowed by hook", Source::hook};
  }
  // A hook's "ask" overrides even an allow. With the hook as source the decision no longer counts
  // as a default ask, so neither the run's allowance nor the classifier can answer it in the
  // user's place.
  if (hookAsks && decision.kind != Kind::deny) {
    decision = {Kind::ask, HookOutcome::first({hookReason, "a hook asks for approval"}), Source::hook};
  }
  if (decision.kind == Kind::ask && decision.source == Source::defaultSource && agent_.allowed) {
    if (auto text = agent_.allowed(name_, input_)) decision = {Kind::allow, *text, Source::runAllowed};
  }
  std::string source(sourceText(decision.source));
  std::string reason = decision.reason;

  if (decision.kind == Kind::ask && decision.source == Source::defaultSource && mode == PermissionMode::autoMode &&
      services_.autoMode) {
    // A call too long to be judged whole goes to the user with the reason extended; the source
    // text stays the gate's.
    if (!auto_classifier::fits({name_, input_})) {
      reason = "too long for the auto classifier to see whole; " + decision.reason;
      return ask(decision, reason, source);
    }
    // This event has no verdict and the one after decide carries it, so a listener can tell the
    // start of the judging from its end.
    emit_(EngineEvent{EngineEvent::AutoJudged{id_, std::nullopt}});
    const ClassifierTarget target = agent_.classifier.value_or(ClassifierTarget{});
    ClassifierCall classify = auto_classifier_call::make(target.provider ? target.provider : agent_.provider,
                                                         target.model.value_or(meta_.model), target.problem,
                                                         services_.classifierSystemPrompt, services_.classifierTimeout,
                                                         *services_.clock);
    const AutoVerdict verdict = services_.autoMode->decide(name_, input_, gate_, agent_.sessionID, classify, stop_);
    emit_(EngineEvent{EngineEvent::AutoJudged{id_, verdict}});
    // Each case returns, so a verdict does not reach the switch below. An ask verdict passes on
    // the gate's decision, whose source is still the default, so a session rule can be suggested
    // even though the record says "classifier_error".
    switch (verdict.kind) {
      case AutoVerdict::Kind::allowed:
        record("allow", "classifier");
        return allowed(PermissionMode::autoMode);
      case AutoVerdict::Kind::blocked:
        record("deny", "classifier");
        return denied("blocked by the auto-mode classifier: " + verdict.reason +
                      ". Do not retry it or work around it with another command; if the task needs it, tell the "
                      "user so they can run it, approve it, or add an allow rule");
      case AutoVerdict::Kind::ask:
        return ask(decision, verdict.reason, "classifier_error");
    }
  }

  // A deny of the gate arrives here unchanged: the steps above replace only allows and asks.
  switch (decision.kind) {
    case Kind::allow:
      record("allow", source);
      return allowed(mode);
    case Kind::deny:
      record("deny", source);
      return denied("permission denied: " + reason);
    case Kind::ask:
      break;
  }
  return ask(decision, reason, source);
}

// `decision` settles which grants are possible, while `reason` and `sourceText` are what is shown
// and recorded; they differ from the decision's own after the classifier failed or the call was
// too long for it.
Authorization Authorizer::ask(const PermissionDecision& decision, const std::string& reason,
                              const std::string& sourceText) {
  if (!agent_.canAsk) {
    record("ask", sourceText, "unavailable");
    return denied("permission denied: " + reason +
                  " — this run cannot prompt for approval. Allow it with a permissions.allow rule in settings or a "
                  "broader permission mode");
  }
  std::optional<std::string> suggested;
  std::optional<std::string> persist;
  // No rule is suggested for a firm source, nor for a shell command the gate finds reaching
  // outside the directory. A persistent rule is offered only together with a session rule.
  if (!isFirm(decision.source) && !(tool_->target() == CallTarget::shellCommand && gate_.bashOutsideDir(input_))) {
    suggested = PermissionGate::suggestedSessionRule(name_, input_);
    if (suggested) persist = gate_.persistRule(name_, input_);
  }
  const ToolApprovalRequest request{id_, name_, input_, reason, suggested, persist};
  // Monotonic time keeps the measured wait right when the wall clock is set. The event is sent
  // however the wait ended.
  const MonoTime start = services_.clock->monotonic();
  const ApprovalDecision answer = waitForApproval(agent_.approval, request, stop_);
  emit_(EngineEvent{EngineEvent::PermissionWaited{
      id_, std::chrono::duration<double>(services_.clock->monotonic() - start).count()}});

  // A stop during the wait also comes through here, as a deny with runStopped as its reason.
  if (const auto* deny = std::get_if<ApprovalDecision::Deny>(&answer.value)) {
    record("ask", sourceText, "denied");
    return denied(deny->reason.empty() ? std::string("the user denied this tool call")
                                       : "the user denied this tool call: " + deny->reason);
  }
  std::optional<std::string> grant;
  if (std::holds_alternative<ApprovalDecision::AllowOnce>(answer.value)) {
    record("ask", sourceText, "once");
  } else if (const auto* session = std::get_if<ApprovalDecision::AllowForSession>(&answer.value)) {
    record("ask", sourceText, "session");
    // The rule in the user's answer wins over the suggested one. With neither, the approval covers
    // this call only.
    grant = session->rule ? session->rule : suggested;
  } else if (const auto* always = std::get_if<ApprovalDecision::AllowAlways>(&answer.value)) {
    // Without a rule to persist, the answer is recorded as a session grant, not under the scope
    // the user chose.
    record("ask", sourceText, persist ? ruleScopeText(always->scope) : std::string_view("session"));
    grant = suggested;
  }
  // Notes the approval under the call's id; callContext later takes it by the same id to let the
  // fetch reach the private address.
  if (decision.source == Source::privateAddress && agent_.privateApprovals) agent_.privateApprovals->insert(id_);
  grantForSession(grant);
  return allowed(mode_);
}

// A rule that does not parse is dropped before it reaches the gate or the meta, so the two stay in
// step.
void Authorizer::grantForSession(const std::optional<std::string>& rule) {
  if (!rule) return;
  auto parsed = PermissionRule::parse(*rule);
  if (!parsed) return;
  gate_.session.push_back(std::move(*parsed));
  updateMeta([&](SessionMeta& m) {
    // The search runs inside the change because the stored list may already hold a rule that the
    // run's copy lacks, or the other way round.
    if (std::find(m.sessionAllowedTools.begin(), m.sessionAllowedTools.end(), *rule) == m.sessionAllowedTools.end()) {
      m.sessionAllowedTools.push_back(*rule);
    }
  });
}

}  // namespace

// With the property "file_path", the key "File_Path" is refused with the right spelling named. A
// key that matches no property in any letter case passes, as does any input whose schema lists no
// properties.
std::optional<std::string> inputKeyCase(const ToolSpec& spec, const JSONValue& input) {
  const JSONObject* schema = spec.inputSchema.asObject();
  if (!schema || schema->empty()) return std::nullopt;
  const JSONValue* properties = spec.inputSchema.find("properties");
  const JSONObject* props = properties ? properties->asObject() : nullptr;
  const JSONObject* given = input.asObject();
  if (!props || !given) return std::nullopt;
  for (const auto& [key, value] : *given) {
    if (props->contains(key)) continue;
    const std::string lower = text::lowercased(key);
    for (const auto& [property, schemaValue] : *props) {
      if (text::lowercased(property) == lower) {
        return "invalid input: key \"" + key + "\" must be spelled \"" + property + "\"";
      }
    }
  }
  return std::nullopt;
}

std::string trimMarkRefusal() {
  return "invalid input: it holds \"…[N chars trimmed by compaction]\" — that part of an earlier call was cut from "
         "this session's memory when the context was compacted. Write the full text again (read the file again, or "
         "compose it anew) instead of copying the trimmed call; nothing was run.";
}

std::string_view sourceText(PermissionDecision::Source source) { return permission_decision::rawValue(source); }

ApprovalDecision waitForApproval(const AgentConfig::Approval& approval, const ToolApprovalRequest& request,
                                 std::stop_token stop) {
  if (stop.stop_requested()) return ApprovalDecision::deny(std::string(runStopped));
  if (!approval) return ApprovalDecision::deny(std::string(noApprovalHandler));
  struct Wait {
    std::mutex lock;
    std::condition_variable_any answered;
    std::optional<ApprovalDecision> answer;
  };
  // Shared with the asking thread, which can outlive this call after a stop. For the same reason
  // the lambda copies the approval handler and the request.
  auto wait = std::make_shared<Wait>();
  std::thread asking([wait, approval, request] {
    // The handler runs without the lock, so a slow answer does not keep the waiting side from
    // noticing a stop.
    ApprovalDecision answer = approval(request);
    {
      std::lock_guard g(wait->lock);
      wait->answer = std::move(answer);
    }
    wait->answered.notify_all();
  });
  std::unique_lock g(wait->lock);
  // This form of wait returns the predicate's value, so an answer that arrived together with the
  // stop still counts.
  if (wait->answered.wait(g, stop, [&] { return wait->answer.has_value(); })) {
    ApprovalDecision answer = *wait->answer;
    g.unlock();
    // The answer is already in, so the thread has at most its notify left and the join is short.
    asking.join();
    return answer;
  }
  g.unlock();
  // The question stays with the app until it answers; the answer then goes nowhere.
  asking.detach();
  return ApprovalDecision::deny(std::string(runStopped));
}

Authorization authorize(const AgentConfig& agent, const ToolCallServices& services, const std::string& id,
                        const std::string& name, const JSONValue& input, const ToolsByName& byName,
                        PermissionGate& gate, SessionMeta& meta, const std::function<void(EngineEvent)>& emit,
                        std::stop_token stop) {
  return Authorizer(agent, services, id, name, input, gate, meta, emit, std::move(stop)).run(byName);
}

}  // namespace quv::tool_authorization
