// One prompt from send to the idle composer over the real agent, the Anthropic provider and the session store:
// a loopback Messages API answers first with a Read of "foo.txt", then with the answer. Once with the provider
// handed in, once through the account topic with a row of the user's model table and its stored key.
#include <gtest/gtest.h>

#include <fstream>

#include "../account_rig.h"
#include "../send_rig.h"
#include "core/settings/quv_strings.h"
#include "engine/account/fake_secret_store.h"
#include "engine/net/line_transport.h"
#include "engine/providers/anthropic_provider.h"
#include "support/fake_anthropic.h"
#include "support/http_server.h"
#include "support/loopback_port.h"

namespace quv::app {
namespace {

using test::FakeAnthropicStream;
using test::SendRig;

// Scripts the two answers of the Messages API for a session in `folder`, which gets its "foo.txt".
void scriptReadThenAnswer(test::HTTPServer& server, const std::string& folder) {
  std::ofstream(std::filesystem::path(folder) / "foo.txt") << "the text of foo\n";
  const std::string input = JSONValue(JSONObject{{"file_path", folder + "/foo.txt"}}).jsonString();
  auto answers = std::make_shared<std::vector<test::Response>>(std::vector<test::Response>{
      FakeAnthropicStream()
          .messageStart(12)
          .textBlock(0, {"Let me ", "look."})
          .toolUseBlock(1, "toolu_1", "Read", {input.substr(0, 5), input.substr(5)})
          .messageDelta("tool_use", 7)
          .messageStop()
          .response(),
      FakeAnthropicStream()
          .messageStart(30)
          .textBlock(0, {"It says ", "the text of foo."})
          .messageDelta("end_turn", 6)
          .messageStop()
          .response()});
  // Only the model calls are answered; anything else the app asks the endpoint (a window probe) is not found.
  server.setHandler([answers, next = std::make_shared<std::size_t>(0)](const test::RecordedRequest& request) {
    if (request.method == "POST" && request.target.ends_with("/v1/messages") && *next < answers->size()) {
      return (*answers)[(*next)++];
    }
    return test::Response::json(404, R"({"type": "error", "error": {"type": "not_found_error", "message": "no"}})");
  });
}

std::vector<test::RecordedRequest> modelCalls(const test::HTTPServer& server) {
  std::vector<test::RecordedRequest> calls;
  for (auto& request : server.requests()) {
    if (request.method == "POST" && request.target.ends_with("/v1/messages")) calls.push_back(std::move(request));
  }
  return calls;
}

// Counts the highest turn the shown run published.
struct TurnWatch {
  int highest = 0;
  explicit TurnWatch(AppModel& model) {
    QObject::connect(&model.publisher(), &Publisher::changed, [this, &model](Field field) {
      if (field.is(SessionsField::runTurn)) highest = std::max(highest, *model.state().runTurn);
    });
  }
};

// What one run of "what does foo.txt say?" leaves: the second call carries the Read's result, the shown
// transcript has the prompt, the Read card and the answer, the file the whole conversation, and the live
// transcript agrees with the one read back from the file.
void expectReadThenAnswer(AppModel& model, const test::HTTPServer& server, const std::string& id, int highestTurn,
                          const std::filesystem::path& dataRoot) {
  EXPECT_EQ(highestTurn, 2);
  EXPECT_TRUE(model.canSend());

  const auto requests = modelCalls(server);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body.find("tool_result"), std::string::npos);
  EXPECT_NE(requests[1].body.find("tool_result"), std::string::npos);
  EXPECT_NE(requests[1].body.find("toolu_1"), std::string::npos);
  EXPECT_NE(requests[1].body.find("the text of foo"), std::string::npos);

  const ChatTranscript& shown = *model.state().transcript;
  EXPECT_EQ(test::texts(shown), (std::vector<std::string>{"what does foo.txt say?"}));
  bool readCard = false;
  std::string answers;
  for (const ChatItem& item : shown.items()) {
    if (const auto* tool = std::get_if<ChatItem::Tool>(&item.kind)) {
      readCard = tool->card.name == "Read" && tool->card.output &&
                 tool->card.output->find("the text of foo") != std::string::npos;
    }
    if (const auto* answer = std::get_if<ChatItem::Answer>(&item.kind)) answers += answer->text;
  }
  EXPECT_TRUE(readCard);
  EXPECT_NE(answers.find("It says the text of foo."), std::string::npos);

  // Stored: init, the prompt, the call, its result, the answer, the run's result.
  const auto events = SessionStore(dataRoot).read(id);
  ASSERT_TRUE(events);
  std::vector<SessionEvent::Kind> kinds;
  for (const SessionEvent& event : *events) {
    // The permission log's records sit beside the conversation.
    if (event.type != SessionEvent::Kind::header && event.type != SessionEvent::Kind::permission) {
      kinds.push_back(event.type);
    }
  }
  using K = SessionEvent::Kind;
  EXPECT_EQ(kinds, (std::vector<K>{K::systemInit, K::user, K::assistant, K::user, K::assistant, K::result}));

