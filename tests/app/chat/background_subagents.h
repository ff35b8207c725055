// Background subagents on the app model's own runner: a parent run of the session on a scripted model calls
// the Agent tool once per description, each subagent left thinking on `children` until its task is cancelled.
#pragma once

#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "engine/agent/agent.h"
#include "support/app/event_loop.h"
#include "support/engine_events.h"
#include "support/scripted_provider.h"

namespace quv::test {

// Starts the subagents and returns once the model counts them as live. The workspace and subagents
// of the model's state must be set beforehand. A failed wait ends only this helper, so the calling
// test goes on.
inline void startBackgroundSubagents(app::AppModel& model, const std::string& session,
                                     const std::shared_ptr<ScriptedProvider>& children,
                                     const std::vector<std::string>& descriptions) {
  app::SessionsAndRuns& s = model.state();
  // Every scripted call below names "scout", so this one definition serves them all.
  goals::SubagentLaunch launch{.store = s.workspace->store(),
                               .parentSessionID = session,
                               .definitions = {{"scout", "looks around", {}, "scout system", "", 0}},
                               .provider = children,
                               .tools = {},
                               .defaultSystem = "default system"};
  auto parent = std::make_shared<ScriptedProvider>();
  int n = 0;
  for (const std::string& description : descriptions) {
    // One stalled script per description: a child that finished would drop the live count the wait
    // below needs.
    children->add(Script{ScriptStep::Stall{}});
    // Counting gives each call its own id, call_0, call_1 and so on. Running in the background
    // lets the parent reach its next turn although the child stalls.
    parent->add(script::toolCall("call_" + std::to_string(n++), "Agent",
                                 JSONObject{{"subagent_name", "scout"},
                                            {"prompt", "look"},
                                            {"description", description},
                                            {"run_in_background", true}}));
  }
  parent->add(script::text("started"));
  Agent agent(AgentConfig{.store = s.workspace->store(),
                          .sessionID = session,
                          .provider = parent,
                          .tools = s.subagents->tools(launch),
                          .rules = PermissionRules{.allow = {"Agent"}}});
  EngineStream stream = agent.run("delegate");
  (void)drain(stream);
  const std::size_t want = descriptions.size();
  // This compares the total, so the model should have no live runs before the call.
  ASSERT_TRUE(pumpUntil([&] { return s.liveRuns->size() == want; }));
  pumpTurns(2);
}

}  // namespace quv::test
