// What run set-up gives a session's agent: its tools in order, the web search with the session's budget, the
// rules in order, the classifier and the goal verifier, prices and images, the system text, the instruction
// files and the memory block, the queued prompts, the late tools and their stop, and the calls a registered
// orchestrator may make without asking.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/workspace/workspace.h"
#include "engine/goals/goal_tools.h"
#include "engine/mcp/mcp_manager.h"
#include "engine/policy/permissions/remote_guard_flag.h"
#include "engine/policy/prompts/persona.h"
#include "engine/session/auto_memory.h"
#include "engine/stream/run_registry.h"
#include "core/settings/folder_trust.h"
#include "engine/tools/search_backends.h"
#include "engine/tools/web_search_tool.h"
#include "engine/workgroups/member_rules.h"
#include "engine/workgroups/orch_channel_setup.h"
#include "engine/workgroups/workgroup_send_tool.h"
#include "../account_rig.h"
#include "../send_rig.h"
#include "support/fake_tools.h"

namespace quv::app {
namespace {

using test::SendRig;

// Sends one prompt and gives the configuration of the agent its run was started with.
std::optional<AgentConfig> configOfRun(SendRig& r) {
  auto config = std::make_shared<std::optional<AgentConfig>>();
  r.f.s().engine = [config, inner = r.f.s().engine](const Agent& agent, std::string prompt,
                                                    std::vector<PreparedImage> images,
                                                    std::vector<std::string> attachments, std::stop_token stop) {
    *config = agent.config();
    return inner(agent, std::move(prompt), std::move(images), std::move(attachments), stop);
  };
  const std::size_t before = r.feeds->size();
  EXPECT_TRUE(r.model().send("go"));
  EXPECT_TRUE(test::pumpUntil([&] { return r.feeds->size() > before; }));
  r.feeds->back().close();
  EXPECT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  return *config;
}

void writeSettings(SendRig& r, const std::string& text) {
  std::filesystem::create_directories(r.f.t->env.paths.dataRoot);
  std::ofstream(r.f.t->env.paths.dataRoot / "settings.json", std::ios::trunc) << text;
  r.model().settingsChanged();
}

// A send reads its folder's settings once for all its steps; the next send reads them again.
TEST(RunSetup, EachSendReadsTheSettingsAnew) {
  SendRig r;
  for (const int turns : {7, 9}) {
    writeSettings(r, "{\"maxTurns\": " + std::to_string(turns) + "}");
    const auto config = configOfRun(r);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->maxTurns, turns);
  }
}

TEST(RunSetup, SessionRulesComeFirstAndABackgroundMemberGetsTheMemberRules) {
  SendRig r;
  writeSettings(r, R"j({"permissions": {"allow": ["Read"], "deny": ["Bash(rm:*)"]}})j");
  r.f.s().sessionRules.modify([&](auto& rules) { rules[r.id] = PermissionRules{{"Bash(ls)"}, {}, {}}; });
  const auto plain = configOfRun(r);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->rules.allow, (std::vector<std::string>{"Bash(ls)", "Read"}));
  EXPECT_EQ(plain->rules.deny, (std::vector<std::string>{"Bash(rm:*)"}));
  EXPECT_FALSE(plain->confined);
  ASSERT_TRUE(plain->system);
  EXPECT_EQ(plain->system->find(workgroup_member_rules::rules()), std::string::npos);

  r.f.setup.backMembers->insert(r.id);
  const auto member = configOfRun(r);
  ASSERT_TRUE(member);
  EXPECT_TRUE(member->confined);
  EXPECT_EQ(member->system, workgroup_member_rules::system(*plain->system, true));
}

std::vector<std::string> toolNames(const AgentConfig& config) {
  std::vector<std::string> names;
  for (const auto& tool : config.tools) names.push_back(tool->spec().name);
  return names;
}

const WebSearchTool* webSearch(const AgentConfig& config) {
  for (const auto& tool : config.tools) {
    if (const auto* search = dynamic_cast<const WebSearchTool*>(tool.get())) return search;
  }
  return nullptr;
}

