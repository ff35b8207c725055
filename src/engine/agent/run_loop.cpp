/*
 * Drives one run: run() opens the session and stores the prompt, then turnLoop() repeats
 * turnStart(), a streamed model call and turnEnd() until a step hands back a result. The steps
 * share messages_, the conversation sent to the model, which grows or is replaced only after the
 * session store has accepted the matching record, so memory never runs ahead of the transcript. A
 * failed call goes through recover(), which either ends the run or lets the loop start the turn
 * again. run() resets neither turns_ nor usage_ nor tools_, so each run needs a fresh RunLoop.
 */
#include "engine/agent/run_loop.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "engine/agent/call_hint_notes.h"
#include "engine/agent/compaction.h"
#include "engine/agent/session_messages.h"
#include "engine/agent/stuck_report.h"
#include "engine/base/files.h"
#include "engine/base/ids.h"
#include "engine/base/text.h"
#include "engine/foundation/attached_image.h"
#include "engine/foundation/path_resolution.h"
#include "engine/foundation/pseudo_tool_call.h"
#include "engine/foundation/rate_limit.h"
#include "engine/policy/permissions/auto_classifier.h"
#include "engine/policy/permissions/permission_mode.h"
#include "engine/stream/stream_idle.h"

namespace quv {

namespace {

using Subtype = RunResult::Subtype;

std::string_view terminalReason(Subtype s) {
  switch (s) {
    case Subtype::success: return "stop";
    case Subtype::errorMaxTurns: return "max_turns";
    case Subtype::cancelled: return "interrupted";
    case Subtype::error: return "error";
  }
  return "error";
}

SessionEvent recordOf(SessionEvent::Kind kind, WallTime now) {
  SessionEvent e;
  e.type = kind;
  e.uuid = ids::uuidUpper();
  e.timestamp = now;
  return e;
}

Message userText(std::string text) { return Message{Role::user, {TextBlock{std::move(text)}}}; }

// The image lookup handed to tools, over the run's messages as they stand when the tools run.
std::function<std::optional<PreparedImage>(std::int64_t)> imageLookup(std::vector<Message> messages) {
  return [messages = std::move(messages)](std::int64_t number) { return attached_image::find(number, messages); };
}

}  // namespace

// The provider's count can trigger a compaction, but the local estimate must confirm it by
// reaching half the limit. With compactAt 100000 and a last call of 120000 tokens, an estimate of
// 60000 gives limit 1, one of 40000 gives nothing and one of 110000 gives 100000. With a last call
// below 100000, the estimate alone has to reach 100000.
std::optional<std::int64_t> compactionLimit(std::int64_t compactAt, std::int64_t lastCallTokens,
                                            std::int64_t estimate) {
  if (compactAt <= 0) return std::nullopt;
  const bool reported = lastCallTokens >= compactAt;
  const bool due = reported ? estimate >= compactAt / 2 : estimate >= compactAt;
  if (!due) return std::nullopt;
  return reported && estimate < compactAt ? 1 : compactAt;
}

// The config is kept by reference, so it must outlive the loop; the callbacks and the stop token
// are held by value.
RunLoop::RunLoop(const AgentConfig& agent, std::function<void(EngineEvent)> emit, std::stop_token stop,
                 std::function<void(std::vector<EngineEvent>&)> emitAll)
    : agent_(agent), emit_(std::move(emit)), emitAll_(std::move(emitAll)), stop_(std::move(stop)) {}

void RunLoop::emitHeld(std::vector<EngineEvent>& held) {
  // Without emitAll_ nothing is ever held, so this return also keeps an empty std::function from
  // being called, which would throw.
  if (held.empty()) return;
  emitAll_(held);
  held.clear();
}

std::string RunLoop::homeFolder(const std::string& configured) {
  return configured.empty() ? path_resolution::currentHome() : configured;
}

// Turns the store's answer around: nothing means success, so callers can test the returned
// optional and use the error text directly.
std::optional<std::string> RunLoop::append(const SessionEvent& event) {
  auto done = agent_.store.append(event, agent_.sessionID);
  if (done) return std::nullopt;
  return done.error().describe();
}

// Builds a result without touching the session, so a run that ends before its first turn leaves no
// result record unless the caller writes one, as the blocked prompt path does. finish() starts
// from this result and then sets the real turn count.
RunResult RunLoop::early(Subtype subtype, std::optional<std::string> message, std::string reason) const {
  RunResult r;
  r.subtype = subtype;
  r.numTurns = 0;
  r.usage = usage_;
  r.errorMessage = std::move(message);
  r.terminalReason = std::move(reason);
  r.costUSD = usage_.costUSD;
  // A cost carried by the usage reports wins; the figure worked out from tokens only fills the
  // gap.
  if (!r.costUSD && agent_.cost) r.costUSD = agent_.cost(usage_.inputTokens, usage_.outputTokens);
  r.durationMS = std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(agent_.clock->monotonic() - started_).count());
  return r;
}

