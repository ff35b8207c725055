// The account topic's device sign-in against a real OIDC provider (oidc-provider from npm, over https) and
// the fake account service: the sheet goes from starting to the provider's user code to closed, the account
// is published under the user's name and remembered, and the model list saved for that session is in place
// before anything asks the model servers.
#include <gtest/gtest.h>

#include "../account_rig.h"
#include "engine/account/oidc_provider_peer.h"
#include "engine/providers/saved_models.h"
#include "support/http_server.h"

namespace quv::app {
namespace {

TEST(AccountSignInPeer, TheProvidersCodeSignsInWithTheSavedModelsFirst) {
  if (!test::OIDCProviderPeer::available()) GTEST_SKIP() << "node or oidc-provider is missing (scripts/test-peers)";
  test::OIDCProviderPeer peer(ca(), std::string(clientID));
  test::HTTPServer modelServer;
  AccountRig rig;
  const std::string base = modelServer.baseURL() + "/v1";
  rig.service.setEndpoints({{"openai", std::nullopt, base, {}, "key"}});

  // The list saved for this account and endpoint by an earlier launch.
  QuvSession earlier;
  earlier.user = "kim@example.test";
  QuvEndpoint endpoint{"openai", std::nullopt, base, "", {}};
  earlier.endpoints.push_back(endpoint);
  saved_models::save(rig.t->env.paths.dataRoot / saved_models::fileName, earlier,
                     {QuvModel::signIn("saved-1", endpoint, 32000)});

  rig.make();
  std::vector<std::optional<SignInState>> states;
  std::optional<std::vector<std::string>> modelsAtSignIn;
  std::size_t modelRequestsAtSignIn = 0;
  QObject::connect(&rig.a().publisher, &Publisher::changed, [&](Field f) {
    if (f.is(AccountField::signIn)) states.push_back(*rig.a().signIn);
    // The account's first model list, published in the same step as the session.
    if (f.is(AccountField::models) && rig.a().session->has_value() && !modelsAtSignIn) {
      modelsAtSignIn.emplace();
      for (const QuvModel& m : rig.a().signInModels()) modelsAtSignIn->push_back(m.id);
      modelRequestsAtSignIn = modelServer.requests().size();
    }
  });
  SignInServer server = rig.server("organization");
  server.issuer = peer.issuer();
  rig.a().startSignIn(server);
  ASSERT_TRUE(rig.pumpStepping([&] { return rig.a().signIn->has_value() && (*rig.a().signIn)->authorization; }));
  const std::string userCode = (*rig.a().signIn)->authorization->userCode;
  auto approved = CurlHTTPClient(5s).send(
      http::post(peer.decisionURL(), {{"user_code", userCode}, {"action", "approve"}}));
  ASSERT_TRUE(approved) << approved.error().describe();
  ASSERT_EQ(approved->response.status, 200) << approved->body;

  ASSERT_TRUE(rig.pumpStepping([&] { return rig.a().session->has_value() && !rig.a().signIn->has_value(); }));
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states.front(), SignInState::starting("조직"));
  EXPECT_FALSE(states.back());
  EXPECT_TRUE(std::ranges::any_of(states, [&](const std::optional<SignInState>& s) {
    return s && s->authorization && s->authorization->userCode == userCode;
  }));
  ASSERT_TRUE(*rig.a().account);
  EXPECT_EQ((*rig.a().account)->server.issuer, peer.issuer());
  EXPECT_EQ(*rig.a().userName, "김민준");  // the ID token's name
  EXPECT_EQ(rig.savedServer(), "organization");
  ASSERT_TRUE(modelsAtSignIn);
  EXPECT_EQ(*modelsAtSignIn, std::vector<std::string>{"saved-1"});
  EXPECT_EQ(modelRequestsAtSignIn, 0u);
}

}  // namespace
}  // namespace quv::app
