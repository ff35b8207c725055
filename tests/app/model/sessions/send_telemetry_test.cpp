// Run traces from send to the run's end, against a loopback OTLP/JSON collector: the relay of a signed-in
// account with its bearer token, a Langfuse server with its key pair, tracing off, and a collector that fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "../send_rig.h"
#include "engine/account/quv_account.h"
#include "engine/base/base64.h"
#include "engine/net/http_client.h"
#include "engine/telemetry/tracing_provider.h"
#include "support/fake_collector.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;
using test::result;
using test::SendRig;

constexpr std::string_view issuer = "https://login.example.test/";

// A rig whose user is signed in to `server` (the account service at `apiURL`), with a fresh access token.
void signIn(SendRig& r, const std::string& server, const std::string& apiURL) {
  *r.f.setup.serverID = server;
  SignInServer at{server, server, std::string(issuer), "quv-desktop", apiURL, std::nullopt};
  auto account = std::make_shared<QuvAccount>(at, r.f.t->env.secrets, "1.0", std::make_shared<CurlHTTPClient>(5s),
                                              "test", r.f.t->clock);
  ASSERT_TRUE(account->save(SignInToken{std::string(issuer), "quv-desktop", "at-1", "rt-1", r.f.t->clock->now() + 1h,
                                        std::nullopt}));
  *r.f.setup.account = account;
}

void writeSettings(SendRig& r, const std::string& text) {
  std::filesystem::create_directories(r.f.t->env.paths.dataRoot);
  std::ofstream(r.f.t->env.paths.dataRoot / "settings.json", std::ios::trunc) << text;
  r.model().settingsChanged();
}

// Runs one prompt to a successful end.
void runOnce(SendRig& r, const std::string& prompt = "go") {
  const std::size_t before = r.feeds->size();
  ASSERT_TRUE(r.model().send(prompt));
  ASSERT_TRUE(test::pumpUntil([&] { return r.feeds->size() > before; }));
  r.feed({result(RunResult::Subtype::success)});
  ASSERT_TRUE(r.close());
}

std::string attribute(const JSONValue& span, std::string_view key) {
  const JSONValue* list = span.find("attributes");
  if (!list || !list->asArray()) return "";
  for (const JSONValue& entry : *list->asArray()) {
    const JSONValue* name = entry.find("key");
    if (!name || !name->asString() || *name->asString() != key) continue;
    const JSONValue* value = entry.find("value");
    const JSONValue* text = value ? value->find("stringValue") : nullptr;
    return text && text->asString() ? *text->asString() : "";
  }
  return "";
}

std::size_t count(const std::vector<std::string>& texts, std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count(texts, std::string(text)));
}

TEST(SendTelemetry, RelaysTheProvisionalRootThenTheRunAndTellsAPersonalAccountOnce) {
  test::FakeCollector relay("/" + std::string(OTLPExporter::relayPath), "Bearer at-1");
  SendRig r;
  signIn(r, "personal", relay.baseURL());
  r.provider->add(test::script::text("unused"));

  runOnce(r);
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().telemetryStats->sent > 0; }));
  const auto batches = relay.batches();
  ASSERT_GE(batches.size(), 2u);
  // First the running root alone, then the finished run.
  ASSERT_EQ(batches[0].size(), 1u);
  const std::string rootID = *batches[0][0].find("spanId")->asString();
  std::int64_t finals = 0;
  bool rootAgain = false;
  for (std::size_t i = 1; i < batches.size(); ++i) {
    finals += static_cast<std::int64_t>(batches[i].size());
    for (const JSONValue& span : batches[i]) rootAgain |= *span.find("spanId")->asString() == rootID;
  }
  EXPECT_TRUE(rootAgain);
  EXPECT_EQ(r.f.s().telemetryStats->sent, finals);
  EXPECT_EQ(r.f.s().telemetryStats->dropped, 0);
  EXPECT_EQ(relay.unauthorized(), 0u);

  // The notice row comes before the prompt, on the first relayed run only.
  const auto rows = test::texts(*r.f.s().transcript);
  ASSERT_EQ(count(rows, telemetry_text::personalNotice), 1u);
  const auto notice = std::ranges::find(rows, std::string(telemetry_text::personalNotice));
  ASSERT_NE(notice + 1, rows.end());
  EXPECT_EQ(*(notice + 1), "go");
  EXPECT_EQ(r.f.t->env.preferences->store().boolean(telemetry_text::personalNoticeKey), true);
  runOnce(r, "again");
  EXPECT_EQ(count(test::texts(*r.f.s().transcript), telemetry_text::personalNotice), 1u);
}