TEST(RunSetup, ToolsComeInTheirOrderAndTheSendToolOnlyWithADispatchSession) {
  SendRig r;
  const std::string channelTool = *orch_channel::allowedToolNames().begin();
  *r.f.setup.mcpTools = {std::make_shared<test::FakeTool>("mcp__files__list"),
                         std::make_shared<test::FakeTool>(channelTool)};
  auto folders = std::make_shared<std::vector<std::string>>();
  r.f.s().workflowTools = [folders](const std::string& cwd) -> std::vector<std::shared_ptr<Tool>> {
    folders->push_back(cwd);
    return {std::make_shared<test::FakeTool>("workflow_show")};
  };
  const auto config = configOfRun(r);
  ASSERT_TRUE(config);
  std::vector<std::string> expected = {"Read",    "Write",    "Edit",      "Glob",  "Grep",
                                       "Bash",    "WebFetch", "WebSearch", "mcp__files__list",
                                       "Agent",   "TaskControl"};
  for (const auto& tool : goals::goal_tools::all(r.f.s().goalControllers.at(r.id))) {
    expected.push_back(tool->spec().name);
  }
  expected.push_back("workflow_show");
  EXPECT_EQ(toolNames(*config), expected) << "the orchestrator channel stays hidden from an unregistered session";
  EXPECT_EQ(*folders, std::vector<std::string>{r.meta().cwd});
  // Without a search provider the tool is still offered and tells the model why it cannot search.
  ASSERT_NE(webSearch(*config), nullptr);
  EXPECT_EQ(webSearch(*config)->provider, nullptr);
  EXPECT_TRUE(webSearch(*config)->setupProblem);

  writeSettings(r, R"({"web_search": {"provider": "brave", "api_key": "bk"}})");
  *r.f.setup.dispatchSession = true;
  r.f.setup.orchestrators->insert(r.id);
  const auto dispatching = configOfRun(r);
  ASSERT_TRUE(dispatching);
  const auto names = toolNames(*dispatching);
  ASSERT_EQ(names.size(), expected.size() + 2);
  EXPECT_EQ(names[9], channelTool) << "a registered orchestrator sees its channel";
  EXPECT_NE(std::dynamic_pointer_cast<WorkgroupSendTool>(dispatching->tools.back()), nullptr);
  EXPECT_EQ(names[names.size() - 2], "workflow_show");
  ASSERT_NE(webSearch(*dispatching), nullptr);
  EXPECT_NE(dynamic_cast<const BraveSearch*>(webSearch(*dispatching)->provider.get()), nullptr);
}

TEST(RunSetup, TheSearchBudgetLastsAcrossRunsAndEachRunKeepsItsOwnIdleLimit) {
  SendRig r;
  writeSettings(r, R"({"web_search": {"max_per_session": 5}, "stream": {"idleSeconds": 42}})");
  const auto first = configOfRun(r);
  ASSERT_TRUE(first && webSearch(*first));
  webSearch(*first)->budget->count();
  EXPECT_EQ(first->streamIdle, 42);

  writeSettings(r, R"({"web_search": {"max_per_session": 5}})");
  const auto second = configOfRun(r);
  ASSERT_TRUE(second && webSearch(*second));
  EXPECT_EQ(webSearch(*second)->budget, webSearch(*first)->budget);
  EXPECT_EQ(webSearch(*second)->budget->used(), 1);
  EXPECT_EQ(webSearch(*second)->budget->max(), 5);
  EXPECT_EQ(second->streamIdle, 180) << "the default, while the first run's agent keeps 42";
  EXPECT_EQ(first->streamIdle, 42);
}

