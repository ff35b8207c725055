// A model with one open, shown session in the folder "p", signed in, one model "m1" served by a scripted
// provider, and an engine the test feeds event by event.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "model_fixture.h"
#include "session_fixture.h"
#include "support/app/event_loop.h"
#include "support/scripted_provider.h"

namespace quv::test {

struct SendRig {
  ModelFixture f;
  std::string id;
  std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
  // The senders of the runs the model started through the fed engine, in order.
  std::shared_ptr<std::vector<Sender<EngineEvent>>> feeds = std::make_shared<std::vector<Sender<EngineEvent>>>();
  std::shared_ptr<std::vector<std::string>> prompts = std::make_shared<std::vector<std::string>>();

  // `topics` replaces recording topics with real ones.
  explicit SendRig(bool fedEngine = true, std::function<void(app::AppModel&, app::ModelTopics&)> topics = {}) {
    f.topics = std::move(topics);
    id = f.newSession("p").id;
    *f.setup.signedIn = true;
    QuvModel model;
    model.id = "m1";
    f.setup.models->push_back(model);
    *f.setup.provider = [provider = provider](const QuvModel&) -> std::expected<std::shared_ptr<ModelProvider>, std::string> {
      return provider;
    };
    f.make();
    if (fedEngine) {
      f.s().engine = [feeds = feeds, prompts = prompts](const Agent&, std::string prompt, std::vector<PreparedImage>,
                                                          std::vector<std::string>, std::stop_token) {
        auto [sender, receiver] = makeChannel<EngineEvent>();
        feeds->push_back(sender);
        prompts->push_back(std::move(prompt));
        return std::move(receiver);
      };
    }
    f.model->openSession(id);
    EXPECT_TRUE(shown(f));
  }
  app::AppModel& model() { return *f.model; }
  SessionMeta meta() const { return *SessionStore(f.t->env.paths.dataRoot).meta(id); }
  // Feeds events to the latest run of the shown session and waits until the model applied them (each event
  // is one edit of the shown transcript).
  void feed(std::vector<EngineEvent> events) {
    const auto target = f.s().chatEdits + static_cast<std::int64_t>(events.size());
    for (auto& event : events) feeds->back().push(std::move(event));
    EXPECT_TRUE(pumpUntil([&] { return f.s().chatEdits >= target; }));
  }
  bool started() { return pumpUntil([&] { return !feeds->empty(); }); }
  // Ends the latest run's stream and waits for the run to end.
  bool close() {
    feeds->back().close();
    return pumpUntil([&] { return !f.s().runs->contains(id); });
  }
};

inline EngineEvent result(RunResult::Subtype subtype, std::optional<std::string> errorKind = std::nullopt,
                          std::optional<TransportStage> requestStage = std::nullopt) {
  RunResult r;
  r.subtype = subtype;
  r.errorKind = std::move(errorKind);
  r.requestStage = requestStage;
  return EngineEvent{EngineEvent::Result{std::move(r)}};
}

inline EngineEvent assistant(const std::string& text) {
  return EngineEvent{EngineEvent::AssistantMessage{Message{Role::assistant, {TextBlock{text}}}}};
}

}  // namespace quv::test