// A failed append or meta update is ignored here: the run is already over, and the caller still
// gets its result.
RunResult RunLoop::finish(Subtype subtype, std::optional<std::string> message) {
  RunResult r = early(subtype, std::move(message), std::string(terminalReason(subtype)));
  r.numTurns = turns_;
  if (subtype == Subtype::success) {
    // Both flags can be set for one answer; the output limit then takes precedence over the pseudo
    // tool call.
    if (outputLimited_) r.stopReason = std::string(compaction::stopMaxTokens);
    else if (pseudoToolCall_) r.stopReason = std::string(pseudo_tool_call::stopReason);
  } else {
    r.errorKind = errorKind_;
    r.requestStage = requestStage_;
  }
  // Zero stands for no usable count, for instance right after a compaction, and the field then
  // stays unset.
  if (lastCallTokens_ >= 1) r.lastCallTokens = lastCallTokens_;
  SessionEvent record = recordOf(SessionEvent::Kind::result, agent_.clock->now());
  record.result = r;
  (void)append(record);
  // Only the fields the run owns go back: the app may have changed the mode, the model or the grants
  // while the run was busy.
  const WallTime now = agent_.clock->now();
  (void)agent_.store.updateMeta(meta_, [&](SessionMeta& meta) {
    if (titleSet_ && !meta.title) meta.title = meta_.title;
    meta.updatedAt = now;
  });
  return r;
}

RunResult RunLoop::run(const std::string& prompt, const std::vector<PreparedImage>& images,
                       const std::vector<std::string>& attachments) {
  started_ = agent_.clock->monotonic();
  // Refused before the store is asked for anything, so nothing of such a prompt reaches the
  // transcript.
  if (agent_.noImages && !images.empty()) {
    return early(Subtype::error, std::string(Agent::imagesRefused), "error");
  }
  auto meta = agent_.store.meta(agent_.sessionID);
  if (!meta) return early(Subtype::error, meta.error().describe(), "error");
  meta_ = std::move(*meta);
  const PermissionMode mode = permission_mode::fromRaw(meta_.permissionMode).value_or(PermissionMode::defaultMode);
  auto gate = PermissionGate::make(mode, agent_.rules, meta_.sessionAllowedTools, meta_.cwd,
                                   homeFolder(agent_.homeDir));
  if (!gate) return early(Subtype::error, gate.error().describe(), "error");
  gate_ = std::move(*gate);
  gate_->confined = agent_.confined;
  if (agent_.confined) gate_->tempDir = files::privateTempFolder().string();
  auto events = agent_.store.read(agent_.sessionID);
  if (!events) return early(Subtype::error, events.error().describe(), "error");
  messages_ = resumedMessages(*events);
  preamble_ = agent_.preamble;

  if (agent_.hooks) {
    // An empty conversation means there are no earlier turns to resume, so a continued session
    // doesn't fire this hook. The context it returns joins the preamble and goes out with the
    // requests, but isn't stored as a message.
    if (agent_.fireSessionStart && messages_.empty()) {
      HookOutcome start = agent_.hooks->fire(HookEvent::sessionStart, "", JSONObject{{"source", "startup"}}, stop_);
      if (!start.context.empty()) preamble_ = (preamble_ ? *preamble_ + "\n\n" : std::string()) + start.context;
    }
    // The hook sees the prompt before it is stored. When it blocks, only a result record is
    // written and the prompt never enters the conversation.
    HookOutcome submit = agent_.hooks->fire(HookEvent::userPromptSubmit, "", JSONObject{{"prompt", prompt}}, stop_);
    if (submit.blocked) {
      RunResult r = early(Subtype::error, Agent::promptBlocked(submit.reason), "prompt_blocked");
      SessionEvent record = recordOf(SessionEvent::Kind::result, agent_.clock->now());
      record.result = r;
      (void)append(record);
      return r;
    }
  }

  SessionEvent init = recordOf(SessionEvent::Kind::systemInit, agent_.clock->now());
  init.sessionID = agent_.sessionID;
  init.model = meta_.model;
  init.cwd = meta_.cwd;
  init.permissionMode = meta_.permissionMode;
  if (auto failed = append(init)) return early(Subtype::error, *failed, "error");
  if (agent_.autoMode) agent_.autoMode->noteUser(prompt);

  Message first{Role::user, {TextBlock{prompt}}};
  for (const PreparedImage& image : images) first.blocks.push_back(ImageBlock{image.mediaType, image.data});
  for (const std::string& attachment : attachments) first.blocks.push_back(TextBlock{attachment});
  if (auto failed = append(SessionEvent::message(first, agent_.clock->now()))) return early(Subtype::error, *failed, "error");
  messages_.push_back(std::move(first));

  if (!meta_.title) {
    // Counted in graphemes, not bytes, so the cut can't split a character. titleSet_ tells
    // finish() that the title comes from this run and may be stored if the session still has none.
    meta_.title = std::string(text::graphemePrefix(prompt, 80));
    titleSet_ = true;
  }

  context_.cwd = meta_.cwd;
  context_.homeDir = gate_->homeDir;  // "~" names the same folder for the gate and the tools
  if (!agent_.sessionID.empty()) context_.callingSession = agent_.sessionID;
  // The lambda owns a copy of the gate, so it stays valid without this RunLoop, but later changes
  // to gate_ don't reach it.
  context_.readDenied = [gate = *gate_](const std::string& path) { return gate.readDenied(path); };
  for (const auto& tool : agent_.tools) {
    const std::string name = tool->spec().name;
    // A hidden tool goes into neither list, so the model isn't offered it and a lookup by its name
    // doesn't find it.
    if (gate_->hides(name)) continue;
    tools_.push_back(tool);
    toolsByName_.emplace(name, tool);
  }
  if (agent_.stuck) stuck_ = stuck_report::handler(agent_.store, agent_.sessionID, agent_.stuck, *agent_.clock);
  if (agent_.goal) agent_.goal->startRun();
  return turnLoop();
}