// The web search of a signed-in account's session goes through the account's gateway: the model's own
// endpoint for a model of the account, else the endpoint of the account's first model; signed out, none.
TEST(RunSetup, WebSearchGoesThroughTheAccountsGatewayOfTheModel) {
  AccountRig rig;
  rig.service.setEndpoints({{"openai", std::nullopt, "https://one.example.test/v1", {"m1"}, "k1"},
                            {"openai", std::nullopt, "https://two.example.test/v1", {"m2"}, "k2"}});
  rig.storeSignIn("organization");
  rig.saveServer("organization");
  rig.writeSettings(R"({"telemetry": {"enabled": false}, "ui": {"promptSuggestion": false}})");
  rig.make();
  ASSERT_TRUE(pumpUntil([&] { return *rig.a().account && rig.a().session->has_value() && *rig.a().keysReady; }));
  auto config = std::make_shared<std::optional<AgentConfig>>();
  rig.model->state().engine = [config](const Agent& agent, std::string, std::vector<PreparedImage>,
                                       std::vector<std::string>, std::stop_token) {
    *config = agent.config();
    auto [sender, receiver] = makeChannel<EngineEvent>();
    sender.close();
    return std::move(receiver);
  };
  const auto relayOfRun = [&](const std::string& id) -> std::optional<std::string> {
    config->reset();
    EXPECT_TRUE(rig.model->send("go", {}, {}, id));
    EXPECT_TRUE(pumpUntil([&] { return !rig.model->state().runs->contains(id); }));
    if (!*config || !webSearch(**config)) return std::nullopt;
    const auto* relay = dynamic_cast<const SearchRelay*>(webSearch(**config)->provider.get());
    if (!relay) return std::nullopt;
    return relay->baseURL;
  };

  const std::string second = rig.showSession("b", "m2");
  EXPECT_EQ(relayOfRun(second), "https://two.example.test/v1");
  const auto row = UserModelRow::parse(JSONValue(JSONObject{{"id", "mine"}, {"provider", "ollama"}}));
  ASSERT_TRUE(row);
  const auto own = QuvModel::fromRow(*row);
  const auto gateway = rig.a().searchSignIn(own);
  ASSERT_TRUE(gateway);
  EXPECT_EQ(gateway->baseURL, "https://one.example.test/v1");
  EXPECT_EQ(gateway->keys, *rig.a().account);
  const std::string first = rig.showSession("a", "m1");
  EXPECT_EQ(relayOfRun(first), "https://one.example.test/v1");

  rig.a().signOut();
  EXPECT_FALSE(rig.a().searchSignIn(own).has_value());
}

// Lists two more models: "keyless", whose provider cannot be built, and "judge", served by `judge` under the
// remote name "judge-remote"; the session's own "m1" keeps the rig's provider.
void listJudges(SendRig& r, std::shared_ptr<ModelProvider> judge) {
  QuvModel keyless;
  keyless.id = "keyless";
  QuvModel judging;
  judging.id = "judge";
  judging.remote = "judge-remote";
  r.f.setup.models->push_back(keyless);
  r.f.setup.models->push_back(judging);
  *r.f.setup.provider = [provider = r.provider, judge](const QuvModel& m)
      -> std::expected<std::shared_ptr<ModelProvider>, std::string> {
    if (m.id == "keyless") return std::unexpected(std::string("the key is missing"));
    if (m.id == "judge") return judge;
    return provider;
  };
}