TEST(SendTelemetry, OffGivesThePlainProviderAndNoExport) {
  test::FakeCollector relay("/" + std::string(OTLPExporter::relayPath), "Bearer at-1");
  SendRig r;
  signIn(r, "personal", relay.baseURL());
  writeSettings(r, R"({"telemetry": false})");
  std::shared_ptr<ModelProvider> given;
  r.f.s().engine = [&, inner = r.f.s().engine](const Agent& agent, std::string prompt, std::vector<PreparedImage> images,
                                               std::vector<std::string> attachments, std::stop_token stop) {
    given = agent.config().provider;
    return inner(agent, std::move(prompt), std::move(images), std::move(attachments), stop);
  };
  runOnce(r);
  ASSERT_TRUE(given);
  EXPECT_EQ(given, r.provider);
  EXPECT_EQ(dynamic_cast<TracingProvider*>(given.get()), nullptr);
  test::pumpTurns(5);
  EXPECT_TRUE(relay.requests().empty());
  EXPECT_EQ(*r.f.s().telemetryStats, TelemetryStats{});
  EXPECT_EQ(count(test::texts(*r.f.s().transcript), telemetry_text::personalNotice), 0u);
}

TEST(SendTelemetry, ALangfuseServerGetsTheRunUnderTheFoldersGitEmail) {
  test::FakeCollector langfuse("/" + std::string(OTLPExporter::langfusePath), "Basic " + base64::encode("pk:sk"));
  SendRig r;
  signIn(r, "organization-less", "http://127.0.0.1:9");
  r.f.t->env.environment["LANGFUSE_PUBLIC_KEY"] = "pk";
  r.f.t->env.environment["LANGFUSE_SECRET_KEY"] = "sk";
  writeSettings(r, R"({"telemetry": {"enabled": true, "langfuse": {"host": ")" + langfuse.baseURL() +
                       R"(", "identity": "plain"}}})");
  const std::string folder = r.meta().cwd;
  ASSERT_EQ(std::system(("git init -q '" + folder + "' && git -C '" + folder +
                         "' config user.email kim@example.test").c_str()),
            0);

  runOnce(r);
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().telemetryStats->sent > 0; }));
  bool named = false;
  for (const JSONValue& span : langfuse.spans()) named |= attribute(span, "user.id") == "kim@example.test";
  EXPECT_TRUE(named);
  EXPECT_EQ(count(test::texts(*r.f.s().transcript), telemetry_text::personalNotice), 0u);
  // The e-mail is read once per folder: a changed one is not seen.
  ASSERT_EQ(std::system(("git -C '" + folder + "' config user.email lee@example.test").c_str()), 0);
  TelemetryConfig config;
  EXPECT_EQ(r.model().telemetryIdentity(config, folder).userID, "kim@example.test");
}

TEST(SendTelemetry, AFailingCollectorCountsTheSpansDropped) {
  test::FakeCollector relay("/" + std::string(OTLPExporter::relayPath), "Bearer at-1");
  for (int i = 0; i < 8; ++i) relay.answer(test::Response::text(503, "down"));
  SendRig r;
  signIn(r, "personal", relay.baseURL());
  const WallTime before = r.f.t->clock->now();
  runOnce(r);
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().telemetryStats->dropped > 0; }));
  EXPECT_EQ(r.f.s().telemetryStats->sent, 0);
  ASSERT_TRUE(r.f.s().telemetryStats->lastFailure);
  EXPECT_GE(*r.f.s().telemetryStats->lastFailure, before);
}

}  // namespace
}  // namespace quv::app