// Each pass makes one model call. The loop goes round again in two cases: recover() wants the turn
// restarted, or turnEnd() returned nothing because the conversation has gained a message for the
// model to answer.
RunResult RunLoop::turnLoop() {
  for (;;) {
    if (Step end = turnStart()) return *end;
    if (agent_.laterTools) mergeLaterTools();

    ModelRequest request;
    request.model = meta_.model;
    request.system = agent_.system;
    // The preamble and the leaving out of images shape the request alone; messages_ itself stays
    // as it is.
    request.messages = Agent::withPreamble(preamble_, agent_.noImages ? Agent::omittingImages(messages_) : messages_);
    for (const auto& tool : tools_) request.tools.push_back(tool->spec());
    request.maxTokens = agent_.maxTokens;
    request.reasoning = agent_.reasoning;
    request.idleSeconds = agent_.streamIdle;

    std::vector<Block> blocks;
    std::optional<std::string> stopReason;
    bool deltaSeen = false;
    ProviderStream stream = agent_.provider->stream(std::move(request));
    // Where the run hands events on in batches, the answer's events go together: whenever the provider has
    // to be waited for, when this many are held, and when the answer ends, so the reader wakes once per
    // batch rather than once per event.
    constexpr std::size_t kHeldEvents = 256;
    std::vector<EngineEvent> held;
    std::vector<ProviderEvent> taken;
    for (;;) {
      // Take what is already queued without waiting, all at once; wait only when the provider is behind.
      if (cancelled() || stream.popAllNow(taken) != PopStatus::value) {
        emitHeld(held);
        // Why the reading ended isn't looked at here; the checks after the loop tell a stop, a
        // failed stream and a finished answer apart.
        if (stream.popAll(taken, stop_) != PopStatus::value) break;
      }
      for (ProviderEvent& next : taken) {
        std::visit(
            [&](auto& e) {
              using T = std::decay_t<decltype(e)>;
              if constexpr (std::is_same_v<T, ProviderEvent::TextDelta>) {
                deltaSeen = true;
                hold(held, EngineEvent::TextDelta{e.text.str()});
              } else if constexpr (std::is_same_v<T, ProviderEvent::ThinkingDelta>) {
                deltaSeen = true;
                hold(held, EngineEvent::ThinkingDelta{e.text.str()});
              } else if constexpr (std::is_same_v<T, ProviderEvent::CompletedBlock>) {
                blocks.push_back(std::move(e.block));
              } else if constexpr (std::is_same_v<T, ProviderEvent::UsageReport>) {
                usage_ += e.usage;
                // usage_ sums all calls of the run, while this keeps the latest report for
                // compactionCheck(): after reports of 3000 and 5000 tokens it holds 5000.
                lastCallTokens_ = e.usage.inputTokens + e.usage.outputTokens;
                if (lastCallTokens_ > 0) hold(held, EngineEvent::CallUsage{e.usage});
              } else {
                stopReason = std::move(e.stopReason);
              }
            },
            next.value);
        if (held.size() >= kHeldEvents) emitHeld(held);
      }
    }
    emitHeld(held);
    // Tested before the stream's error, so a call broken off by a stop ends as cancelled and isn't
    // handed to recover().
    if (cancelled()) return finish(Subtype::cancelled);
    if (auto failure = stream.error()) {
      // Blocks that were completed before the failure are dropped: none has been stored yet, and a
      // repeated turn starts with an empty vector.
      if (Step end = recover(*failure, deltaSeen, blocks.empty())) return *end;
      continue;
    }

    // The answer is held once while it is written (its blocks lent to the record, not copied), then by the
    // conversation and by the event that hands it on.
    const bool answered = !blocks.empty();
    if (answered) {
      SessionEvent record = SessionEvent::message(Message{Role::assistant, {}}, agent_.clock->now());
      record.blocks = std::move(blocks);
      const auto failed = append(record);
      // Taken back before the error is looked at, because the conversation and the event below
      // still need the blocks.
      blocks = std::move(*record.blocks).toVector();
      if (failed) return finish(Subtype::error, *failed);
      messages_.push_back(Message{Role::assistant, blocks});
    }
    // Sent even when the answer has no blocks, although nothing is stored or added to the
    // conversation in that case.
    emit(EngineEvent::AssistantMessage{Message{Role::assistant, std::move(blocks)}});
    context_.attachedImage = imageLookup(messages_);
    static const std::vector<Block> kNone;
    // Without an answer the last message isn't the model's, so turnEnd() gets an empty list in
    // place of that message's blocks.
    if (Step end = turnEnd(answered ? messages_.back().blocks : kNone, stopReason)) return *end;
  }
}

