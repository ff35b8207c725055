#include "core/remote/remote_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "core/remote/remote_session_info.h"
#include "engine/base/isotime.h"

namespace quv {
namespace {

const WallTime at = *isotime::parse("2027-03-04T05:06:07.089Z");

TEST(RemoteFrame, HeaderFieldsInSortedOrderThenTheBodyAsGiven) {
  // The body keeps its own order and spacing: it is inserted, never parsed and written again.
  const std::string body = R"({"z": 1,"a":[2 ,3]})";
  const std::string frame = RemoteFrame::encode("delta", "S/1\"x", body, at);
  const std::string id = frame.substr(7, 24);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << frame;
  // The header is exactly what the canonical writer makes of the five fields, without its closing brace.
  std::string header =
      JSONValue(JSONObject{{"id", id}, {"sid", "S/1\"x"}, {"ts", "2027-03-04T05:06:07.089Z"}, {"type", "delta"}, {"v", 1}})
          .jsonString();
  header.pop_back();
  EXPECT_EQ(frame, header + ",\"body\":" + body + "}");
  EXPECT_EQ(frame.substr(0, 7), R"({"id":")");
  EXPECT_TRUE(JSONValue::parse(frame).has_value());
}

TEST(RemoteFrame, FramesOfOneMillisecondDifferInTheirId) {
  const auto a = JSONValue::parse(RemoteFrame::encode("event", "S", "{}", at));
  const auto b = JSONValue::parse(RemoteFrame::encode("event", "S", "{}", at));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a->find("ts"), *b->find("ts"));
  EXPECT_NE(*a->find("id"), *b->find("id"));
  EXPECT_EQ(a->find("id")->asString()->size(), 24u);
}

TEST(RemoteFrame, DeltaBodiesAreCanonicalJSON) {
  const std::string text = "a\"/é\n\x01";
  EXPECT_EQ(RemoteFrame::deltaBody("text", text), JSONValue(JSONObject{{"kind", "text"}, {"text", text}}).jsonString());
  EXPECT_EQ(RemoteFrame::deltaBody("tool_output", text, "tu/1"),
            JSONValue(JSONObject{{"kind", "tool_output"}, {"text", text}, {"tool_use_id", "tu/1"}}).jsonString());
}

TEST(RemoteFrame, CommandsFromTheHost) {
  struct Case {
    const char* text;
    std::optional<RemoteCommand> expected;
  };
  const JSONValue body = JSONObject{{"text", "hi"}};
  const Case cases[] = {
      {R"({"v":1,"type":"prompt.submit","sid":"A","body":{"text":"hi"}})", RemoteCommand{"prompt.submit", "A", body}},
      {R"({"v":1,"type":"approval.answer","sid":"A","body":[1]})", RemoteCommand{"approval.answer", "A", JSONArray{1}}},
      {R"({"v":1,"type":"session.interrupt","sid":"A"})", RemoteCommand{"session.interrupt", "A", JSONObject{}}},
      {R"({"v":1.0,"type":"session.interrupt","sid":"A","body":null})", RemoteCommand{"session.interrupt", "A", JSONObject{}}},
      {R"({"v":2,"type":"prompt.submit","sid":"A","body":{}})", std::nullopt},
      {R"({"v":"1","type":"prompt.submit","sid":"A","body":{}})", std::nullopt},
      {R"({"type":"prompt.submit","sid":"A","body":{}})", std::nullopt},
      {R"({"v":1,"type":"prompt.delete","sid":"A","body":{}})", std::nullopt},
      {R"({"v":1,"type":"Prompt.Submit","sid":"A","body":{}})", std::nullopt},
      {R"({"v":1,"type":"prompt.submit","sid":"","body":{}})", std::nullopt},
      {R"({"v":1,"type":"prompt.submit","body":{}})", std::nullopt},
      {R"({"v":1,"type":"prompt.submit","sid":7,"body":{}})", std::nullopt},
      {R"([{"v":1,"type":"prompt.submit","sid":"A"}])", std::nullopt},
      {"prompt.submit A", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoteFrame::command(c.text), c.expected) << c.text;
}

TEST(RemoteSessionInfo, BodyAndTheListedSessions) {
  const RemoteSessionInfo info{"S1", "/w/p", "Fix it", "m-1", true, 4242};
  EXPECT_EQ(info.body().jsonString(),
            R"({"cwd":"/w/p","model":"m-1","pid":4242,"running":true,"sid":"S1","title":"Fix it"})");
  using V = std::vector<std::string>;
  EXPECT_EQ(RemoteSessions::listed({"A", "B", "C"}, {"B"}), (V{"A", "C"}));
  EXPECT_EQ(RemoteSessions::listed({"C", "A", "B"}, {}), (V{"C", "A", "B"}));
  EXPECT_EQ(RemoteSessions::listed({"A"}, {"A", "Z"}), V{});
}

}  // namespace
}  // namespace quv