  const ChatTranscript rebuilt = model.state().workspace->transcript(id);
  EXPECT_EQ(test::texts(shown), test::texts(rebuilt));
  ASSERT_EQ(shown.items().size(), rebuilt.items().size());
  for (std::size_t i = 0; i < shown.items().size(); ++i) {
    EXPECT_EQ(shown.items()[i].kind.index(), rebuilt.items()[i].kind.index()) << "item " << i;
  }
}

TEST(SendOverTheWire, AToolCallAndItsAnswerReachTheTranscriptAndTheFile) {
  test::HTTPServer server;
  SendRig r(false);
  // Counted requests: no next-prompt suggestion call after the run.
  r.model().setSetting({"ui", "promptSuggestion"}, JSONValue(false));
  scriptReadThenAnswer(server, r.meta().cwd);
  *r.f.setup.provider = [&](const QuvModel&) -> std::expected<std::shared_ptr<ModelProvider>, std::string> {
    return std::make_shared<AnthropicProvider>(server.baseURL(), AnthropicProvider::Auth::apiKey("sk-ant-test"), true,
                                               std::vector<std::string>{}, std::make_shared<CurlLineTransport>());
  };
  const TurnWatch turns(r.model());

  ASSERT_TRUE(r.model().send("  what does foo.txt say?\n"));
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  expectReadThenAnswer(r.model(), server, r.id, turns.highest, r.f.t->env.paths.dataRoot);
}

TEST(SendOverTheWire, AUserRowOfAPersonalAccountServesTheRunWithItsStoredKey) {
  test::HTTPServer server;
  AccountRig rig;
  const auto keys = std::make_shared<test::FakeSecretStore>();
  rig.t->env.secrets = keys;
  rig.storeSignIn("personal");
  rig.saveServer("personal");
  // No trace export and no next-prompt suggestion: the endpoint sees only the run's own calls.
  rig.writeSettings(R"({"telemetry": {"enabled": false}, "ui": {"promptSuggestion": false}})");
  rig.make();
  ASSERT_TRUE(pumpUntil([&] { return *rig.a().account && rig.a().session->has_value() && *rig.a().keysReady; }));

  const std::string id = rig.showSession("work", "m1");
  const auto folder = rig.t->home.path() / "work";
  scriptReadThenAnswer(server, folder.string());

  UserModelRow row;
  row.id = "claude-own";
  row.provider = "anthropic";
  row.baseURL = server.baseURL();
  ASSERT_EQ(rig.a().addModel(row, "sk-ant-own"), std::nullopt);
  EXPECT_EQ(keys->peek(UserModelRow::secretName(server.baseURL())), "sk-ant-own");
  ASSERT_EQ(rig.model->state().workspace->store().meta(id)->model, "claude-own") << "the shown session takes the row";
  const TurnWatch turns(*rig.model);

  ASSERT_TRUE(rig.model->send("  what does foo.txt say?\n"));
  ASSERT_TRUE(pumpUntil([&] { return !rig.model->state().runs->contains(id); }));
  expectReadThenAnswer(*rig.model, server, id, turns.highest, rig.t->env.paths.dataRoot);
  for (const auto& call : modelCalls(server)) {
    EXPECT_EQ(call.header("x-api-key"), "sk-ant-own");
    const auto body = JSONValue::parse(call.body);
    ASSERT_TRUE(body);
    const JSONValue* model = body->find("model");
    ASSERT_TRUE(model && model->asString());
    EXPECT_EQ(*model->asString(), "claude-own");
  }
}

// The notice that the server may have got the message is given only when the request may have reached it: a
// refused connection ends the run with its connection error and no notice, a connection cut after the request
// went out ends it with the same error and the notice.
TEST(SendOverTheWire, TheUncertainNoticeComesOnlyWhenTheRequestMayHaveReachedTheServer) {
  const std::string notice = QuvStrings::t("desktop.mac.send.uncertain", {}, "ko");
  test::HTTPServer cutting;
  cutting.setHandler([](const test::RecordedRequest&) {
    return test::Response{200, {}, {test::Reset{}}, test::Framing::rawBytes};
  });
  const struct {
    const char* name;
    std::string baseURL;
    std::size_t notices;
  } cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()), 0},
      {"cut after the request", cutting.baseURL(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendRig r(false);
    r.model().setSetting({"ui", "promptSuggestion"}, JSONValue(false));
    *r.f.setup.provider = [&](const QuvModel&) -> std::expected<std::shared_ptr<ModelProvider>, std::string> {
      return std::make_shared<AnthropicProvider>(c.baseURL, AnthropicProvider::Auth::apiKey("sk-ant-test"), true,
                                                 std::vector<std::string>{}, std::make_shared<CurlLineTransport>());
    };
    ASSERT_TRUE(r.model().send("hello"));
    ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
    std::optional<RunSummary> ended;
    for (const ChatItem& item : r.f.s().transcript->items()) {
      if (const auto* done = std::get_if<ChatItem::Result>(&item.kind)) ended = done->summary;
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->subtype, RunResult::Subtype::error);
    EXPECT_TRUE(ended->message && !ended->message->empty());
    const auto texts = test::texts(*r.f.s().transcript);
    EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(texts, notice)), c.notices);
  }
  EXPECT_GE(modelCalls(cutting).size(), 1u);
}

}  // namespace
}  // namespace quv::app