// The order matters. The limits are tested before queued prompts are taken, so a run that ends on
// them doesn't swallow a prompt, and messages are injected before the compaction check so that its
// estimate counts them. turns_ goes up last; until then it holds the number of turns already made.
RunLoop::Step RunLoop::turnStart() {
  if (cancelled()) return finish(Subtype::cancelled);
  // A maxTurns of 0 or less means no limit.
  if (agent_.maxTurns > 0 && turns_ >= agent_.maxTurns) return finish(Subtype::errorMaxTurns);
  if (Step end = injectMessages()) return end;
  if (Step end = compactionCheck()) return end;
  ++turns_;
  return std::nullopt;
}

// Stores the text as a user message and then adds it to the conversation; if the write fails, the
// run ends and the conversation is left without it.
RunLoop::Step RunLoop::inject(const std::string& text) {
  Message m = userText(text);
  if (auto failed = append(SessionEvent::message(m, agent_.clock->now()))) return finish(Subtype::error, *failed);
  messages_.push_back(std::move(m));
  return std::nullopt;
}

RunLoop::Step RunLoop::injectMessages() {
  if (agent_.queued) {
    // Asks until the source returns nothing, so all waiting prompts enter the same turn, each as
    // its own message. Blank ones are dropped without an event.
    while (auto text = agent_.queued()) {
      if (text::isBlank(*text)) continue;
      if (Step end = inject(*text)) return end;
      // autoMode is told of the run's first prompt and of these queued ones; notifications,
      // diagnostics and hook texts are injected without it, though they too are stored with the
      // user role.
      if (agent_.autoMode) agent_.autoMode->noteUser(*text);
      emit(EngineEvent::QueuedPrompt{*text});
      if (agent_.hooks) {
        (void)agent_.hooks->fire(HookEvent::notification, "", JSONObject{{"message", "queued prompt injected"}},
                                 stop_);
      }
    }
  }
  if (agent_.taskNotifications) {
    if (auto text = agent_.taskNotifications(); text && !text::isBlank(*text)) {
      if (Step end = inject(*text)) return end;
      emit(EngineEvent::TaskNotification{*text});
    }
  }
  if (agent_.diagnostics) {
    if (auto text = agent_.diagnostics->drain(stop_); text && !text::isBlank(*text)) {
      if (Step end = inject(*text)) return end;
      emit(EngineEvent::DiagnosticsInjected{*text});
    }
  }
  // With maxTurns 20 and wrapUpTurns 3 the notice goes in once 17 turns are made, as 3 are left.
  // The first turn never carries it, even when wrapUpTurns is as large as maxTurns, and
  // wrapUpSent_ keeps it from being repeated on later or restarted turns.
  if (!wrapUpSent_ && agent_.wrapUpTurns > 0 && agent_.maxTurns > 0 && turns_ >= 1) {
    const std::int64_t left = agent_.maxTurns - turns_;
    if (agent_.wrapUpTurns >= left) {
      if (Step end = inject(Agent::wrapUpNotice(left, agent_.maxTurns))) return end;
      wrapUpSent_ = true;
    }
  }
  return std::nullopt;
}

