// Agent: everything one prompt of one session needs to run (store, provider, tools, prompts, limits,
// rules and the callbacks through which the run reaches the app). run() starts the run on a worker of
// the process-wide run registry and returns its events at once; dropping the stream cancels the run,
// which still records its outcome. Every run starts from the stored fields.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/agent/agent_seams.h"
#include "engine/agent/tool_call_seams.h"
#include "engine/base/channel.h"
#include "engine/base/clock.h"
#include "engine/foundation/approval.h"
#include "engine/foundation/model_provider.h"
#include "engine/foundation/prepared_image.h"
#include "engine/foundation/reasoning.h"
#include "engine/foundation/tool.h"
#include "engine/net/host_resolver.h"
#include "engine/policy/permissions/permission_rule.h"
#include "engine/session/engine_event.h"
#include "engine/session/session_store.h"

namespace quv {

using EngineStream = Receiver<EngineEvent>;

// The provider and model of the auto-mode classifier, or why there is none.
struct ClassifierTarget {
  std::shared_ptr<ModelProvider> provider;  // none: the agent's own provider
  std::optional<std::string> model;         // none: the session's model
  std::optional<std::string> problem;       // set: every classifier call fails with it
};

// The private-address fetches the user approved and no tool run has used yet, by tool-use id.
class PrivateApprovals final {
 public:
  void insert(const std::string& id);
  // Removes the id; gives whether it was there.
  bool take(const std::string& id);

 private:
  std::mutex lock;
  std::set<std::string> ids_;
};

// Everything one prompt of one session needs: store, provider, tools, prompts, limits, rules and the
// callbacks through which the run reaches the app. Build it with designated initialisers; everything after
// the provider has a default. Every run starts from these values.
struct AgentConfig {
  using Approval = std::function<ApprovalDecision(const ToolApprovalRequest&)>;
  // Answers every question with a denial ("no approval handler").
  static Approval denyingApproval();

  SessionStore store;
  std::string sessionID;
  std::shared_ptr<ModelProvider> provider;
  std::vector<std::shared_ptr<Tool>> tools;
  std::optional<std::string> system;
  std::optional<std::string> preamble;
  std::int64_t maxTurns = 0;  // 0 or less: no limit
  std::int64_t wrapUpTurns = 0;
  PermissionRules rules;
  std::optional<std::int64_t> compactAt;
  std::optional<std::int64_t> maxTokens;
  Approval approval = denyingApproval();
  std::shared_ptr<AutoJudge> autoMode;
  std::optional<ClassifierTarget> classifier;
  bool sandbox = false;
  bool confined = false;
  // Looks up a web fetch's host before the gate decides; an empty one counts every public name as private.
  HostResolver webResolver = host_resolver::system;
  std::shared_ptr<PrivateApprovals> privateApprovals = std::make_shared<PrivateApprovals>();
  std::function<std::optional<std::string>()> queued;
  // Tools that became usable during the run (servers that connected since), asked before each model call;
  // the run's stop token ends a wait for them.
  std::function<std::vector<std::shared_ptr<Tool>>(std::stop_token)> laterTools;
  // The idle limit of this run's model streams; none: each provider's own.
  std::optional<double> streamIdle;
  bool noImages = false;
  std::function<std::optional<std::string>()> taskNotifications;
  std::shared_ptr<DiagnosticsService> diagnostics;
  bool canAsk = true;
  std::shared_ptr<HookFiring> hooks;
  HookEvent stopEvent = HookEvent::stop;
  bool fireSessionStart = true;
  std::shared_ptr<GoalController> goal;
  Reasoning reasoning;
  std::function<double(std::int64_t inputTokens, std::int64_t outputTokens)> cost;
  std::function<void(const std::string& tool, const std::string& reportPath)> stuck;
  std::function<std::optional<std::string>(const std::string& tool, const JSONValue& input)> allowed;
  // The user's home folder for the permission rules; empty: $HOME, else the password database.
  std::string homeDir;
  // The clock of the run: record times, durations, rate-limit back-offs, the classifier race, the grace of
  // stopped tools and their stuck watch, approval waits.
  Clock* clock = &Clock::system();
};

// Agent: runs prompts of one session under its config. run() starts the run on a worker of the
// process-wide run registry and returns its events at once; dropping the stream cancels the run, which
// still records its outcome.
class Agent {
 public:
  using Approval = AgentConfig::Approval;

  static constexpr std::string_view imageOmitted = "[image omitted: this model does not support images]";
  static constexpr std::string_view imagesRefused =
      "this model does not support images — pick a vision model or send the message without the image";
  static std::string promptBlocked(std::string_view reason);

  explicit Agent(AgentConfig config) : config_(std::move(config)) {}
  const AgentConfig& config() const { return config_; }

  // Starts the run and returns its events; the last one is always `result`. A stop on `stop` ends the run as
  // dropping the stream does, but the stream stays readable to its close, so the run's own cancelled result
  // is seen after everything the run wrote.
  EngineStream run(std::string prompt, std::vector<PreparedImage> images = {},
                   std::vector<std::string> attachments = {}, std::stop_token stop = {}) const;
  // The same on the calling thread, handing each event to `emit`; returns the outcome.
  RunResult runHere(const std::string& prompt, const std::vector<PreparedImage>& images,
                    const std::vector<std::string>& attachments, const std::function<void(EngineEvent)>& emit,
                    std::stop_token stop) const;
  // Lets a warmable provider start up for requests of this run's shape; swallows every failure.
  void warm() const;

  static std::vector<Message> omittingImages(const std::vector<Message>& messages);
  static std::vector<Message> withPreamble(const std::optional<std::string>& preamble,
                                           const std::vector<Message>& messages);
  // The notice before the last model calls of a limited run.
  static std::string wrapUpNotice(std::int64_t left, std::int64_t limit);

 private:
  AgentConfig config_;
};

}  // namespace quv
