// A model over a temporary home with recording topics whose log also takes the timing lines (without their
// durations), and a recorder of the sessions topic's change signals.
#pragma once

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "engine/policy/permissions/remote_guard_flag.h"
#include "support/app/recording_topics.h"
#include "support/app/test_env.h"

namespace quv::test {

struct ModelFixture {
  // The remote guard is process-wide and never goes off in the app: once everything below has gone, the next
  // fixture in this process starts with it off, as a new process does.
  struct GuardOff {
    ~GuardOff() { RemoteGuardFlag::process().resetForNextModel(); }
  } guardOff;
  std::unique_ptr<TestEnv> t = makeTestEnv();
  RecordingTopicsSetup setup;
  std::unique_ptr<app::AppModel> model;
  std::vector<app::Field> changed;
  // Replaces recording topics with real ones before the model starts (nothing: all recording).
  std::function<void(app::AppModel&, app::ModelTopics&)> topics;

  ModelFixture() {
    t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json";
    t->onTiming = [log = setup.log](const std::string& line) {
      // "timing: <label> <ms>" → "timing: <label>"
      log->add(line.substr(0, line.rfind(' ')));
    };
  }
  app::AppModel& make() {
    model = std::make_unique<app::AppModel>(t->env, [this](app::AppModel& m) {
      app::ModelTopics made = recordingTopics(setup)(m);
      if (topics) topics(m, made);
      return made;
    });
    QObject::connect(&model->publisher(), &app::Publisher::changed, [this](app::Field f) { changed.push_back(f); });
    setup.log->clear();
    return *model;
  }
  app::SessionsAndRuns& s() { return model->state(); }
  // How many change signals named the field.
  int count(app::SessionsField field) const {
    int n = 0;
    for (const auto& f : changed) n += f.is(field) ? 1 : 0;
    return n;
  }
  // A session in a folder of the home, stored in the data folder.
  SessionMeta newSession(const std::string& folder) const {
    const auto path = t->home.path() / folder;
    std::filesystem::create_directories(path);
    Workspace workspace{SessionStore(t->env.paths.dataRoot)};
    return *workspace.newSession(path, "model", PermissionMode::defaultMode);
  }
};

}  // namespace quv::test
