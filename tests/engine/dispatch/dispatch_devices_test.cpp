// Two installations end to end through the tool client: each keeps its key set in its own file secret store and its
// own device id file, and talks to the fake dispatch server over MCP; the server never sees a title, a replayed
// envelope is not opened, a changed key is reported, and every request says which session it speaks for.
#include <gtest/gtest.h>

#include "dispatch_rig.h"

namespace quv {
namespace {

using test::Device;

TEST(DispatchDevices, SealedOnOneDeviceAndOpenedOnTheOther) {
  test::FakeDispatchServer server;
  auto& service = server.service();
  Device a(server, "SA");
  Device b(server, "SB");
  ASSERT_NE(a.deviceID, b.deviceID);
  service.addSession({"quv-mac", "SA", "alpha", "wa", a.deviceID, a.loadKeys()});
  service.addSession({"quv-mac", "SB", "beta", "wb", b.deviceID, b.loadKeys()});
  const DispatchActiveSession toB{"quv-mac", "SB", "", "", "", "", false, ""};

  auto sent = a.tools().send(toB, "Quarterly plan", "ship the vault on Friday");
  ASSERT_TRUE(sent) << sent.error().describe();
  EXPECT_EQ(sent->e2e, "encrypted for 1 device(s)");
  EXPECT_EQ(sent->recipients, 1);

  auto inbox = b.tools().inbox(50);
  ASSERT_TRUE(inbox) << inbox.error().describe();
  ASSERT_EQ(inbox->messages.size(), 1u);
  const DispatchMessage& got = inbox->messages[0];
  EXPECT_EQ(got.title, "Quarterly plan");
  EXPECT_EQ(got.body, "ship the vault on Friday");
  EXPECT_EQ(got.e2e, "verified");
  EXPECT_EQ(got.e2eWarning, "");
  EXPECT_EQ(got.from.sessionID, "SA");

  for (const auto& request : server.http().requests()) {
    EXPECT_EQ(request.body.find("Quarterly plan"), std::string::npos) << request.body;
  }

  // The same envelope delivered again under a new id is not opened.
  const std::string again = service.redeliver(got.id);
  auto replayed = b.tools().inbox(50);
  ASSERT_TRUE(replayed);
  ASSERT_EQ(replayed->messages.size(), 2u);
  EXPECT_EQ(replayed->messages[1].id, again);
  EXPECT_EQ(replayed->messages[1].title, "[encrypted message not opened]");
  EXPECT_TRUE(replayed->messages[1].e2e.starts_with("rejected: e2e: replay — ")) << replayed->messages[1].e2e;

  // A reinstalls: a new key under the same device id. B opens the next message unverified and warns, naming
  // A's device, and the record carries the new keys for the user to accept.
  ASSERT_TRUE(a.store->remove("dispatch-e2e-key"));
  service.removeSession("quv-mac", "SA");
  const JSONValue newKeys = a.loadKeys();
  service.addSession({"quv-mac", "SA", "alpha", "wa", a.deviceID, newKeys});
  ASSERT_TRUE(a.tools().send(toB, "After the reload", "body"));
  auto warned = b.tools().inbox(50);
  ASSERT_TRUE(warned);
  const DispatchMessage& last = warned->messages.back();
  EXPECT_EQ(last.title, "After the reload");
  EXPECT_EQ(last.e2e, "unverified: the sender device's key is not the pinned one");
  EXPECT_FALSE(last.verified());
  EXPECT_NE(last.e2eWarning.find(a.deviceID.substr(0, 8)), std::string::npos) << last.e2eWarning;
  ASSERT_TRUE(last.newKey);
  EXPECT_EQ(last.newKey->device, a.deviceID);
  EXPECT_EQ(last.newKey->keys.json(), newKeys);
}

TEST(DispatchDevices, TheSessionHeaderFollowsTheCallingSession) {
  test::FakeDispatchServer server;
  Device a(server, "SA");
  a.loadKeys();
  const auto tools = a.tools();
  auto headerOfLastCall = [&] {
    const auto requests = server.http().requests();
    return requests.back().header("X-Dispatch-Session-Id").value_or("(none)");
  };

  ASSERT_TRUE(tools.sessions({.callingSession = "S-bound"}));
  EXPECT_EQ(headerOfLastCall(), "S-bound");
  EXPECT_EQ(server.service().calls().back().sessionID, "S-bound");
  ASSERT_TRUE(tools.sessions());
  EXPECT_EQ(headerOfLastCall(), "SA");
  EXPECT_EQ(server.http().requests().back().header("X-Dispatch-Client-Kind"), "quv-mac");

  a.headers->set(std::nullopt);
  auto none = tools.sessions();
  EXPECT_EQ(headerOfLastCall(), "(none)");
  ASSERT_FALSE(none);  // the server wants to know who asks
  EXPECT_EQ(none.error().describe(), "X-Dispatch-Client-Kind and X-Dispatch-Session-Id are required (no_session)");
}

}  // namespace
}  // namespace quv