// Apart from a cancellation, no failure here ends the run: the turn goes on with the uncompacted
// conversation. A veto by the hook has the same effect but emits no event.
RunLoop::Step RunLoop::compactionCheck() {
  if (!agent_.compactAt || *agent_.compactAt <= 0) return std::nullopt;
  const auto L = compactionLimit(*agent_.compactAt, lastCallTokens_, compaction::estimatedTokens(messages_));
  if (!L) return std::nullopt;
  if (agent_.hooks) {
    HookOutcome pre = agent_.hooks->fire(HookEvent::preCompact, "", JSONObject{{"trigger", "auto"}}, stop_);
    if (pre.blocked) return std::nullopt;
  }
  auto compacted = compaction::compact(messages_, *L, std::nullopt, *agent_.provider, meta_.model, stop_);
  if (!compacted) {
    if (cancelled() || compacted.error().isCancellation()) return finish(Subtype::cancelled);
    emit(EngineEvent::CompactFailed{compacted.error().describe()});
    return std::nullopt;
  }
  SessionEvent record = recordOf(SessionEvent::Kind::compact, agent_.clock->now());
  // Copied, not moved: messages_ takes the original further down, once the record is stored.
  record.compactMessages = *compacted;
  record.payload = JSONObject{{"trigger", "auto"}};
  if (auto failed = append(record)) {
    if (cancelled()) return finish(Subtype::cancelled);
    emit(EngineEvent::CompactFailed{*failed});
    return std::nullopt;
  }
  // The old count describes the conversation before compaction. Left in place, it could make the
  // next check force another summary before a new call has reported its usage.
  lastCallTokens_ = 0;
  emit(EngineEvent::Compacted{"auto"});
  messages_ = std::move(*compacted);
  return std::nullopt;
}

// Brings the tool lists in line with the current set just before each request. Only names starting
// with mcp__ can disappear: if the new set lacks both mcp__a and another tool without that prefix,
// mcp__a is removed and the other stays.
void RunLoop::mergeLaterTools() {
  const std::vector<std::shared_ptr<Tool>> later = agent_.laterTools(stop_);
  std::set<std::string, std::less<>> names;
  for (const auto& tool : later) names.insert(tool->spec().name);
  auto gone = [&](const std::string& name) { return name.starts_with("mcp__") && !names.contains(name); };
  std::erase_if(tools_, [&](const std::shared_ptr<Tool>& tool) { return gone(tool->spec().name); });
  std::erase_if(toolsByName_, [&](const auto& entry) { return gone(entry.first); });
  for (const auto& tool : later) {
    const std::string name = tool->spec().name;
    // A name already present keeps its existing tool object, even if the new set brings another
    // one under that name.
    if (toolsByName_.contains(name) || gate_->hides(name)) continue;
    tools_.push_back(tool);
    toolsByName_.emplace(name, tool);
  }
}

