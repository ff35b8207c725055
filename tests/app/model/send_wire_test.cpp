// One prompt from send to the idle composer over the real agent, the Anthropic provider and the session store:
// a loopback Messages API answers first with a Read of "foo.txt", then with the answer.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/net/line_transport.h"
#include "engine/providers/anthropic_provider.h"
#include "send_rig.h"
#include "support/fake_anthropic.h"
#include "support/http_server.h"

namespace quv::app {
namespace {

using test::FakeAnthropicStream;
using test::SendRig;

TEST(SendOverTheWire, AToolCallAndItsAnswerReachTheTranscriptAndTheFile) {
  test::HTTPServer server;
  SendRig r(false);
  // Counted requests: no next-prompt suggestion call after the run.
  r.model().setSetting({"ui", "promptSuggestion"}, JSONValue(false));
  const std::string folder = r.meta().cwd;
  std::ofstream(std::filesystem::path(folder) / "foo.txt") << "the text of foo\n";
  const std::string input = JSONValue(JSONObject{{"file_path", folder + "/foo.txt"}}).jsonString();
  server.respond(FakeAnthropicStream()
                     .messageStart(12)
                     .textBlock(0, {"Let me ", "look."})
                     .toolUseBlock(1, "toolu_1", "Read", {input.substr(0, 5), input.substr(5)})
                     .messageDelta("tool_use", 7)
                     .messageStop()
                     .response());
  server.respond(FakeAnthropicStream()
                     .messageStart(30)
                     .textBlock(0, {"It says ", "the text of foo."})
                     .messageDelta("end_turn", 6)
                     .messageStop()
                     .response());
  *r.f.setup.provider = [&](const QuvModel&) -> std::expected<std::shared_ptr<ModelProvider>, std::string> {
    return std::make_shared<AnthropicProvider>(server.baseURL(), AnthropicProvider::Auth::apiKey("sk-ant-test"), true,
                                               std::vector<std::string>{}, std::make_shared<CurlLineTransport>());
  };
  int highestTurn = 0;
  QObject::connect(&r.model().publisher(), &Publisher::changed, [&](Field field) {
    if (field.is(SessionsField::runTurn)) highestTurn = std::max(highestTurn, *r.f.s().runTurn);
  });

  ASSERT_TRUE(r.model().send("  what does foo.txt say?\n"));
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  EXPECT_EQ(highestTurn, 2);
  EXPECT_TRUE(r.model().canSend());

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body.find("tool_result"), std::string::npos);
  EXPECT_NE(requests[1].body.find("tool_result"), std::string::npos);
  EXPECT_NE(requests[1].body.find("toolu_1"), std::string::npos);
  EXPECT_NE(requests[1].body.find("the text of foo"), std::string::npos);

  // Shown: the prompt, the Read card with the file's text, the answer.
  const ChatTranscript& shown = *r.f.s().transcript;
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
  const auto events = SessionStore(r.f.t->env.paths.dataRoot).read(r.id);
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

  // The live transcript agrees with the one read back from the file.
  const ChatTranscript rebuilt = r.f.s().workspace->transcript(r.id);
  EXPECT_EQ(test::texts(shown), test::texts(rebuilt));
  ASSERT_EQ(shown.items().size(), rebuilt.items().size());
  for (std::size_t i = 0; i < shown.items().size(); ++i) {
    EXPECT_EQ(shown.items()[i].kind.index(), rebuilt.items()[i].kind.index()) << "item " << i;
  }
}

}  // namespace
}  // namespace quv::app
