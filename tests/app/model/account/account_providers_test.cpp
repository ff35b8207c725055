// Which provider serves a catalogue entry: the Codex wrapper by its side row, the Claude CLI with the first
// model that is not a CLI model beside it, a user row with its key, and an account model under its remote name.
#include <gtest/gtest.h>

#include "../account_rig.h"
#include "engine/agentcli/claude_wrapper_provider.h"
#include "engine/agentcli/ollama_wrapper.h"
#include "engine/agentcli/ollama_wrapper_provider.h"
#include "support/http_server.h"

namespace quv::app {
namespace {

// A local row without any key setting. The first test uses it twice, as the side row inside the
// Codex entry and, renamed to "local", as a catalogue model of its own.
UserModelRow ollamaRow() {
  UserModelRow row;
  row.id = "qwen3";
  row.provider = "ollama";
  row.baseURL = "http://127.0.0.1:11434";
  return row;
}

// The list is assigned before provider() is asked, because the Claude provider's side model is
// picked from it. The Codex entry is asked for twice, with and without its side row, since that
// row alone decides which wrapper comes back.
TEST(CatalogueProviders, WrappedCLIsByTheirSideRowAndTheClaudeCLIsSideModel) {
  AccountRig rig;
  rig.make();
  const QuvModel codex = OllamaWrapper::codex().entry("/usr/bin/codex", "qwen3", ollamaRow());
  QuvModel sideless = codex;
  sideless.side.reset();
  QuvModel own = QuvModel::fromRow(ollamaRow());
  own.id = "local";
  const QuvModel claude = QuvModel::claudeCLI("/usr/bin/claude", std::nullopt);

  // The two CLI entries stand before "local" on purpose: taking simply the first entry of the list
  // would give the wrong side model.
  rig.a().modelList = std::vector<QuvModel>{claude, codex, own};
  auto wrapped = rig.a().provider(codex, std::string("/work"));
  ASSERT_TRUE(wrapped) << wrapped.error();
  EXPECT_NE(std::dynamic_pointer_cast<OllamaWrapperProvider>(*wrapped), nullptr);

  // Without its side row the Codex entry falls through to the Claude wrapper, which then takes
  // "local" for the side calls.
  auto plain = rig.a().provider(sideless, std::string("/work"));
  ASSERT_TRUE(plain) << plain.error();
  const auto cli = std::dynamic_pointer_cast<ClaudeWrapperProvider>(*plain);
  ASSERT_NE(cli, nullptr);
  EXPECT_NE(cli->side(), nullptr) << "the user's row serves the side calls";
  EXPECT_EQ(cli->sideModel(), "local");

  // With nothing but CLI entries left there is no candidate, so both the side provider and its
  // model name stay empty.
  rig.a().modelList = std::vector<QuvModel>{claude, codex};
  auto alone = rig.a().provider(claude, std::string("/work"));
  ASSERT_TRUE(alone) << alone.error();
  const auto onlyCLI = std::dynamic_pointer_cast<ClaudeWrapperProvider>(*alone);
  ASSERT_NE(onlyCLI, nullptr);
  EXPECT_EQ(onlyCLI->side(), nullptr);
  EXPECT_EQ(onlyCLI->sideModel(), std::nullopt);
}

TEST(CatalogueProviders, ARowWithoutItsKeyGivesTheMissingKeysText) {
  AccountRig rig;
  rig.make();
  UserModelRow row;
  row.id = "gpt-x";
  row.provider = "openai";
  row.envKey = "QUV_TEST_NO_SUCH_KEY";
  // The error must equal what the key lookup itself reports for the same row, so the test holds
  // whatever the wording is.
  const auto made = rig.a().provider(QuvModel::fromRow(row), std::nullopt);
  ASSERT_FALSE(made);
  const auto missing = rig.a().providerKeys().key(row);
  ASSERT_FALSE(missing);
  EXPECT_EQ(made.error(), missing.error().describe());
}

TEST(CatalogueProviders, AnAccountModelAsksUnderItsRemoteName) {
  test::HTTPServer models;
  AccountRig rig;
  rig.service.setEndpoints({{"openai", std::nullopt, models.baseURL() + "/v1", {"m1"}, "account-key"}});
  rig.storeSignIn("organization");
  rig.saveServer("organization");
  rig.make();
  // The restore runs asynchronously, and the session's first endpoint is read below, so account
  // and session must both be in place first.
  ASSERT_TRUE(pumpUntil([&] { return *rig.a().account && rig.a().session->has_value(); }));
  models.respond(test::Response::json(500, R"({"error": {"message": "enough"}})"));

  QuvModel model = QuvModel::signIn("m1", (*rig.a().session)->endpoints.front());
  model.remote = "upstream-model";
  auto made = rig.a().provider(model, std::nullopt);
  ASSERT_TRUE(made) << made.error();
  ModelRequest request;
  // The request says "m1" while the model's remote name differs, so "upstream-model" in the body
  // can only have come from the model.
  request.model = "m1";
  request.messages = {Message{Role::user, {TextBlock{"hi"}}}};
  auto stream = (*made)->stream(std::move(request));
  // Reading until pop() gives nothing more lets the exchange finish before the server's requests
  // are looked at. The 500 answer does no harm, as only the outgoing body is checked.
  while (stream.pop()) {
  }
  // Stays empty if no POST arrived, which makes the final comparison fail instead of passing
  // unnoticed.
  std::optional<std::string> asked;
  for (const auto& request : models.requests()) {
    if (request.method != "POST") continue;
    const auto body = JSONValue::parse(request.body);
    ASSERT_TRUE(body);
    const JSONValue* name = body->find("model");
    ASSERT_TRUE(name && name->asString());
    asked = *name->asString();
  }
  EXPECT_EQ(asked, "upstream-model");
}

}  // namespace
}  // namespace quv::app
