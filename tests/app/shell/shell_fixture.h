// The app as the shell tests build it: the test environment (temporary home, manual clock), recording topics,
// an updater and terminals that record what they are asked, and exits that record instead of ending the
// process. Every step lands in one ordered list.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/settings_window.h"
#include "app/shell/quv_app.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"
#include "support/app/recording_topics.h"
#include "support/app/test_env.h"

namespace quv::test {

using Steps = std::shared_ptr<std::vector<std::string>>;

class RecordingUpdater final : public app::AppUpdater {
 public:
  RecordingUpdater(std::filesystem::path data, Steps steps) : AppUpdater(std::move(data)), steps_(std::move(steps)) {}
  void startupCheck(const LoadedSettings&, const std::optional<std::string>&, bool) override {
    steps_->push_back("startupCheck");
  }
  void installOnQuit(const LoadedSettings&) override { steps_->push_back("installOnQuit"); }
  void relaunch(const std::filesystem::path& app, const std::filesystem::path& log) override {
    steps_->push_back("relaunch(" + app.string() + "," + log.string() + ")");
  }

 private:
  Steps steps_;
};

class RecordingTerminals final : public app::TerminalPanes {
 public:
  explicit RecordingTerminals(Steps steps) : steps_(std::move(steps)) {}
  int runningShellCount(std::string_view) const override { return 0; }
  void closeAll(std::string_view) override {}
  void terminateAll() override { steps_->push_back("terminateAll"); }
  std::shared_ptr<CommandRunner> commandRunner(std::string_view, std::vector<std::string>) override { return nullptr; }
  void setAgentOutput(std::string_view, std::function<void(const std::string&)>) override {}
  void showAgent(std::string_view) override {}

 private:
  Steps steps_;
};

struct ShellRig {
  // `exits`: nothing records them in `steps` instead of ending the process. `afterFirstFrame`: the app's.
  explicit ShellRig(Environment environment = {}, const std::function<void(TestEnv&)>& before = {},
                    std::optional<app::QuitController::Exits> exits = std::nullopt,
                    std::function<void()> afterFirstFrame = {}) {
    t->env.environment = std::move(environment);
    t->env.terminals = std::make_unique<RecordingTerminals>(steps);
    if (before) before(*t);
    auto made = std::make_unique<RecordingUpdater>(t->env.paths.dataRoot, steps);
    updater = made.get();
    app = std::make_unique<app::QuvApp>(app::QuvApp::Parts{
        .env = &t->env,
        .view = view.get(),
        .topics = recordingTopics(topics),
        .updater = std::move(made),
        .exits = exits ? std::move(*exits) :
            app::QuitController::Exits{
                .shutdownWrappers = [s = steps] { s->push_back("shutdownWrappers"); },
                .killChildren = [s = steps] { s->push_back("killChildren"); },
                .stopRuns = [s = steps] { s->push_back("stopRuns"); },
                .exit = [s = steps](int code) { s->push_back("exit(" + std::to_string(code) + ")"); },
                .exitSignalled = [s = steps](int code) { s->push_back("exitSignalled(" + std::to_string(code) + ")"); },
            },
        .prompter = nullptr,
        .launched = "/opt/quv/current/bin/quv",
        .afterFirstFrame = std::move(afterFirstFrame),
    });
  }
  // A clean-up still held on its worker is let go and finishes before the app goes.
  ~ShellRig() {
    release.set_value();
    if (hung) {
      pumpUntil([&] { return !topics.log->only({"localBus.stop done"}).empty(); });
      pumpTurns(5);
    }
    app.reset();
  }

  // Shows the window and waits for its first-show steps.
  void show() {
    app->window().show();
    pumpUntil([&] { return app->quitController().hasBeforeQuit(); });
  }
  // Moves the clock; the timer thread reads the new time whether it waits now or later.
  void advance(std::chrono::nanoseconds d) { t->manualClock().advance(d); }
  bool has(const std::string& step) const {
    return std::find(steps->begin(), steps->end(), step) != steps->end();
  }
  // Makes the local-bus stop of the quit clean-up block its worker until the rig goes.
  void hangBusStop() {
    hung = true;
    *topics.busStop = [gate = released] { gate.wait(); };
  }
  // Makes the close of the MCP servers at quit block its worker until the rig goes.
  void hangMCPClose() {
    *topics.mcpClose = [gate = released] { gate.wait(); };
  }

  std::unique_ptr<TestEnv> t = makeTestEnv();
  std::unique_ptr<app::ViewEnv> view = app::ViewEnv::fixed(app::ColorScheme::light, std::make_unique<RecordingNotifier>());
  Steps steps = std::make_shared<std::vector<std::string>>();
  RecordingTopicsSetup topics;
  RecordingUpdater* updater = nullptr;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool hung = false;
  std::unique_ptr<app::QuvApp> app;
};

}  // namespace quv::test
