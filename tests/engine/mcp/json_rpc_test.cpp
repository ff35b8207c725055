// Reading answers out of HTTP bodies: event-stream data fields and the answer with a given id.
#include "engine/mcp/json_rpc.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

JSONValue json(std::string_view text) { return *JSONValue::parse(text); }

std::string texts(const std::vector<JSONValue>& values) {
  std::string out;
  for (const auto& v : values) out += v.jsonString() + ";";
  return out;
}

TEST(JSONRPCEvents, ReadsTheDataOfEachEvent) {
  const struct {
    const char* body;
    const char* values;
  } cases[] = {
      {"data:{\"a\":1}\n\ndata: {\"a\":2}\n\n", R"({"a":1};{"a":2};)"},
      {"data:  \"x\"\n\n", R"("x";)"},  // one space is taken, the other stays and JSON allows it
      {"data: [1,\ndata: 2]\n\n", "[1,2];"},
      {"event: message\nid: 7\ndata: {\"last\":true}", R"({"last":true};)"},
      {": comment\nevent: message\nid: 4\nretry: 10\n\n", ""},
      {"data: {broken\n\ndata: 3\n\n", "3;"},
      {"data: 1\r\n\r\ndata: 2\r\n\r\n", "1;2;"},
      {"data: [1,\r\ndata: 2]\r\n", "[1,2];"},
      {"Data: 1\n\ndata:1\nfoo: 2\n\n", "1;"},
      {"data: 1\rdata: 2\n\n", ""},  // a lone CR is not a line end: one malformed event
      {"", ""},
      {"\n\n\n", ""},
      {"data:\n\ndata: 5", "5;"},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(json_rpc::events(c.body)), c.values) << c.body;
}

TEST(JSONRPCFind, MatchesIdsByTheirValue) {
  const struct {
    JSONValue wanted;
    JSONValue given;
    bool match;
  } cases[] = {
      {7, "7", true},           {7, 7.0, true},     {7, " 7", false}, {7, "7 ", false},
      {7, "7.0", true},         {7, "7e0", true},   {7, "+7", true},  {"7", 7, true},
      {"a", "a", true},         {"a", "b", false},  {1, true, false}, {nullptr, nullptr, false},
      {7, JSONArray{7}, false}, {0.5, "0.5", true}, {7, "", false},   {7, "0x7", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_rpc::idsMatch(c.wanted, c.given), c.match) << c.wanted.jsonString() << " " << c.given.jsonString();
  }
}

TEST(JSONRPCFind, TakesTheFirstAnswerAnywhereAndSkipsRequests) {
  std::vector<JSONValue> messages{
      json(R"({"jsonrpc":"2.0","id":7,"method":"ping"})"),
      json(R"({"jsonrpc":"2.0","id":7})"),
      json(R"({"jsonrpc":"2.0","method":"notifications/message","params":{}})"),
      json(R"([{"id":3,"result":{}},[{"id":"7","result":{"which":"nested"}}]])"),
      json(R"({"id":7,"error":{"code":1}})"),
  };
  auto found = json_rpc::find(JSONValue(7), messages);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->jsonString(), R"({"id":"7","result":{"which":"nested"}})");
  EXPECT_EQ(json_rpc::find(JSONValue(3), messages)->jsonString(), R"({"id":3,"result":{}})");
  EXPECT_FALSE(json_rpc::find(std::nullopt, messages));
  EXPECT_FALSE(json_rpc::find(JSONValue(8), messages));
  EXPECT_FALSE(json_rpc::find(JSONValue(7), {}));
}

}  // namespace
}  // namespace quv