// Everything the answer's blocks tell is read from them first: they belong to the conversation, which the
// steps below add to.
RunLoop::Step RunLoop::turnEnd(const std::vector<Block>& blocks, const std::optional<std::string>& stopReason) {
  // Comes before the tool calls are collected, so a declined answer never runs any tool it may
  // contain.
  if (stopReason == "refusal") return finish(Subtype::error, "the model declined this request (refusal)");
  std::vector<Call> calls;
  std::vector<std::string_view> texts;
  for (const Block& b : blocks) {
    if (const auto* u = std::get_if<ToolUseBlock>(&b)) calls.push_back({u->id, u->name, u->input});
    if (const auto* t = std::get_if<TextBlock>(&b)) texts.push_back(t->text);
  }
  // An answer with tool calls isn't final, so its texts, the stop hook and the goal are passed
  // over until a later answer makes no calls.
  if (!calls.empty()) {
    segmentTools_ += static_cast<std::int64_t>(calls.size());
    if (Step end = runToolCalls(calls)) return end;
    return continuation();
  }
  if (!tools_.empty()) {
    // One text block (the usual answer) is looked at where it is; several are joined.
    std::string joined;
    if (texts.size() > 1) {
      for (std::string_view t : texts) joined += t;
    }
    // Looked at only when tools are on offer and none was called. The flag doesn't stop the run;
    // finish() turns it into the stop reason of a successful result.
    pseudoToolCall_ = looksLikePseudoToolCall(texts.size() > 1 ? std::string_view(joined)
                                              : texts.empty()  ? std::string_view()
                                                               : texts.front());
  }
  std::string finalText = agent_.goal && !texts.empty() ? std::string(texts.back()) : std::string();
  if (agent_.hooks) {
    // A blocking stop hook keeps the run going: its reason becomes the next user message, and the
    // goal isn't asked in this turn.
    HookOutcome outcome = agent_.hooks->fire(agent_.stopEvent, "", JSONObject{}, stop_);
    if (outcome.blocked) {
      if (Step end = inject("stop hook: " + outcome.reason)) return end;
      return continuation();
    }
  }
  if (agent_.goal && !cancelled()) {
    // The goal gets the last text block, not the joined text, and the number of tool calls since
    // its previous turn. A returned text starts another turn and sets that number back to 0;
    // nothing lets the run end.
    if (auto next = agent_.goal->nextTurn(finalText, segmentTools_, turns_, usage_, stop_)) {
      if (cancelled()) return finish(Subtype::cancelled);
      if (Step end = inject(*next)) return end;
      emit(EngineEvent::GoalTurn{*next});
      segmentTools_ = 0;
      return continuation();
    }
  }
  if (cancelled()) return finish(Subtype::cancelled);
  outputLimited_ = compaction::outputLimited(stopReason);
  return finish(Subtype::success);
}

// Reached only after a turn whose answer arrived in full, so the mark of a retried stream is
// cleared for the next call. Restarts made by recover() don't pass here and therefore keep the
// mark.
RunLoop::Step RunLoop::continuation() {
  recovery_.streamRetried = false;
  if (cancelled()) return finish(Subtype::cancelled);
  if (agent_.maxTurns > 0 && turns_ >= agent_.maxTurns) return finish(Subtype::errorMaxTurns);
  return std::nullopt;
}

// Runs the calls, then puts all their results into a single user message, tool results first and
// images after them. An output left empty marks a call that got no answer.
RunLoop::Step RunLoop::runToolCalls(const std::vector<Call>& calls) {
  ToolCallServices services;
  if (agent_.hooks) {
    services.hooks = [hooks = agent_.hooks](ToolHookEvent event, std::string_view tool, const JSONValue& payload,
                                            std::stop_token stop) {
      return hooks->fire(event == ToolHookEvent::preToolUse ? HookEvent::preToolUse : HookEvent::postToolUse, tool,
                         payload, stop);
    };
  }
  services.autoMode = agent_.autoMode;
  services.classifierSystemPrompt = std::string(auto_classifier::systemPrompt);
  services.clock = agent_.clock;
  const tool_execution::Phase phase{agent_, services, emit_, stop_, stuck_};
  std::vector<std::optional<ToolOutput>> outputs;
  bool interrupted = false;
  tool_execution::runToolCalls(phase, calls, toolsByName_, *gate_, meta_, context_, outputs, interrupted);

  auto [results, images] = tool_execution::results(calls, outputs);
  // Works on the results before they are moved into the message, and sees the conversation without
  // them.
  call_hint_notes::apply(callHint_, calls, toolsByName_, results, toolsByName_.contains(CallHint::workflowTool), messages_);
  Message message{Role::user, {}};
  for (ToolResultBlock& r : results) message.blocks.push_back(std::move(r));
  for (ImageBlock& i : images) message.blocks.push_back(std::move(i));
  const bool unanswered = std::any_of(outputs.begin(), outputs.end(), [](const auto& o) { return !o; });
  // A stop that comes after every call was answered doesn't end the run here: the results are
  // stored as usual and continuation() ends it. Otherwise the message is stored if possible, and a
  // failed write doesn't change the cancelled outcome.
  if (interrupted || (cancelled() && unanswered)) {
    (void)append(SessionEvent::message(message, agent_.clock->now()));
    return finish(Subtype::cancelled);
  }
  if (auto failed = append(SessionEvent::message(message, agent_.clock->now()))) return finish(Subtype::error, *failed);
  messages_.push_back(std::move(message));
  return std::nullopt;
}

