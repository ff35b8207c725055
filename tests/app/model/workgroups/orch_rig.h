// The orchestrator channel over the real loops topic: the fake dispatch server is the app's dispatch server
// and its orchestrator channel, the user is signed in with the token the fake takes, and orchestrator
// sessions live in git repositories whose origin names their product. The test publishes a session (its
// dispatch id) and steps the model's manual clock one channel pass (2 s) at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "../dispatch_rig.h"
#include "coordination_rig.h"
#include "engine/account/quv_account.h"
#include "engine/net/http_client.h"
#include "engine/workgroups/orch_channel_setup.h"
#include "support/fake_dispatch_server.h"

namespace quv::test {

// The dispatch side as the channel needs it: each session's published id and the dispatch tools.
class OrchDispatch final : public ReportedDispatch {
 public:
  explicit OrchDispatch(app::AppModel& model) : model_(model) {}
  DispatchResult<DispatchTools> dispatchTools() const override {
    const auto mcp = model_.topics().mcp->mcp();
    if (!mcp) return std::unexpected(DispatchError::noServer());
    return DispatchTools::find(*mcp);
  }

 private:
  app::AppModel& model_;
};

struct OrchRig : CoordinationRig {
  FakeDispatchServer server{std::make_shared<FakeDispatchService>(), std::string(app::dispatchToken)};
  OrchDispatch* dispatch = nullptr;
  app::RigMCP* mcp = nullptr;

  // `modelCalls`: the sessions' runs are the real agent over the rig's scripted provider, offered the servers'
  // tools.
  explicit OrchRig(bool withChannel = true, bool modelCalls = false) {
    fedEngine = !modelCalls;
    f.topics = [this, withChannel, modelCalls](app::AppModel& m, app::ModelTopics& topics) {
      auto made = std::make_unique<app::LoopsModel>(m);
      loops = made.get();
      topics.loops = std::move(made);
      auto madeDispatch = std::make_unique<OrchDispatch>(m);
      dispatch = madeDispatch.get();
      topics.dispatch = std::move(madeDispatch);
      std::vector<MCPServerConfig> servers{app::DispatchRig::dispatchServer(server.url())};
      if (withChannel) servers = orch_channel::attach(servers);
      auto madeMCP = std::make_unique<app::RigMCP>(m, servers);
      mcp = madeMCP.get();
      mcp->offersTools = modelCalls;
      topics.mcp = std::move(madeMCP);
    };
    make();
    SignInServer at{"quv", "quv", "https://login.example.test/", "quv-desktop", server.url(), std::nullopt};
    auto account = std::make_shared<QuvAccount>(at, f.t->env.secrets, "1.0", std::make_shared<CurlHTTPClient>(std::chrono::seconds(5)),
                                                "test", f.t->clock);
    EXPECT_TRUE(account->save(SignInToken{"https://login.example.test/", "quv-desktop", std::string(app::dispatchToken),
                                          "rt-1", f.t->clock->now() + std::chrono::hours(24 * 365), std::nullopt}));
    *f.setup.account = account;
  }
  FakeOrchChannel& orch() { return server.orch(); }
  // A folder of the home that is a git repository with this origin.
  std::string repo(const std::string& dir, const std::string& origin) {
    const std::string path = folder(dir);
    std::filesystem::create_directories(path);
    const std::string command = "git -C '" + path + "' init -q && git -C '" + path + "' remote add origin '" + origin + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
  }
  // An orchestrator session in a repository with this origin, open and shown.
  std::string orchestrator(const std::string& dir, const std::string& origin, std::string_view persona = "orchestrator") {
    repo(dir, origin);
    const std::string id = session(dir, persona);
    EXPECT_TRUE(show(id));
    return id;
  }
  // Publishes the session under a dispatch id, active at the service (so its push stream is taken).
  void publish(const std::string& id, const std::string& dispatchID) {
    dispatch->reported[id] = dispatchID;
    server.service().addSession({"quv-mac", dispatchID, "quv", "ws", "dev-1", std::nullopt});
  }
  std::shared_ptr<app::OrchState> state(const std::string& id) {
    const auto found = loops->orchStates().find(id);
    return found == loops->orchStates().end() ? nullptr : found->second;
  }
  // Every running channel loop waits in its pause (a loop that found no product has ended).
  bool napping() const {
    for (const auto& [id, state] : loops->orchStates()) {
      if (!state->product.empty() && (!state->nap || state->nap->fired())) return false;
    }
    return true;
  }
  // One channel pass: once every loop waits in its pause, the pause's 2 s go by and the loops go on.
  void pass() {
    (void)pumpUntil([&] { return napping(); }, std::chrono::seconds(3));
    std::vector<std::shared_ptr<app::MainEvent>> naps;
    for (const auto& [id, state] : loops->orchStates()) {
      if (state->nap && !state->nap->fired()) naps.push_back(state->nap);
    }
    clock().advance(std::chrono::seconds(2));
    (void)pumpUntil([&] { return std::ranges::all_of(naps, [](const auto& nap) { return nap->fired(); }); },
                    std::chrono::seconds(1));
    pumpTurns(3);
  }
  // Passes until `done` holds, at most `most` of them.
  bool passesUntil(const std::function<bool()>& done, int most = 10) {
    for (int i = 0; i < most; ++i) {
      if (pumpUntil(done, std::chrono::milliseconds(300))) return true;
      pass();
    }
    return pumpUntil(done, std::chrono::seconds(1));
  }
  std::size_t calls(const std::string& tool) { return orch().count(tool); }
};

}  // namespace quv::test
