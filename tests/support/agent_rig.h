// AgentRig: a ready agent for tests: a new session in a temporary store, a model provider (a scripted one
// unless the test brings its own) and the config of an agent over both. A test sets the config's members
// it cares about, runs a prompt and reads the events.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/agent/agent.h"
#include "support/engine_events.h"
#include "support/scripted_provider.h"
#include "support/session_fixture.h"

namespace quv::test {

template <class Provider = ScriptedProvider>
struct AgentRig {
  explicit AgentRig(std::shared_ptr<Provider> model = std::make_shared<Provider>(), std::string modelName = "m1",
                    std::string mode = "default")
      : session(std::move(modelName), std::move(mode)),
        provider(std::move(model)),
        config{.store = session.store, .sessionID = session.id, .provider = provider} {}

  Agent agent() const { return Agent(config); }
  // Runs `prompt` on an agent built from the config and gives every event of its stream, which must end.
  std::vector<EngineEvent> run(const std::string& prompt, std::vector<PreparedImage> images = {},
                               std::vector<std::string> attachments = {}) const {
    EngineStream stream = agent().run(prompt, std::move(images), std::move(attachments));
    std::vector<EngineEvent> events = drain(stream);
    EXPECT_TRUE(stream.finished());
    return events;
  }

  SessionFixture session;
  std::shared_ptr<Provider> provider;
  AgentConfig config;
};

}  // namespace quv::test