// Carries out what model_call_recovery decides. It loops because a failed compaction asks for a
// second decision, and copies the error kind and request stage on each pass so that finish()
// reports the latest ones.
RunLoop::Step RunLoop::recover(const ModelError& error, bool deltaSeen, bool blocksEmpty) {
  namespace recovery = model_call_recovery;
  using Kind = recovery::Action::Kind;
  // The cancelled flag in this call is a snapshot, which is why the later steps ask cancelled()
  // again.
  const recovery::Call call{deltaSeen, blocksEmpty, agent_.compactAt.has_value(), cancelled()};
  recovery::Action action = recovery::decide(error, recovery_, call, agent_.clock->now());
  for (;;) {
    errorKind_ = recovery_.errorKind;
    requestStage_ = recovery_.requestStage;
    switch (action.kind) {
      case Kind::cancel:
        return finish(Subtype::cancelled);
      case Kind::retryStream:
        emit(EngineEvent::StreamRetry{action.text});
        // turnStart() will count the repeated turn again, so the failed one is taken back: 5
        // becomes 4 here and 5 again on restart. Without this, retries would use up maxTurns.
        --turns_;
        return std::nullopt;
      case Kind::compactOverflow: {
        const std::optional<std::string> failed = compactOverflow();
        // Success needs no decrement here, because compactOverflow() has already taken the turn
        // back.
        if (!failed) return std::nullopt;
        if (cancelled()) return finish(Subtype::cancelled);
        emit(EngineEvent::CompactFailed{*failed});
        action = recovery::continueAfterCompaction(error, recovery_, call, agent_.clock->now());
        continue;
      }
      case Kind::waitRateLimit:
        emit(EngineEvent::RateLimitWait{action.seconds});
        rate_limit::sleep(action.seconds, *agent_.clock, stop_);
        // The sleep gets the stop token, so the stop state is read afresh before deciding whether
        // the turn may start again.
        if (!recovery::retryAfterWait(recovery_, cancelled())) return finish(Subtype::cancelled);
        --turns_;
        return std::nullopt;
      case Kind::fail:
        return finish(Subtype::error, action.text);
    }
  }
}

// Unlike compactionCheck(), a veto comes back as a failure text, since the request didn't fit and
// recover() has to choose another way on.
std::optional<std::string> RunLoop::compactOverflow() {
  const JSONValue trigger = JSONObject{{"trigger", "overflow"}};
  if (agent_.hooks && agent_.hooks->fire(HookEvent::preCompact, "", trigger, stop_).blocked) {
    return std::string(model_call_recovery::compactionVetoed);
  }
  // Limit 1 forces a summary whatever the estimate says, as the provider has already found the
  // conversation too long.
  auto compacted = compaction::compact(messages_, 1, std::nullopt, *agent_.provider, meta_.model, stop_);
  if (!compacted) return compacted.error().describe();
  SessionEvent record = recordOf(SessionEvent::Kind::compact, agent_.clock->now());
  record.compactMessages = *compacted;
  record.payload = trigger;
  if (auto failed = append(record)) return failed;
  messages_ = std::move(*compacted);
  lastCallTokens_ = 0;
  emit(EngineEvent::Compacted{"overflow"});
  --turns_;
  return std::nullopt;
}

}  // namespace quv