TEST(RunSetup, TheClassifierModel) {
  const struct {
    const char* name;
    std::string settings;
    bool present;
    std::optional<std::string> problem;
    std::string model;
  } cases[] = {
      {"none set", "{}", false, std::nullopt, ""},
      {"the session's own model", R"({"auto_permission": {"model": "m1"}})", false, std::nullopt, ""},
      {"not listed", R"({"auto_permission": {"model": "ghost"}})", true,
       "ghost이 모델 목록에 없습니다 (auto_permission.model)", ""},
      {"no provider", R"({"auto_permission": {"model": "keyless"}})", true,
       "keyless: the key is missing (auto_permission.model)", ""},
      {"usable, by its remote name", R"({"auto_permission": {"model": "judge"}})", true, std::nullopt, "judge-remote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendRig r;
    listJudges(r, r.provider);
    writeSettings(r, c.settings);
    const auto config = configOfRun(r);
    ASSERT_TRUE(config);
    ASSERT_EQ(config->classifier.has_value(), c.present);
    if (!c.present) continue;
    EXPECT_EQ(config->classifier->problem, c.problem);
    EXPECT_EQ(config->classifier->provider != nullptr, !c.problem);
    if (!c.problem) {
      EXPECT_EQ(config->classifier->model, c.model);
    }
  }
}

TEST(RunSetup, TheGoalVerifier) {
  const struct {
    const char* name;
    std::string settings;
    bool base;  // the run's own provider
    bool provider;
    std::string model;
  } cases[] = {
      {"none named", "{}", true, true, "m1"},
      {"the picked model", R"({"goal": {"verifierModel": "m1"}})", true, true, "m1"},
      {"another listed model", R"({"goal": {"verifierModel": "judge"}})", false, true, "judge-remote"},
      {"not listed", R"({"goal": {"verifierModel": "ghost"}})", false, false, "ghost"},
      {"no provider", R"({"goal": {"verifierModel": "keyless"}})", false, false, "keyless"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendRig r;
    listJudges(r, std::make_shared<test::ScriptedProvider>());
    writeSettings(r, c.settings);
    const auto options = r.model().settings(r.meta().cwd)->goalOptions();
    const goals::GoalVerifierTarget target = r.model().goalVerifier(options, "m1", r.provider);
    EXPECT_EQ(target.provider == r.provider, c.base);
    EXPECT_EQ(target.provider != nullptr, c.provider);
    EXPECT_EQ(target.model, c.model);
  }
}

TEST(RunSetup, PricesImagesAndTheSystemTextFollowTheModelAndTheSession) {
  SendRig r;
  r.f.setup.models->front().pricing = ModelPricing{3, 15};
  r.f.setup.models->front().vision = false;
  r.f.s().personas.modify([&](auto& personas) { personas[r.id] = "tester"; });
  r.f.setup.backMembers->insert(r.id);
  // The dispatch server is configured but its connection failed.
  auto manager = MCPManager::create({.clientName = "quv-mac", .clientVersion = "1"});
  MCPServerConfig dispatch;
  dispatch.name = "dispatch";
  dispatch.url = "http://127.0.0.1:9/mcp";
  dispatch.dispatch = true;
  manager->connect({dispatch}, [](const MCPServerConfig&) -> std::expected<std::shared_ptr<MCPTransport>, MCPFailure> {
    return std::unexpected(MCPFailure(MCPError::protocolError("refused")));
  });
  const auto note = manager->dispatchDownNote();
  ASSERT_TRUE(note);
  *r.f.setup.mcpManager = manager;
  const auto config = configOfRun(r);
  ASSERT_TRUE(config);
  ASSERT_TRUE(config->cost);
  EXPECT_DOUBLE_EQ(config->cost(1000, 500), 0.0105);
  EXPECT_TRUE(config->noImages);
  EXPECT_EQ(config->system,
            workgroup_member_rules::system(persona::system(Workspace::system, "tester"), true) + "\n\n" + *note)
      << "the persona's block, then the member rules, then the note";

  r.f.setup.models->front().pricing.reset();
  r.f.setup.models->front().vision.reset();
  const auto plain = configOfRun(r);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->cost);
  EXPECT_FALSE(plain->noImages);
}

TEST(RunSetup, TheMemoryBlockIsTakenOnceAndKept) {
  SendRig r;
  writeSettings(r, R"({"auto_memory": {"enabled": true}})");
  const auto dir = Workspace{SessionStore(r.f.t->env.paths.dataRoot)}.memoryDir(r.meta().cwd);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / std::string(automemory::indexName)) << "# Memory\n- [first](s-first.md) — the first note\n";
  const auto first = configOfRun(r);
  ASSERT_TRUE(first && first->preamble);
  EXPECT_NE(first->preamble->find("the first note"), std::string::npos);

  std::ofstream(dir / std::string(automemory::indexName), std::ios::trunc)
      << "# Memory\n- [second](s-second.md) — the second note\n";
  const auto second = configOfRun(r);
  ASSERT_TRUE(second && second->preamble);
  EXPECT_NE(second->preamble->find("the first note"), std::string::npos);
  EXPECT_EQ(second->preamble->find("the second note"), std::string::npos);
}

