/*
 * Runs a subagent as a nested agent in a child session and turns the way it ended into a tool
 * result or a settled background task. Both entry points look up the definition, add a live row
 * and go through runSub, which creates the child session, wraps the provider for usage and
 * tracing, and updates the row from the agent's events. The foreground path stays on the caller's
 * thread, while the background path hands a job to the run registry and settles the task at its
 * end. Live rows and callbacks are shared between threads under one mutex.
 */
#include "engine/goals/subagent_runner.h"

#include <algorithm>

#include "engine/base/ids.h"
#include "engine/base/text.h"
#include "engine/goals/agent_tool.h"
#include "engine/goals/subagent_turn_limit.h"
#include "engine/goals/task_control_tool.h"
#include "engine/goals/usage_tap.h"
#include "engine/stream/run_registry.h"
#include "engine/telemetry/subagent_trace.h"
#include "engine/telemetry/tracing_provider.h"

namespace quv::goals {
namespace {

// Counts graphemes of the prompt; the definition's name and the colon in front of them in the
// child's title come on top.
constexpr std::size_t titleLength = 60;

// The first definition wins when two share a name. The pointer aims into `launch.definitions` and
// lasts no longer than that launch, which is why startBackground copies the definition into its
// job.
const SubagentDefinition* find(const SubagentLaunch& launch, const std::string& name) {
  for (const SubagentDefinition& definition : launch.definitions) {
    if (definition.name == name) return &definition;
  }
  return nullptr;
}

// The launch's tools without Agent and TaskControl (a subagent starts no subagents), then only those the
// definition names when it names any.
std::vector<std::shared_ptr<Tool>> childTools(const SubagentLaunch& launch, const SubagentDefinition& definition) {
  std::vector<std::shared_ptr<Tool>> out;
  for (const auto& tool : launch.tools) {
    const std::string name = tool->spec().name;
    if (name == AgentTool::toolName || name == TaskControlTool::toolName) continue;
    // An empty list keeps all remaining tools. A listed name that the launch does not offer
    // matches nothing, and listing Agent does not bring it back, since it was skipped above.
    if (!definition.tools.empty() &&
        std::find(definition.tools.begin(), definition.tools.end(), name) == definition.tools.end()) {
      continue;
    }
    out.push_back(tool);
  }
  return out;
}

// "Bash" for one tool use, "Bash +2" for three.
std::optional<std::string> toolLabel(const Message& message) {
  // Stays empty for a message without tool uses; the caller then leaves the live row's label as it
  // was.
  std::optional<std::string> label;
  std::int64_t more = 0;
  for (const Block& block : message.blocks) {
    const auto* use = std::get_if<ToolUseBlock>(&block);
    if (!use) continue;
    if (label) {
      ++more;
    } else {
      label = use->name;
    }
  }
  if (label && more > 0) *label += " +" + std::to_string(more);
  return label;
}

std::int64_t toolUses(const Message& message) {
  return std::count_if(message.blocks.begin(), message.blocks.end(),
                       [](const Block& block) { return std::holds_alternative<ToolUseBlock>(block); });
}

// Text blocks are joined without a separator and other blocks are skipped, so a message made of
// tool uses alone gives an empty string.
std::string messageText(const Message& message) {
  std::string out;
  for (const Block& block : message.blocks) {
    if (const auto* text = std::get_if<TextBlock>(&block)) out += text->text;
  }
  return out;
}

SessionEvent taskRecord(SessionEvent::Kind kind, TaskEventInfo info, WallTime now) {
  SessionEvent event;
  event.type = kind;
  event.uuid = ids::uuidUpper();
  event.timestamp = now;
  event.task = std::move(info);
  return event;
}

// A missing result counts as cancelled, which lets callers dereference `outcome.result` in the
// branches after this check. They test `outcome.error` first, because a run that never started has
// no result either. A requested stop outweighs a successful result: a run that finishes just as it
// is stopped is reported as cancelled.
bool cancelledRun(const SubOutcome& outcome, const std::stop_token& stop) {
  return !outcome.result || outcome.result->subtype == RunResult::Subtype::cancelled || stop.stop_requested();
}

}  // namespace

// Uses plain `new` because std::make_shared cannot reach the private constructor. The runner must
// be owned by a shared_ptr, since its methods call shared_from_this and weak_from_this.
std::shared_ptr<SubagentRunner> SubagentRunner::make(Clock& clock, SubagentTasks::RandomSource random) {
  return std::shared_ptr<SubagentRunner>(new SubagentRunner(clock, std::move(random)));
}

// Replaces both callbacks together. One that was copied out before the swap may still run after
// this returns.
void SubagentRunner::observe(Changed changed, TaskEvent taskEvent) {
  std::lock_guard guard(lock);
  changed_ = std::move(changed);
  taskEvent_ = std::move(taskEvent);
}

std::vector<LiveRun> SubagentRunner::live(const std::string& parentSessionID) const {
  std::lock_guard guard(lock);
  std::vector<LiveRun> out;
  for (const LiveRun& run : runs_) {
    if (run.parentSessionID == parentSessionID) out.push_back(run);
  }
  return out;
}

std::vector<std::shared_ptr<Tool>> SubagentRunner::tools(SubagentLaunch launch) {
  // Built first because it reads `launch.parentSessionID`, and the next line moves `launch` into
  // the Agent tool.
  std::shared_ptr<Tool> control = std::make_shared<TaskControlTool>(shared_from_this(), launch.parentSessionID);
  return {std::make_shared<AgentTool>(shared_from_this(), std::move(launch)), std::move(control)};
}

// With the definitions explore and review, the name foo gives: unknown subagent "foo" (available:
// explore, review).
std::string SubagentRunner::unknown(const std::string& name, const SubagentLaunch& launch) {
  std::string out = "unknown subagent \"" + name + "\" (available: ";
  for (std::size_t i = 0; i < launch.definitions.size(); ++i) out += (i ? ", " : "") + launch.definitions[i].name;
  return out + ")";
}

std::string SubagentRunner::failure(const RunResult& result) {
  std::string out(RunResult::subtypeText(result.subtype));
  if (result.errorMessage) out += " (" + *result.errorMessage + ")";
  return out;
}

// Copies the callback so that it runs unlocked and may itself call live(). The mutex is not
// recursive, so callers must have released it before they get here; that is why they close their
// lock scope first.
void SubagentRunner::notifyChanged() const {
  Changed changed;
  {
    std::lock_guard guard(lock);
    changed = changed_;
  }
  if (changed) changed();
}

void SubagentRunner::addLive(LiveRun run) {
  {
    std::lock_guard guard(lock);
    runs_.push_back(std::move(run));
  }
  notifyChanged();
}

// `change` runs with the lock held, so it must not call back into the runner. An id without a row
// alters nothing, but observers are still notified.
void SubagentRunner::setLive(const std::string& id, const std::function<void(LiveRun&)>& change) {
  {
    std::lock_guard guard(lock);
    for (LiveRun& run : runs_) {
      if (run.id == id) change(run);
    }
  }
  notifyChanged();
}

void SubagentRunner::liveEnd(const std::string& id) {
  {
    std::lock_guard guard(lock);
    std::erase_if(runs_, [&](const LiveRun& run) { return run.id == id; });
  }
  notifyChanged();
}

void SubagentRunner::record(const SubagentLaunch& launch, SessionEvent event) {
  (void)launch.store.append(event, launch.parentSessionID);  // a record that cannot be written is left out
  // The observer is told about the event whether or not the append succeeded.
  TaskEvent taskEvent;
  {
    std::lock_guard guard(lock);
    taskEvent = taskEvent_;
  }
  if (taskEvent) taskEvent(launch.parentSessionID, event);
  notifyChanged();
}

// The early returns below set `outcome.error` and leave `result` empty; callers rely on this to
// tell a run that never started from one that was cancelled.
SubOutcome SubagentRunner::runSub(const SubagentLaunch& launch, const SubagentDefinition& definition,
                                  const std::string& prompt, const std::string& liveID,
                                  const std::string& parentToolUseID, const std::function<void()>& onTurn,
                                  std::stop_token stop) {
  SubOutcome outcome;
  outcome.limit = subagent_turn_limit::resolve(definition.maxTurns, launch.maxTurns);
  auto childStore = launch.store.subagents(launch.parentSessionID);
  if (!childStore) {
    outcome.error = childStore.error().describe();
    return outcome;
  }
  // The child takes its working directory, model and permission mode from the parent's stored
  // metadata as it stands now, not from the launch.
  auto parent = launch.store.meta(launch.parentSessionID);
  if (!parent) {
    outcome.error = parent.error().describe();
    return outcome;
  }
  auto child = childStore->create(parent->cwd, parent->model, parent->permissionMode, clock_.now());
  if (!child) {
    outcome.error = child.error().describe();
    return outcome;
  }
  // Tools already allowed in the parent session carry over to the child. These two fields change
  // just the record in memory, so writeMeta has to follow.
  child->sessionAllowedTools = parent->sessionAllowedTools;
  child->title = definition.name + ": " + std::string(text::graphemePrefix(prompt, titleLength));
  if (auto written = childStore->writeMeta(*child); !written) {
    outcome.error = written.error().describe();
    return outcome;
  }
  // Failing to get a path does not stop the run; the path then stays empty in the outcome and in
  // the interruption message.
  if (auto path = childStore->transcriptPath(child->id)) outcome.path = path->string();
  // The "sub-<n>" id of a foreground run matches no registry entry, so the call has no effect
  // there.
  tasks_.setTranscript(liveID, outcome.path);  // a background run: its task learns where the transcript is

  // Held weakly so that the tap does not keep the runner alive; usage reported after the runner is
  // gone is dropped.
  std::weak_ptr<SubagentRunner> weak = weak_from_this();
  auto tap = std::make_shared<UsageTap>(launch.provider, [weak, liveID](const Usage& usage) {
    const auto self = weak.lock();
    if (!self) return;
    // Adds up over model calls: 1000 in and 200 out, then 1500 in and 100 out, bring the row to
    // 2800.
    self->setLive(liveID, [&](LiveRun& run) { run.tokens += usage.inputTokens + usage.outputTokens; });
  });
  // A traced parent traces the subagent under the tool call that started it (none for an empty call id).
  std::shared_ptr<ModelProvider> provider = tap;
  std::shared_ptr<SubagentTrace> childTrace;
  if (launch.trace) childTrace = launch.trace->subagent(parentToolUseID, definition.name, prompt);
  // Wraps the tap instead of replacing it, so tokens still reach the live row in a traced run.
  if (childTrace) provider = std::make_shared<TracingProvider>(tap, childTrace->parent, childTrace);
  std::function<double(std::int64_t, std::int64_t)> cost;
  if (launch.pricing) {
    cost = [pricing = *launch.pricing](std::int64_t in, std::int64_t out) { return pricing.cost(in, out); };
  }
  // A definition's own system text replaces the launch default, while rules, hooks and confinement
  // come from the launch. The clock is passed by address, so the one given to make() must outlive
  // the run.
  const Agent agent({.store = *childStore,
                     .sessionID = child->id,
                     .provider = provider,
                     .tools = childTools(launch, definition),
                     .system = definition.system.empty() ? launch.defaultSystem : definition.system,
                     .maxTurns = outcome.limit,
                     .wrapUpTurns = subagent_turn_limit::wrapUpTurns,
                     .rules = launch.rules,
                     .compactAt = launch.compactAt,
                     .maxTokens = launch.maxTokens,
                     .autoMode = launch.autoMode,
                     .classifier = launch.classifier,
                     .sandbox = launch.sandbox,
                     .confined = launch.confined,
                     .noImages = launch.noImages,
                     .canAsk = false,
                     .hooks = launch.hooks,
                     .stopEvent = HookEvent::subagentStop,
                     .fireSessionStart = false,
                     .reasoning = launch.reasoning,
                     .cost = std::move(cost),
                     .stuck = launch.stuck,
                     .clock = &clock_});

  // Tool uses of the latest assistant message that have not finished yet. Three uses set it to 3,
  // and the label stays until the third ToolFinished brings it to 0; clearing at the first would
  // blank the row while two tools still run.
  std::int64_t pending = 0;
  outcome.result = agent.runHere(
      prompt, {}, {},
      [&](EngineEvent event) {
        if (childTrace) childTrace->observe(event);
        if (const auto* said = std::get_if<EngineEvent::AssistantMessage>(&event.value)) {
          // `text` follows the last message even when that one has no text, while `partial` keeps
          // the last words said. After "Found two" and then a message of tool uses alone, `text`
          // is empty and `partial` is still "Found two".
          outcome.text = messageText(said->message);
          if (!outcome.text.empty()) outcome.partial = outcome.text;
          if (auto label = toolLabel(said->message)) setLive(liveID, [&](LiveRun& run) { run.tool = label; });
          if (onTurn) onTurn();
          pending = toolUses(said->message);
        } else if (std::holds_alternative<EngineEvent::ToolFinished>(event.value)) {
          if (--pending <= 0) setLive(liveID, [](LiveRun& run) { run.tool.reset(); });
        }
      },
      std::move(stop));
  if (childTrace) childTrace->finish(outcome.result);
  return outcome;
}

ToolOutput SubagentRunner::runSync(const SubagentLaunch& launch, const std::string& name, const std::string& prompt,
                                   const std::string& description, const std::string& parentToolUseID,
                                   std::stop_token stop) {
  // An unknown name is answered before an id is taken or a row added, so there is nothing to undo.
  const SubagentDefinition* definition = find(launch, name);
  if (!definition) return ToolOutput::error(unknown(name, launch));
  std::string id;
  {
    std::lock_guard guard(lock);
    // Numbered under the lock because foreground runs may start on several threads. The prefix
    // keeps these ids apart from task ids, which are hexadecimal digits alone.
    id = "sub-" + std::to_string(++seq_);
  }
  addLive(LiveRun{id, launch.parentSessionID, name, description, false, std::nullopt, 0, clock_.now()});
  const SubOutcome outcome = runSub(launch, *definition, prompt, id, parentToolUseID, {}, stop);

  ToolOutput output;
  // Error and cancellation have to be ruled out first: the later branches dereference `result`.
  if (outcome.error) {
    output = ToolOutput::error("subagent " + name + ": " + *outcome.error);
  } else if (cancelledRun(outcome, stop)) {
    output.content = "subagent " + name + " interrupted (transcript " + outcome.path + ")";
    if (!outcome.partial.empty()) output.content += "; partial result: " + outcome.partial;
  } else if (outcome.result->subtype == RunResult::Subtype::success) {
    output.content = outcome.text.empty() ? "(subagent " + name + " returned no text)" : outcome.text;
  } else if (outcome.result->subtype == RunResult::Subtype::errorMaxTurns) {
    // Built from `partial`, since the last message before the limit may have held tool uses and no
    // text.
    const auto limited = subagent_turn_limit::result(outcome.partial, outcome.limit);
    output.content = limited.ok ? limited.text : "subagent " + name + " failed: " + limited.text;
  } else {
    output.content = "subagent " + name + " finished with " + failure(*outcome.result);
  }
  // No branch above returns early, so the row goes away however the run ended.
  liveEnd(id);
  return output;
}

ToolOutput SubagentRunner::startBackground(const SubagentLaunch& launch, const std::string& name,
                                           const std::string& prompt, const std::string& description,
                                           const std::string& parentToolUseID) {
  const SubagentDefinition* definition = find(launch, name);
  if (!definition) return ToolOutput::error(unknown(name, launch));
  // The registry goes first because it can refuse at its cap; a refusal then leaves no live row
  // and no record behind.
  auto task = tasks_.start(launch.parentSessionID, name, description);
  if (!task) return ToolOutput::error(task.error().message);
  addLive(LiveRun{task->id, launch.parentSessionID, name, description, true, std::nullopt, 0, clock_.now()});
  // Recorded before the job starts, so the started record precedes the updated one that
  // background() writes.
  record(launch, taskRecord(SessionEvent::Kind::taskStarted, TaskEventInfo{task->id, name, description}, clock_.now()));

  std::stop_source handle;
  // The job outlives this call, so it owns copies of the launch, definition and prompt, and its
  // shared_ptr keeps the runner alive until it ends.
  RunRegistry::shared().start([self = shared_from_this(), launch, definition = *definition, prompt, id = task->id,
                               parentToolUseID, handle](std::stop_token quit) {
    // runSub takes one token, but a stop can come from the run registry or from the task's handle,
    // so both are forwarded here. A stop_callback whose token is already stopped fires on
    // construction, so an early request is not lost. Declared before the callbacks, this source is
    // destroyed after them.
    std::stop_source either;
    std::stop_callback byQuit(quit, [&either] { either.request_stop(); });
    std::stop_callback byCancel(handle.get_token(), [&either] { either.request_stop(); });
    self->background(launch, definition, prompt, id, parentToolUseID, either.get_token());
  });
  // The job may be running already, and a cancel may have come in before it had a handle; attach()
  // then passes that cancel on.
  tasks_.attach(task->id, handle);
  return ToolOutput{"task started: task_id=" + task->id + " (subagent=" + name +
                        "). It runs in the background; the result is delivered as a notification at the next turn "
                        "boundary. Query or cancel it with the TaskControl tool. Do not assume its result until the "
                        "notification arrives.",
                    false,
                    {}};
}

void SubagentRunner::background(const SubagentLaunch& launch, const SubagentDefinition& definition,
                                const std::string& prompt, const std::string& taskID,
                                const std::string& parentToolUseID, std::stop_token stop) {
  const SubOutcome outcome = runSub(
      launch, definition, prompt, taskID, parentToolUseID, [&] { tasks_.incTurn(taskID); }, stop);

  SubagentSettlement settled;
  if (outcome.error) {
    settled = {SubagentTaskStatus::failed, *outcome.error};
  } else if (cancelledRun(outcome, stop)) {
    settled = {SubagentTaskStatus::cancelled,
               outcome.partial.empty() ? "cancelled" : "cancelled; partial result: " + outcome.partial};
  } else if (outcome.result->subtype == RunResult::Subtype::errorMaxTurns) {
    auto limited = subagent_turn_limit::result(outcome.partial, outcome.limit);
    if (limited.ok) {
      // A run cut off at its limit with a usable result counts as completed; the stop reason and
      // the limit tell it apart from one that finished by itself.
      settled = {SubagentTaskStatus::completed, std::move(limited.text), std::string(subagent_turn_limit::stopMaxTurns),
                 outcome.limit};
    } else {
      settled = {SubagentTaskStatus::failed, std::move(limited.text)};
    }
  } else if (outcome.result->subtype == RunResult::Subtype::error) {
    settled = {SubagentTaskStatus::failed, "finished with " + failure(*outcome.result)};
  } else {
    settled = {SubagentTaskStatus::completed, outcome.text.empty() ? "(returned no text)" : outcome.text};
  }
  // Filled before settle(), which takes `settled` by move.
  TaskEventInfo info{taskID,         definition.name,    std::nullopt,    std::string(taskStatusText(settled.status)),
                     settled.result, settled.stopReason, settled.maxTurns};
  // Settled before the row is removed and the record announced, so an observer reacting to either
  // finds the task already ended in the registry.
  tasks_.settle(taskID, std::move(settled));
  liveEnd(taskID);
  record(launch, taskRecord(SessionEvent::Kind::taskUpdated, std::move(info), clock_.now()));
}

}  // namespace quv::goals
