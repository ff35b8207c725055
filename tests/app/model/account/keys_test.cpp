// The provider, web-search and trace keys of the account topic: the launch's key read with its names, a
// provider key stored only once a loopback endpoint accepted it, and the key variable's name check.
#include <gtest/gtest.h>

#include "../account_rig.h"
#include "engine/account/fake_secret_store.h"
#include "support/http_server.h"

namespace quv::app {
namespace {

// Checks the account topic's keys at three stages: the names the launch asks the secret store for,
// the moment it reports itself ready, and later changes of a provider key or its environment
// variable. The read tests build AccountRig themselves; the others use KeyRig, which waits for the
// launch's read to end before it takes the revision that later counts start from. A provider key
// goes to the loopback endpoint first and to the fake store second, so a test must set the
// endpoint's response before calling setKey. The service names below stand in the order in which
// the launch lists them.
const std::vector<std::string> serviceNames{"websearch-brave", "websearch-tavily", "websearch-relay",
                                            "langfuse-public", "langfuse-secret"};

TEST(KeyRead, NamesTheServiceKeysThenOneProviderKeyPerRowInFileOrder) {
  {
    AccountRig rig;
    rig.make();
    EXPECT_EQ(rig.a().keyReadNames(), serviceNames);
  }
  AccountRig rig;
  rig.writeSettings(R"({"models": [
    {"id": "a", "provider": "openai", "base_url": "https://one.example.test/v1"},
    {"id": "b", "provider": "openai", "base_url": "https://one.example.test/v1"},
    {"id": "c", "provider": "ollama"},
    7
  ]})");
  rig.make();
  std::vector<std::string> expected = serviceNames;
  expected.push_back("provider-https___one.example.test_v1");
  expected.push_back("provider-https___one.example.test_v1");
  expected.push_back(UserModelRow::secretName(rig.model->state().settingsFile->userModels().rows.back().address()));
  EXPECT_EQ(rig.a().keyReadNames(), expected);
}

TEST(KeyRead, KeysAreReadyOnlyOnceThePassEndsAlsoWhenNamesAreMissing) {
  AccountRig rig;
  auto store = std::make_shared<test::FakeSecretStore>();
  test::Gate hold;
  store->hook(test::FakeSecretStore::readOp, "websearch-brave", {.before = &hold});
  store->put("langfuse-public", "pk");
  rig.t->env.secrets = store;
  rig.make();
  // The read must be standing at the gate before readiness is checked; otherwise a false keysReady
  // could just mean that the pass hadn't begun.
  hold.waitForArrival();
  pumpTurns(5);
  EXPECT_FALSE(*rig.a().keysReady);
  hold.open();
  ASSERT_TRUE(pumpUntil([&] { return *rig.a().keysReady; }));
  // One store read per name, found or not: only "langfuse-public" has a value here, and the four
  // missing names don't stop the pass.
  for (const auto& name : serviceNames) EXPECT_EQ(store->calls(test::FakeSecretStore::readOp, name), 1) << name;
  EXPECT_EQ(rig.a().langfuseKeys().stored(LangfuseKeys::Kind::publicKey), "pk");
  EXPECT_FALSE(rig.a().webSearchKeys().stored("brave"));
}

struct KeyRig {
  AccountRig rig;
  test::HTTPServer endpoint;
  std::shared_ptr<test::FakeSecretStore> store = std::make_shared<test::FakeSecretStore>();
  ProviderGroup group;

  // The store has to be in the environment before make(), because the launch reads its keys from
  // there.
  KeyRig() {
    group.baseURL = endpoint.url("/v1");
    group.wireProtocol = "openai";
    rig.t->env.secrets = store;
    rig.make();
    EXPECT_TRUE(pumpUntil([&] { return *rig.a().keysReady; }));
    start = *rig.model->state().settingsRevision;
  }
  std::string secretName() const { return UserModelRow::secretName(group.baseURL); }
  // The settings changes since the start.
  int revision() const { return *rig.model->state().settingsRevision - start; }
  int start = 0;
  // The outer optional is empty until the coroutine ends; the inner one is empty on success and
  // holds the refusal text otherwise. A timeout also returns nullopt, but the expectation above
  // the return has then already failed the test.
  std::optional<std::string> setKey(const std::string& key) {
    std::optional<std::optional<std::string>> answer;
    QCoro::connect(rig.a().setKey(key, group), rig.model.get(),
                   [&](std::optional<std::string> text) { answer = std::move(text); });
    EXPECT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    return answer.value_or(std::nullopt);
  }
};