// Its own process under CTest: the flag never goes off again.
TEST(RunSetup, MemoryIsOffOnceAPairedDeviceWasHeard) {
  SendRig r;
  writeSettings(r, R"({"auto_memory": {"enabled": true}})");
  const auto dir = Workspace{SessionStore(r.f.t->env.paths.dataRoot)}.memoryDir(r.meta().cwd);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / std::string(automemory::indexName)) << "# Memory\n- [first](s-first.md) — the first note\n";
  RemoteGuardFlag::process().turnOn();
  const auto config = configOfRun(r);
  ASSERT_TRUE(config && config->preamble);
  EXPECT_EQ(config->preamble->find("the first note"), std::string::npos);
}

TEST(RunSetup, QueuedPromptsComeOutInOrderThenNone) {
  SendRig r;
  auto config = std::make_shared<std::optional<AgentConfig>>();
  r.f.s().engine = [config, inner = r.f.s().engine](const Agent& agent, std::string prompt,
                                                    std::vector<PreparedImage> images,
                                                    std::vector<std::string> attachments, std::stop_token stop) {
    *config = agent.config();
    return inner(agent, std::move(prompt), std::move(images), std::move(attachments), stop);
  };
  ASSERT_TRUE(r.model().send("go"));
  ASSERT_TRUE(r.started());
  ASSERT_TRUE(*config && (*config)->queued);
  const auto run = r.f.s().runs->at(r.id);
  run->queue->append("one");
  run->queue->append("two");
  EXPECT_EQ((*config)->queued(), "one");
  EXPECT_EQ((*config)->queued(), "two");
  EXPECT_EQ((*config)->queued(), std::nullopt);
  ASSERT_TRUE(r.close());
}

// An instruction file and a hooks setting of the folder's own, which count only once the folder is trusted.
void writeProjectFiles(const std::filesystem::path& folder) {
  std::ofstream(folder / "AGENTS.md") << "Use tabs in this project.\n";
  std::filesystem::create_directories(folder / ".quv");
  std::ofstream(folder / ".quv" / "config.json")
      << R"({"hooks": {"PreToolUse": [{"matcher": "Bash", "command": "true"}]}})";
}

TEST(RunSetup, InstructionFilesPassTheReadRulesAndTheFolderTrust) {
  SendRig r;
  const std::filesystem::path folder = r.meta().cwd;
  writeProjectFiles(folder);

  // Untrusted: neither the instruction file nor the folder's hooks count.
  const auto untrusted = configOfRun(r);
  ASSERT_TRUE(untrusted && untrusted->preamble);
  EXPECT_EQ(untrusted->preamble->find("Use tabs"), std::string::npos);
  EXPECT_EQ(untrusted->hooks, nullptr);

  ASSERT_TRUE(FolderTrust(r.f.t->env.paths.dataRoot, r.f.t->env.home).remember(folder.string()));
  r.model().settingsChanged();
  const auto trusted = configOfRun(r);
  ASSERT_TRUE(trusted && trusted->preamble);
  EXPECT_NE(trusted->preamble->find("Use tabs"), std::string::npos);
  EXPECT_NE(trusted->hooks, nullptr);

  // A Read deny rule leaves the file out and the notice after the prompt names it.
  writeSettings(r, R"j({"permissions": {"deny": ["Read(AGENTS.md)"]}})j");
  const auto denied = configOfRun(r);
  ASSERT_TRUE(denied && denied->preamble);
  EXPECT_EQ(denied->preamble->find("Use tabs"), std::string::npos);
  ASSERT_TRUE(r.f.s().instructionNotices.contains(r.id));
  EXPECT_NE(r.f.s().instructionNotices.at(r.id).find("AGENTS.md"), std::string::npos);
}

