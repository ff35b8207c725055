// The fake dispatch server's wire form as the official MCP client sees it: connecting, listing the tools and
// calling one over streamable HTTP.
#include <gtest/gtest.h>

#include "engine/json/json_value.h"
#include "support/fake_dispatch_server.h"
#include "support/node_peers.h"

namespace quv {
namespace {

TEST(FakeDispatchServerPeer, OfficialClientListsAndCalls) {
  if (!test::peerInstalled("@modelcontextprotocol/sdk")) GTEST_SKIP() << "scripts/test-peers installs the MCP SDK";
  test::FakeDispatchServer server;
  server.service().addSession({"quv-mac", "S1", "alpha", "wa", "dev-1", std::nullopt});
  server.service().addSession({"quv-mac", "S2", "beta", "wb", "dev-2", std::nullopt});

  const std::string output = test::runNode("mcp_sdk_client.mjs '" + server.url() + "' '" + server.token() +
                                           "' quv-mac S1 dispatch_sessions");
  auto answer = JSONValue::parse(output);
  ASSERT_TRUE(answer && answer->isObject()) << output;
  ASSERT_FALSE(answer->find("error")) << output;
  JSONArray names;
  for (const std::string& name : test::FakeDispatchServer::dispatchTools()) names.emplace_back(name);
  EXPECT_EQ(*answer->find("tools"), JSONValue(names));
  EXPECT_EQ(*answer->find("result")->find("isError"), JSONValue(false));
  auto sessions = JSONValue::parse(*answer->find("result")->find("text")->asString());
  ASSERT_TRUE(sessions) << output;
  const JSONArray& listed = *sessions->find("sessions")->asArray();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(*listed[1].find("session_id")->asString(), "S2");

  // The calling session came from the X-Dispatch headers; the session was ended with a DELETE.
  EXPECT_EQ(server.service().calls().at(0).sessionID, "S1");
  const auto requests = server.http().requests();
  EXPECT_EQ(requests.back().method, "DELETE");

  // A wrong token is refused before anything is served.
  const std::string refused =
      test::runNode("mcp_sdk_client.mjs '" + server.url() + "' wrong quv-mac S1 dispatch_sessions");
  EXPECT_NE(refused.find("\"error\""), std::string::npos) << refused;
}

}  // namespace
}  // namespace quv
