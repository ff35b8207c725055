// Provider keys in a real GNOME Keyring on a private session bus (the secret stores' own test session): a
// key kept by setKey is the keyring item secret-tool finds, and the next launch's one key read warms it.
#include <gtest/gtest.h>

#include <fstream>

#include "../account_rig.h"
#include "engine/account/keychain_secret_store.h"
#include "engine/account/secret_service_session.h"
#include "support/command_output.h"
#include "support/http_server.h"

namespace quv::app {
namespace {

TEST(KeyringKeys, AKeyKeptBySetKeyIsTheKeyringsItemAndTheNextLaunchWarmsIt) {
  test::SecretServiceSession& keyring = test::SecretServiceSession::shared();
  if (!keyring.problem().empty()) GTEST_SKIP() << "no Secret Service for this test: " << keyring.problem();
  const std::string service = "quv.test.app.keys";
  test::HTTPServer endpoint;
  endpoint.respond(test::Response::json(200, R"({"data":[{"id":"m1"}]})"));
  ProviderGroup group{endpoint.url("/v1"), "openai", {}};
  const std::string name = UserModelRow::secretName(group.baseURL);
  {
    AccountRig rig;
    rig.t->env.secrets = std::make_shared<KeychainSecretStore>(service);
    rig.make();
    ASSERT_TRUE(pumpUntil([&] { return *rig.a().keysReady; }));
    std::optional<std::optional<std::string>> answer;
    QCoro::connect(rig.a().setKey("sk-keyring", group), rig.model.get(),
                   [&](std::optional<std::string> text) { answer = std::move(text); });
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer) << **answer;
  }
  EXPECT_EQ(test::commandOutput("secret-tool lookup service '" + service + "' account '" + name + "' 2>/dev/null"),
            "sk-keyring");

  AccountRig rig;
  std::filesystem::create_directories(rig.t->env.paths.dataRoot);
  std::ofstream(rig.t->env.paths.dataRoot / "settings.json")
      << R"({"models": [{"id": "m1", "provider": "openai", "base_url": ")" + group.baseURL + R"("}]})";
  rig.t->env.secrets = std::make_shared<KeychainSecretStore>(service);
  rig.make();
  EXPECT_EQ(rig.a().keyReadNames().back(), name);
  ASSERT_TRUE(pumpUntil([&] { return *rig.a().keysReady; }));
  EXPECT_EQ(rig.a().providerKeys().stored(group.baseURL), "sk-keyring");
  EXPECT_TRUE(KeychainSecretStore(service).remove(name));
}

}  // namespace
}  // namespace quv::app