// A send asks once whether its folder is trusted, for its settings and its run alike: trust given while it
// assembles the run counts from the next send on.
TEST(RunSetup, EachSendAsksForTheFolderTrustOnce) {
  SendRig r;
  const std::filesystem::path folder = r.meta().cwd;
  writeProjectFiles(folder);
  // The provider is built after the send has read the folder's settings and before the run is set up.
  *r.f.setup.provider = [&r, folder](const QuvModel&) -> std::expected<std::shared_ptr<ModelProvider>, std::string> {
    EXPECT_TRUE(FolderTrust(r.f.t->env.paths.dataRoot, r.f.t->env.home).remember(folder.string()));
    return r.provider;
  };
  const auto during = configOfRun(r);
  ASSERT_TRUE(during && during->preamble);
  EXPECT_EQ(during->preamble->find("Use tabs"), std::string::npos);
  EXPECT_EQ(during->hooks, nullptr);

  const auto next = configOfRun(r);
  ASSERT_TRUE(next && next->preamble);
  EXPECT_NE(next->preamble->find("Use tabs"), std::string::npos);
  EXPECT_NE(next->hooks, nullptr);
}

TEST(RunSetup, LateToolsAnswerNothingOnceTheModelIsGoneAndAStopEndsTheirWait) {
  SendRig r;
  *r.f.setup.mcpTools = {std::make_shared<test::FakeTool>("mcp__files__list")};
  const auto config = configOfRun(r);
  ASSERT_TRUE(config && config->laterTools);

  // A stopped worker stops waiting for the GUI thread, which here is busy in the stop itself.
  RunRegistry registry;
  std::atomic<bool> asked{false};
  registry.start([&, later = config->laterTools](std::stop_token stop) {
    asked = true;
    EXPECT_TRUE(later(stop).empty());
  });
  // Waiting without turning the event loop: a turn here could answer the worker before the stop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!asked.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(asked.load());
  EXPECT_TRUE(registry.stopAll(std::chrono::seconds(5)));

  // While the model lives the GUI thread answers with the folder's tools.
  std::atomic<long> live{-1};
  std::thread asking([&, later = config->laterTools] { live = static_cast<long>(later({}).size()); });
  ASSERT_TRUE(test::pumpUntil([&] { return live.load() >= 0; }));
  asking.join();
  EXPECT_EQ(live.load(), 1);

  r.f.model.reset();
  std::atomic<long> gone{-1};
  std::thread late([&, later = config->laterTools] { gone = static_cast<long>(later({}).size()); });
  ASSERT_TRUE(test::pumpUntil([&] { return gone.load() >= 0; }));
  late.join();
  EXPECT_EQ(gone.load(), 0);
}

TEST(RunSetup, OnlyARegisteredOrchestratorCallsItsChannelWithoutAsking) {
  const std::string channelTool = *orch_channel::allowedToolNames().begin();
  const struct {
    const char* name;
    bool registered;
    std::string persona;
    bool allowed;
  } cases[] = {
      {"registered orchestrator", true, "Orchestrator", true},
      {"registered, other persona", true, "reviewer", false},
      {"not registered", false, "orchestrator", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendRig r;
    if (c.registered) r.f.setup.orchestrators->insert(r.id);
    r.f.s().personas.modify([&](auto& personas) { personas[r.id] = c.persona; });
    const auto config = configOfRun(r);
    ASSERT_TRUE(config);
    ASSERT_TRUE(config->allowed);
    const auto reason = config->allowed(channelTool, JSONValue(JSONObject{}));
    EXPECT_EQ(reason.has_value(), c.allowed);
    if (reason) {
      EXPECT_EQ(*reason, "the orchestrator channel of a workgroup orchestrator");
    }
    EXPECT_FALSE(config->allowed("Bash", JSONValue(JSONObject{{"command", "ls"}})));
  }
}

}  // namespace
}  // namespace quv::app
