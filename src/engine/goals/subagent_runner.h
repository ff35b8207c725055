// SubagentRunner: runs subagents (nested agent runs with a context, transcript and tools of their own) for
// the model of a parent session, in the foreground (the tool call waits for the answer) or in the
// background (a task whose result is drained as a notification later). One runner serves the whole app:
// it keeps the subagent runs in progress for display, writes background task records into the parent
// transcript and owns the task registry. Callbacks are read under `lock` and called after releasing it;
// the runner never holds its own mutex and the registry's at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/agent/agent.h"
#include "engine/base/clock.h"
#include "engine/foundation/tool.h"
#include "engine/goals/subagent_definition.h"
#include "engine/goals/subagent_tasks.h"
#include "engine/providers/model_pricing.h"
#include "engine/session/session_store.h"
#include "engine/telemetry/run_trace.h"

namespace quv::goals {

// What a subagent inherits from its parent run, gathered once per parent run. Build it with designated
// initialisers; everything after the provider has a default.
struct SubagentLaunch {
  SessionStore store;
  std::string parentSessionID;
  std::vector<SubagentDefinition> definitions;  // in lookup order
  std::shared_ptr<ModelProvider> provider;
  std::vector<std::shared_ptr<Tool>> tools;  // the tool set offered to subagents
  std::string defaultSystem;                 // for a definition without a system text of its own
  PermissionRules rules;
  std::shared_ptr<AutoJudge> autoMode;  // the parent's own object: the child's decisions update it
  std::optional<ClassifierTarget> classifier;
  std::optional<std::int64_t> compactAt;
  std::optional<std::int64_t> maxTokens;
  bool noImages = false;
  bool sandbox = false;
  // The parent run's confinement: a subagent of a confined run writes only where its parent may.
  bool confined = false;
  std::shared_ptr<HookFiring> hooks;
  Reasoning reasoning;
  // The parent run's trace: a subagent started by a traced run is traced inside it, under the tool call
  // that started it.
  std::shared_ptr<RunTrace> trace;
  std::optional<ModelPricing> pricing;
  std::function<void(const std::string& tool, const std::string& reportPath)> stuck;
  std::int64_t maxTurns = 0;  // the agents.maxTurns setting; 0 or less: not set
};

// One subagent run in progress, for display.
struct LiveRun {
  std::string id;  // "sub-<n>" for a foreground run, the task id for a background one
  std::string parentSessionID;
  std::string name;
  std::string description;
  bool background = false;
  std::optional<std::string> tool;  // what the subagent is running now
  std::int64_t tokens = 0;          // input plus output tokens of its model calls so far
  WallTime start{};
  friend bool operator==(const LiveRun&, const LiveRun&) = default;
};

// What one nested run hands back.
struct SubOutcome {
  std::string path;  // the child's transcript, empty until the child session exists
  std::optional<RunResult> result;
  std::string text;                  // of the last assistant message
  std::string partial;               // of the last assistant message that had any text
  std::optional<std::string> error;  // why the child run did not start
  std::int64_t limit = 0;
};

class SubagentRunner final : public std::enable_shared_from_this<SubagentRunner> {
 public:
  using Changed = std::function<void()>;
  using TaskEvent = std::function<void(const std::string& parentSessionID, const SessionEvent& event)>;

  // `clock` dates live runs, tasks and task records and is the nested agents' clock.
  static std::shared_ptr<SubagentRunner> make(Clock& clock = Clock::system(), SubagentTasks::RandomSource random = {});

  void observe(Changed changed, TaskEvent taskEvent);
  std::vector<LiveRun> live(const std::string& parentSessionID) const;
  // The Agent and TaskControl tools bound to this runner and the launch, in that order.
  std::vector<std::shared_ptr<Tool>> tools(SubagentLaunch launch);
  // Runs the subagent on the calling thread until it ends or `stop` is requested.
  ToolOutput runSync(const SubagentLaunch& launch, const std::string& name, const std::string& prompt,
                     const std::string& description, const std::string& parentToolUseID, std::stop_token stop);
  // Registers a background task, starts it and answers at once.
  ToolOutput startBackground(const SubagentLaunch& launch, const std::string& name, const std::string& prompt,
                             const std::string& description, const std::string& parentToolUseID);
  SubagentTasks& tasks() { return tasks_; }

  static std::string unknown(const std::string& name, const SubagentLaunch& launch);
  static std::string failure(const RunResult& result);

 private:
  SubagentRunner(Clock& clock, SubagentTasks::RandomSource random) : clock_(clock), tasks_(clock, std::move(random)) {}

  SubOutcome runSub(const SubagentLaunch& launch, const SubagentDefinition& definition, const std::string& prompt,
                    const std::string& liveID, const std::string& parentToolUseID, const std::function<void()>& onTurn,
                    std::stop_token stop);
  void background(const SubagentLaunch& launch, const SubagentDefinition& definition, const std::string& prompt,
                  const std::string& taskID, const std::string& parentToolUseID, std::stop_token stop);
  void addLive(LiveRun run);
  void setLive(const std::string& id, const std::function<void(LiveRun&)>& change);
  void record(const SubagentLaunch& launch, SessionEvent event);
  void liveEnd(const std::string& id);
  void notifyChanged() const;

  Clock& clock_;
  SubagentTasks tasks_;
  mutable std::mutex lock;
  std::vector<LiveRun> runs_;
  std::int64_t seq_ = 0;
  Changed changed_;
  TaskEvent taskEvent_;
};

}  // namespace quv::goals
