// Run setup: the agent of one prompt of a session, with its tools, rules, classifier, prompts, limits,
// approvals, goal and the callbacks through which the run reaches the model.
//
// The goal controller's header comes before any Qt header: it has a member named like Qt's `emit` keyword.
#include "engine/goals/goal_controller.h"

#include <QtCore/QPointer>

#include <set>

#include "app/model/app_model.h"
#include "app/model/sessions/state/model_texts.h"
#include "app/model/sessions/rule_lists.h"
#include "app/model/runtime/ask_main.h"
#include "core/settings/web_search_settings.h"
#include "core/status/compact_plan.h"
#include "core/transcript/chat_settings.h"
#include "core/status/key_variables.h"
#include "core/settings/folder_trust.h"
#include "engine/agent/auto_mode_judge.h"
#include "engine/goals/goal_tools.h"
#include "engine/policy/permissions/permission_gate.h"
#include "engine/policy/permissions/remote_guard_flag.h"
#include "engine/policy/prompts/persona.h"
#include "engine/base/text.h"
#include "engine/mcp/mcp_manager.h"
#include "engine/workgroups/member_rules.h"
#include "engine/workgroups/orch_channel_setup.h"
#include "engine/workgroups/workgroup_replies.h"
#include "engine/workgroups/workgroup_send_tool.h"

