// The real loops-and-workgroups topic over recording topics, one model "m1" on a scripted provider and an
// engine the test feeds; sessions are stored in folders of the home and listed, and a model can be made again
// over the same home and preferences, as the next launch would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "app/model/workgroups/loops_model.h"
#include "../model_fixture.h"
#include "../session_fixture.h"
#include "support/app/event_loop.h"
#include "support/scripted_provider.h"

namespace quv::test {

// The dispatch side as the coordination needs it: each session's published dispatch id, set by the test.
class ReportedDispatch : public app::DispatchTopic {
 public:
  void create() override {}
  void setupDispatch() override {}
  void updateDispatchSession() override {}
  std::optional<std::string> reportedID(const std::string& session) const override {
    const auto found = reported.find(session);
    return found == reported.end() ? std::nullopt : std::optional(found->second);
  }

  std::map<std::string, std::string> reported;
};

struct CoordinationRig {
  ModelFixture f;
  app::LoopsModel* loops = nullptr;
  std::shared_ptr<std::vector<Sender<EngineEvent>>> feeds = std::make_shared<std::vector<Sender<EngineEvent>>>();
  std::shared_ptr<std::vector<std::string>> prompts = std::make_shared<std::vector<std::string>>();
  // The restart hooks' calls, in order: "relaunch <log>", "terminate".
  std::vector<std::string> restarts;
  // The model "m1"; with `fedEngine` false the real agent calls it, else the test feeds the engine.
  std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
  bool fedEngine = true;

  CoordinationRig() {
    f.topics = [this](app::AppModel& m, app::ModelTopics& topics) {
      auto made = std::make_unique<app::LoopsModel>(m);
      loops = made.get();
      topics.loops = std::move(made);
    };
    *f.setup.signedIn = true;
    QuvModel model;
    model.id = "m1";
    f.setup.models->push_back(model);
    *f.setup.provider = [provider = provider](const QuvModel&)
        -> std::expected<std::shared_ptr<ModelProvider>, std::string> { return provider; };
  }
  // Makes the model (again, over the same home and preferences).
  app::AppModel& make() {
    if (f.model) {
      f.model.reset();
      pumpTurns(3);
      f.t->env.preferences = f.t->reopenPreferences();
    }
    f.make();
    if (fedEngine) f.s().engine = [feeds = feeds, prompts = prompts](const Agent&, std::string prompt, std::vector<PreparedImage>,
                                                        std::vector<std::string>, std::stop_token) {
      auto [sender, receiver] = makeChannel<EngineEvent>();
      feeds->push_back(sender);
      prompts->push_back(std::move(prompt));
      return std::move(receiver);
    };
    f.model->setRestartHooks({.relaunch = [this](const std::filesystem::path& log) {
                                restarts.push_back("relaunch " + log.string());
                              },
                              .terminate = [this] { restarts.push_back("terminate"); }});
    return *f.model;
  }
  app::AppModel& model() { return *f.model; }
  app::SessionsAndRuns& s() { return f.s(); }
  ManualClock& clock() { return f.t->manualClock(); }
  std::filesystem::path home() const { return f.t->home.path(); }
  std::string folder(const std::string& name) const { return (home() / name).string(); }
  // A stored, listed session in a folder of the home, with a persona.
  std::string session(const std::string& dir, std::string_view persona = {}) {
    const std::string id = f.newSession(dir).id;
    if (f.model) {
      f.model->reloadSessions();
      if (!persona.empty()) s().personas.modify([&](auto& personas) { personas[id] = std::string(persona); });
    }
    return id;
  }
  // Opens and shows a session.
  bool show(const std::string& id) {
    f.model->openSession(id);
    return shown(f) && *s().selectedID == id;
  }
  std::vector<std::string> shownNotices() {
    std::vector<std::string> out;
    for (const auto& item : s().transcript->items()) {
      if (const auto* notice = std::get_if<ChatItem::Notice>(&item.kind)) out.push_back(notice->text);
    }
    return out;
  }
  int shownCount(std::string_view text) {
    const auto all = shownNotices();
    return static_cast<int>(std::ranges::count(all, std::string(text)));
  }
  std::string notice() { return s().notice->value_or(""); }
  // Ends the latest run's stream and waits for the session's run to end.
  bool endRun(const std::string& id) {
    feeds->back().close();
    return pumpUntil([&] { return !s().runs->contains(id); });
  }
  // Steps the clock one second at a time until the loop ticker has run `count` more passes.
  bool passes(int count) {
    const std::int64_t target = loops->passes() + count;
    for (int i = 0; i < count * 20 && loops->passes() < target; ++i) {
      const std::int64_t before = loops->passes();
      if (clock().waitForSleeps(clock().sleepCalls(), std::chrono::seconds(2))) clock().advance(std::chrono::seconds(1));
      (void)pumpUntil([&] { return loops->passes() > before; }, std::chrono::seconds(2));
    }
    return loops->passes() >= target;
  }
  // Waits for the next prompt sent to the engine.
  bool sent(std::size_t count) {
    return pumpUntil([&] { return prompts->size() >= count; });
  }
};

}  // namespace quv::test
