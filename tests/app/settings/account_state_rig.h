// What the settings window's frame tests set on the real app model by hand: an account of a sign-in server
// with its session (no server is asked), and runs registered and ended as a session's run would be.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/model/sessions/state/session_run.h"
#include "app/model/sessions/state/sessions_runs.h"
#include "engine/net/http_client.h"
#include "support/app/event_loop.h"
#include "support/app/test_env.h"

namespace quv::app::test_rig {

// Signs in to the server `id` without asking anyone: the account object and a session of "kim".
inline void signIn(AccountModels& account, quv::test::TestEnv& t, const std::string& id,
                   const std::string& name = "개인") {
  const SignInServer s{id, name, "https://id.example.test", "quv-desktop", "https://api.example.test", std::nullopt};
  account.account = std::make_shared<QuvAccount>(s, t.env.secrets, "1.0",
                                                 std::make_shared<CurlHTTPClient>(std::chrono::seconds(5)), "test",
                                                 t.clock);
  QuvSession session;
  session.user = "kim";
  account.session = session;
  quv::test::pumpTurns(2);
}

// A run of the session `id`, registered as running until endRun.
inline std::shared_ptr<SessionRun> startRun(AppModel& model, quv::test::TestEnv& t, const std::string& id) {
  auto run = std::make_shared<SessionRun>(id, t.clock->now());
  run->task.emplace();
  model.state().runs.modify([&](auto& runs) { runs[id] = run; });
  quv::test::pumpTurns(2);
  return run;
}

inline void endRun(AppModel& model, const std::string& id) {
  model.state().runs.modify([&](auto& runs) { runs.erase(id); });
  quv::test::pumpTurns(2);
}

}  // namespace quv::app::test_rig