namespace quv::app {
namespace {

// Why a call may run without asking the user: the workgroup reply book's reason, else the orchestrator
// channel's tools for a registered orchestrator; nothing otherwise.
WorkgroupReplies::Allowed allowedCalls(std::shared_ptr<WorkgroupReplies> replies, std::optional<std::string> sendTool,
                            bool orchestrator) {
  return [replies = std::move(replies), sendTool = std::move(sendTool), orchestrator,
          channel = orchestrator ? orch_channel::allowedToolNames() : std::set<std::string>{}](
             const std::string& name, const JSONValue& input) -> std::optional<std::string> {
    if (replies) {
      if (auto reason = replies->allow(sendTool, name, input)) return reason;
    }
    if (orchestrator && channel.contains(name)) return std::string(model_texts::orchestratorAllowed);
    return std::nullopt;
  };
}

}  // namespace

void AppModel::warmUp(const SessionMeta& meta, const QuvModel& model, const std::string& modelID,
                      std::shared_ptr<ModelProvider> provider, const std::optional<Hooks>& hooks) {
  const RunSetup setup = runSetup(meta, model, modelID, provider, provider, hooks, false, nullptr, nullptr);
  if (setup.agent) setup.agent->warm();
}

std::optional<std::int64_t> AppModel::compactLimit(const SessionMeta& meta) { return compactPlan(meta).engineLimit(); }

RunSetup AppModel::runSetup(const SessionMeta& meta, const QuvModel& model, const std::string& modelID,
                            std::shared_ptr<ModelProvider> provider, std::shared_ptr<ModelProvider> baseProvider,
                            const std::optional<Hooks>& hooks, bool withPreamble,
                            const std::shared_ptr<SessionRun>& run, const std::shared_ptr<RunTrace>& trace) {
  RunSetup setup;

  // Web search: over the account's relay when there is one, counted against the session's budget, which
  // lasts across its runs.
  std::shared_ptr<SearchBudget>& budget = s_.searchBudgets[meta.id];
  if (!budget) budget = std::make_shared<SearchBudget>();
  const auto loaded = settings(meta.cwd);
  const JSONValue merged(loaded->merged);
  const WebSearchKeys searchKeys =
      topics_.account->searchKeys().value_or(WebSearchKeys(nullptr, env_.environment));
  const std::shared_ptr<WebSearchTool> search =
      web_search_setup::tool(*loaded, searchKeys, topics_.account->searchSignIn(model), budget,
                             SearchHTTP(SearchHTTP::standardClient()));

  // Rules: the session's own first, then the folder's, list by list.
  const auto own = s_.sessionRules->find(meta.id);
  PermissionRules rules =
      joinedRules(own != s_.sessionRules->end() ? own->second : PermissionRules{}, loaded->permissionRules());

  // The auto-mode classifier, when the settings name a model other than the session's.
  std::optional<ClassifierTarget> classifier;
  if (const auto named = loaded->classifierModel(); named && *named != modelID) {
    ClassifierTarget target;
    const auto& models = topics_.account->models();
    const auto found = std::ranges::find_if(models, [&](const QuvModel& m) { return m.id == *named; });
    if (found == models.end()) {
      target.problem = *named + std::string(model_texts::classifierNotListed);
    } else if (auto built = topics_.account->provider(*found, std::nullopt); !built) {
      target.problem = *named + ": " + built.error() + std::string(model_texts::classifierSuffix);
    } else {
      target.provider = *built;
      target.model = found->remote.value_or(found->id);
    }
    classifier = std::move(target);
  }

  QPointer<AppModel> self(this);
  const std::string id = meta.id;
  auto stuck = [self, id](const std::string& tool, const std::string& path) {
    postToMain([self, id, tool, path] {
      if (self) self->noteStuck(tool, path, id);
    });
  };

  // The orchestrator channel's tools only for the session registered as its product's orchestrator.
  const bool registered = topics_.loops->orchRegistered(meta.id);
  const std::vector<std::shared_ptr<Tool>> mcp =
      orch_channel::visible(topics_.mcp->sessionMCPTools(meta.cwd), registered);
  // The Bash tool runs its commands visibly in the session's agent terminal when the window has one.
  const std::shared_ptr<CommandRunner> runner =
      env_.terminals ? env_.terminals->commandRunner(meta.id, key_variables::named(merged))
                     : nullptr;
  std::vector<std::shared_ptr<Tool>> tools = Workspace::tools(search, runner, mcp);

  const TrustCheck trust = trustCheck();
  const bool member = topics_.loops->isBackMember(meta.id);
  const auto autoJudge = std::make_shared<SessionAutoMode>(autoMode(meta.id));
  const std::optional<std::int64_t> compactAt = compactLimit(meta);
  std::shared_ptr<HookFiring> hookFiring;
  if (hooks) hookFiring = std::make_shared<CommandHooks>(*hooks);
  const auto reasoning = loaded->reasoning();

  // Subagents: the folder's definitions (the built-in one always among them) behind the Agent and
  // TaskControl tools, inheriting this run's rules, classifier, limits and trace.
  Workspace::Agents agents = s_.workspace->agents(meta.cwd, trust);
  setup.agentsProblem = std::move(agents.problem);
  if (!agents.definitions.empty() && s_.subagents) {
    goals::SubagentLaunch launch{
        .store = s_.workspace->store(),
        .parentSessionID = meta.id,
        .definitions = std::move(agents.definitions),
        .provider = baseProvider,
        .tools = Workspace::subagentTools(),
        .defaultSystem = std::string(Workspace::system),
        .rules = rules,
        .autoMode = autoJudge,
        .classifier = classifier,
        .compactAt = compactAt,
        .noImages = !model.imagesAllowed(),
        .sandbox = true,
        .confined = member,
        .hooks = hookFiring,
        .reasoning = reasoning,
        .trace = trace,
        .pricing = model.pricing,
        .stuck = stuck,
        .maxTurns = chat_settings::agentsMaxTurns(merged),
    };
    for (auto& tool : s_.subagents->tools(std::move(launch))) tools.push_back(std::move(tool));
  }

  setup.goal = goalController(meta);
  setup.goalOptions = loaded->goalOptions();
  setup.goalVerifier = goalVerifier(setup.goalOptions, modelID, baseProvider);
  for (auto& tool : goals::goal_tools::all(setup.goal)) tools.push_back(std::move(tool));
  for (auto& tool : workflowTools(meta.cwd)) tools.push_back(std::move(tool));
  const std::shared_ptr<WorkgroupReplies> replies = topics_.loops->workgroupReplies(meta.id);
  if (replies && topics_.dispatch->hasDispatchSession()) {
    tools.push_back(WorkgroupSendTool::make(std::weak_ptr<const MCPManager>(topics_.mcp->mcp()), replies));
  }

  setup.memoryOn = loaded->autoMemory() && !RemoteGuardFlag::process().isOn();

  std::optional<std::string> preamble;
  if (withPreamble) {
    project_context::SkipTest skip = instructionDenied(meta.cwd, rules).value_or(project_context::SkipTest{});
    Workspace::RunContext context = s_.workspace->runContext(meta.cwd, env_.clock->now(), trust, skip);
    std::string text = std::move(context.preamble);
    setup.instructionsNotice = std::move(context.instructionsNotice);
    if (setup.memoryOn) {
      auto block = s_.memoryBlocks.find(meta.id);
      if (block == s_.memoryBlocks.end()) {
        block = s_.memoryBlocks.emplace(meta.id, s_.workspace->memoryBlock(meta.id, meta.cwd).value_or("")).first;
      }
      if (!block->second.empty()) text += "\n\n" + block->second;
    }
    preamble = std::move(text);
  }

  const std::string personaName = persona(meta.id);
  std::string system = workgroup_member_rules::system(persona::system(Workspace::system, personaName), member);
  if (const auto manager = topics_.mcp->mcp()) {
    if (auto note = manager->dispatchDownNote()) system += "\n\n" + *note;
  }
  setup.maxTurns = static_cast<int>(chat_settings::maxTurns(merged));

  std::shared_ptr<ApprovalCenter> approvals = run ? run->approvals : ApprovalCenter::make();
  AgentConfig config{
      .store = s_.workspace->store(),
      .sessionID = meta.id,
      .provider = std::move(provider),
      .tools = std::move(tools),
      .system = system,
      .preamble = std::move(preamble),
      .maxTurns = setup.maxTurns,
      .rules = std::move(rules),
      .compactAt = compactAt,
      .approval = approvals->handler(),
      .autoMode = autoJudge,
      .classifier = std::move(classifier),
      .sandbox = true,
      .confined = member,
  };
  if (run) {
    config.queued = [queue = run->queue] { return queue->pop(); };
  }
  config.laterTools = [self, folder = meta.cwd, id](std::stop_token stop) -> std::vector<std::shared_ptr<Tool>> {
    // Asked from the run's thread: the answer comes from the GUI thread, if the model is still there, with
    // the orchestrator's registration as it is then. A stopped run stops waiting, so a quit never hangs here.
    using Tools = std::vector<std::shared_ptr<Tool>>;
    return askMain<Tools>(
               [self, folder, id](MainReply<Tools> reply) {
                 if (!self) return reply.answer(Tools{});
                 reply.answer(orch_channel::visible(self->topics().mcp->sessionMCPTools(folder),
                                                    self->topics().loops->orchRegistered(id)));
               },
               stop)
        .value_or(Tools{});
  };
  if (model.pricing) {
    config.cost = [pricing = *model.pricing](std::int64_t input, std::int64_t output) {
      return pricing.cost(input, output);
    };
  }
  config.stuck = std::move(stuck);
  config.noImages = !model.imagesAllowed();
  config.hooks = hookFiring;
  config.goal = setup.goal;
  config.taskNotifications = [subagents = s_.subagents, id]() -> std::optional<std::string> {
    return subagents ? subagents->tasks().drainNotifications(id) : std::nullopt;
  };
  config.reasoning = reasoning;
  config.allowed = allowedCalls(replies, WorkgroupReplies::sendTool(mcp),
                                registered && text::lowercased(personaName) == "orchestrator");
  // This run's own idle limit: another session's run keeps its own.
  config.streamIdle = chat_settings::streamIdleSeconds(merged);
  config.homeDir = env_.home;
  config.clock = env_.clock.get();
  setup.agent = std::make_shared<Agent>(std::move(config));
  topics_.mcp->reconnectFailedMCP();
  return setup;
}

std::vector<std::shared_ptr<Tool>> AppModel::workflowTools(const std::string& cwd) const {
  return s_.workflowTools ? s_.workflowTools(cwd) : std::vector<std::shared_ptr<Tool>>{};
}

goals::GoalVerifierTarget AppModel::goalVerifier(const goals::GoalOptions& options, const std::string& modelID,
                                                 const std::shared_ptr<ModelProvider>& baseProvider) {
  if (!options.verifierModel || *options.verifierModel == modelID) return {baseProvider, modelID};
  const std::string& named = *options.verifierModel;
  const auto& models = topics_.account->models();
  const auto found = std::ranges::find_if(models, [&](const QuvModel& m) { return m.id == named; });
  if (found == models.end()) return {nullptr, named};
  auto built = topics_.account->provider(*found, std::nullopt);
  if (!built) return {nullptr, named};
  return {*built, found->remote.value_or(named)};
}

}  // namespace quv::app
