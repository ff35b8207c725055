// The account topic over a TLS sign-in server fake and the fake account service, with the model's
// environment over a temporary home and its manual clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "engine/base/base64.h"
#include "engine/net/http_client.h"
#include "support/app/event_loop.h"
#include "support/app/recording_topics.h"
#include "support/app/test_env.h"
#include "support/fake_account_service.h"
#include "support/fake_oidc.h"
#include "support/scoped_env.h"
#include "support/test_ca.h"

namespace quv::app {

using namespace std::chrono_literals;
using test::pumpTurns;
using test::pumpUntil;

inline constexpr std::string_view clientID = "quv-desktop";

inline test::TestCA& ca() {
  static test::TestCA made;
  return made;
}

// An access token whose claims give the account service's roles.
inline std::string accessToken(const std::vector<std::string>& roles) {
  JSONArray list;
  for (const auto& role : roles) list.emplace_back(role);
  const JSONValue claims(JSONObject{{"resource_access", JSONObject{{"quv-api", JSONObject{{"roles", list}}}}}});
  return base64::encodeURL(R"({"alg":"none"})") + "." + base64::encodeURL(claims.jsonString()) + ".sig";
}

struct AccountRig {
  test::ScopedEnv trust{"SSL_CERT_FILE", ca().caCertificate().string()};
  test::FakeOIDC oidc{ca().serverIdentity()};
  test::FakeAccountService service{ca().serverIdentity()};
  std::unique_ptr<test::TestEnv> t = test::makeTestEnv();
  test::RecordingTopicsSetup setup;
  std::unique_ptr<AppModel> model;
  AccountModels* topic = nullptr;
  // What the topic is made with (its jitter fixed at the middle).
  AccountOptions options{.jitter = [] { return 0.5; }};
  // Puts further real topics in place of recording ones when the model is made.
  std::function<void(AppModel&, ModelTopics&)> moreTopics;

  AccountRig() {
    t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json";
    t->env.info = InfoDictionary{{"QuvDesktopOIDCClientID", std::string(clientID)},
                                 {"QuvDesktopOrgOIDCIssuer", oidc.issuer()},
                                 {"QuvDesktopOrgAPIURL", service.apiURL()},
                                 {"QuvDesktopPersonalOIDCIssuer", oidc.issuer()},
                                 {"QuvDesktopPersonalAPIURL", service.apiURL()}};
    service.setEndpoints({{"openai", std::nullopt, "https://models.example.test/v1", {"m1", "m2"}, "key"}});
    service.setUser(JSONValue(JSONObject{{"email", "kim@example.test"}}));
    service.setDefaultModel("m1");
  }
  ~AccountRig() {
    // The launch's key read runs on a thread of its own and posts its end here: let it end before the
    // process does.
    if (model && topic) (void)pumpUntil([&] { return *topic->keysReady; });
    model.reset();
    pumpTurns(3);
  }

  AppModel& make() {
    auto recording = test::recordingTopics(setup);
    model = std::make_unique<AppModel>(t->env, [&](AppModel& m) {
      ModelTopics topics = recording(m);
      auto made = std::make_unique<AccountModels>(m, options);
      topic = made.get();
      topics.account = std::move(made);
      if (moreTopics) moreTopics(m, topics);
      return topics;
    });
    return *model;
  }
  AccountModels& a() { return *topic; }
  // A session on `modelID` in the folder `folder` of the home, stored, listed, opened and shown.
  std::string showSession(const std::string& folder, const std::string& modelID) {
    const Workspace workspace{SessionStore(t->env.paths.dataRoot)};
    const auto path = t->home.path() / folder;
    std::filesystem::create_directories(path);
    const std::string id = workspace.newSession(path, modelID, PermissionMode::defaultMode)->id;
    model->reloadSessions();
    model->openSession(id);
    EXPECT_TRUE(pumpUntil([&] { return !model->isOpening(); }));
    return id;
  }

  SignInServer server(std::string_view id) const {
    const bool personal = id == "personal";
    return SignInServer{std::string(id), personal ? "개인" : "조직", oidc.issuer(), std::string(clientID),
                        service.apiURL(), std::nullopt};
  }
  // A stored sign-in for the server, its access token valid for an hour on the model's clock.
  void storeSignIn(std::string_view id, std::string token = "at-1") {
    QuvAccount account(server(id), t->env.secrets, "1.0", std::make_shared<CurlHTTPClient>(5s), "test", t->clock);
    ASSERT_TRUE(account.save(SignInToken{oidc.issuer(), std::string(clientID), std::move(token), "rt-1",
                                         t->clock->now() + 1h, "id-1"}));
  }
  // The user's settings file in the data folder.
  void writeSettings(const std::string& text) const {
    std::filesystem::create_directories(t->env.paths.dataRoot);
    std::ofstream(t->env.paths.dataRoot / "settings.json", std::ios::trunc) << text;
  }
  std::string readSettings() const {
    std::ifstream in(t->env.paths.dataRoot / "settings.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void saveServer(std::string_view id) { t->env.preferences->setText("quv.account", std::string(id)); }
  std::optional<std::string> savedServer() const {
    return t->env.preferences->store().text("quv.account");
  }
  std::optional<std::string> notice() const { return *model->state().notice; }
  bool lost(std::string_view name) { return model->connection().lost().contains(name); }

  // Moves the model's clock once its timer thread sleeps.
  void advance(std::chrono::milliseconds d) {
    ManualClock& clock = t->manualClock();
    ASSERT_TRUE(clock.waitForSleeps(clock.sleepCalls()));
    clock.advance(d);
  }
  // Pumps while stepping the clock a second at a time whenever something sleeps on it (the sign-in's polls).
  bool pumpStepping(const std::function<bool()>& done) {
    ManualClock& clock = t->manualClock();
    for (int i = 0; i < 3000; ++i) {
      pumpTurns(2);
      if (done()) return true;
      if (clock.waitForSleeps(clock.sleepCalls(), 5ms)) clock.advance(1s);
    }
    return done();
  }
};

}  // namespace quv::app