constexpr std::string_view checkFailed = "엔드포인트 확인에 실패해 키를 저장하지 않았습니다: ";

TEST(ProviderKey, StoredOnlyAfterTheEndpointAcceptedIt) {
  KeyRig k;
  k.endpoint.respond(test::Response::json(401, R"({"error":{"message":"bad key"}})"));
  const auto refused = k.setKey("sk-wrong");
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->starts_with(checkFailed)) << *refused;
  // The refusal is shown to the user, so it must not repeat the key that was typed.
  EXPECT_EQ(refused->find("sk-wrong"), std::string::npos);
  EXPECT_FALSE(k.store->peek(k.secretName()));
  EXPECT_EQ(k.revision(), 0);
  ASSERT_EQ(k.endpoint.requests().size(), 1u);
  EXPECT_EQ(k.endpoint.requests()[0].target, "/v1/models");
  EXPECT_EQ(k.endpoint.requests()[0].header("authorization"), "Bearer sk-wrong");

  k.endpoint.respond(test::Response::json(200, R"({"data":[{"id":"m1"}]})"));
  EXPECT_FALSE(k.setKey("sk-right"));
  EXPECT_EQ(k.store->peek(k.secretName()), "sk-right");
  EXPECT_EQ(k.revision(), 1);

  bool forgotten = false;
  QCoro::connect(k.rig.a().forgetKey(k.group), k.rig.model.get(), [&] { forgotten = true; });
  ASSERT_TRUE(pumpUntil([&] { return forgotten; }));
  EXPECT_FALSE(k.store->peek(k.secretName()));
  // Forgetting a key counts as a settings change just as storing one does: 0 after the refusal, 1
  // after the store, 2 here.
  EXPECT_EQ(k.revision(), 2);
}

TEST(ProviderKey, AStoreThatCannotWriteGivesTheSameText) {
  KeyRig k;
  // The endpoint accepts the key this time, so the refusal can come only from the failed write.
  k.store->fail(test::FakeSecretStore::writeOp, k.secretName());
  k.endpoint.respond(test::Response::json(200, R"({"data":[]})"));
  const auto refused = k.setKey("sk-right");
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->starts_with(checkFailed)) << *refused;
  EXPECT_EQ(k.revision(), 0);
}

TEST(ProviderKey, TheKeyVariableMustBeUpperCaseAndNoneRemovesIt) {
  KeyRig k;
  const std::string rows = R"({"models": [{"id": "a", "provider": "openai", "base_url": ")" + k.group.baseURL +
                           R"(", "env_key": "OLD_KEY"}]})";
  k.rig.writeSettings(rows);
  EXPECT_EQ(k.rig.a().setKeyVariable("my_key", k.group),
            "환경 변수 이름이 맞지 않습니다: my_key (대문자, 예: MY_API_KEY)");
  // The whole text is compared, so a refused name must not even reformat the file.
  EXPECT_EQ(k.rig.readSettings(), rows);
  EXPECT_EQ(k.revision(), 0);

  EXPECT_FALSE(k.rig.a().setKeyVariable("MY_KEY", k.group));
  ASSERT_EQ(k.rig.a().userRows->size(), 1u);
  EXPECT_EQ(k.rig.a().userRows->front().envKey, "MY_KEY");
  EXPECT_EQ(k.revision(), 1);

  EXPECT_FALSE(k.rig.a().setKeyVariable(std::nullopt, k.group));
  // Passing no name takes the "env_key" member out of the row instead of leaving it empty or null.
  EXPECT_EQ(k.rig.readSettings().find("env_key"), std::string::npos);
  EXPECT_FALSE(k.rig.a().userRows->front().envKey);
  EXPECT_EQ(k.revision(), 2);
}

}  // namespace
}  // namespace quv::app
