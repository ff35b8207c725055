/*
 * Runs LocalBusTools against real endpoints, from resolving an address to the receipts that return
 * to the sender. Most tests build a World, route a message from a1 and compare three views of the
 * result: the answer, the receivers' unread lists and the request lines that node a recorded. When
 * a receiver reads, its tools send a receipt to the other endpoints involved, and onRead hands it
 * to the tools there, which is how the sender's record changes. The peer process reports wakes and
 * receipts as output lines, so a test has to take them in the order they happen. The last test
 * swaps the sockets for a function that answers at once.
 */
#include "engine/localbus/local_bus_tools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/base/ids.h"
#include "local_bus_tools_fixture.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::BusNode;
using test::json;
using test::PeerNode;
using test::quvRef;
using test::TempDir;

using Answer = std::optional<MCPToolAnswer>;

// An empty optional means the bus declined the message, which is not the same as an answer with
// isError set. Mapping it to a fixed text lets both outcomes be compared and printed as strings.
std::string textOf(const Answer& answer) { return answer ? answer->text : "(declined)"; }

JSONValue parsed(const MCPToolAnswer& answer) { return json(answer.text); }

// The sessions of the three endpoints of most tests: two in this process, one in the peer process.
struct World {
  // Members are built top to bottom and destroyed bottom to top, so the directory exists before
  // the nodes put their run directory in it and outlives all three.
  TempDir dir;
  // The final true makes this node record its request lines; requestsWith on b would find nothing.
  // a2 has no agent and no workspace, so agent and workspace addresses pass it by, while "user"
  // reaches it.
  BusNode a{dir,
            {test::busSession("a1", "dev-a", "writer", "ws", json(R"({"kem":"key-a"})")),
             test::busSession("a2", "dev-a")},
            true};
  // Two sessions on one device and with one agent name: an agent address reaches both, yet they
  // count as a single device for an envelope. b1 has no workspace and b2 an empty one, so neither
  // matches "ws".
  BusNode b{dir,
            {test::busSession("b1", "dev-b", "tester", {}, json(R"({"kem":"key-b"})")),
             test::busSession("b2", "dev-b", "tester", "")}};
  // c1 shares its agent name with b's sessions and its workspace with a1. As the sender is left
  // out, a1 writing to workspace "ws" reaches c1 alone. The constructor waits for the peer's ready
  // line, which supplies the endpoint id used for ordering below.
  PeerNode c{dir, {test::busSession("c1", "dev-c", "tester", "ws")}};

  // The other sessions as a's tools list them: its own endpoint first, then the others in endpoint id order, which
  // is random from run to run.
  std::string othersOfA1() const {
    // These pieces are compared as text, so their keys stand in the sorted order in which
    // jsonString writes them.
    const std::string a2 = R"({"client_kind":"quv-mac","session_id":"a2"})";
    const std::string bs = R"({"client_kind":"quv-mac","session_id":"b1"},{"client_kind":"quv-mac","session_id":"b2"})";
    const std::string cs = R"({"client_kind":"quv-mac","session_id":"c1"})";
    // If b's endpoint id sorts before c's the list is a2, b1, b2, c1, otherwise a2, c1, b1, b2.
    // Sessions of one endpoint stay together in the order they were given.
    return "[" + a2 + "," + (b.endpoint->endpoint() < c.endpoint ? bs + "," + cs : cs + "," + bs) + "]";
  }

  std::vector<std::string> listedIds(LocalBusTools& tools, const std::string& caller) {
    std::vector<std::string> out;
    for (const JSONValue& entry : tools.sessions(quvRef(caller))) {
      out.push_back(*entry.find("session_id")->asString() + (*entry.find("self")->asBool() ? "*" : ""));
    }
    return out;
  }
};

// The address is parsed as JSON, so it can be of any shape, even an incomplete one; title and body
// are put in as plain strings.
JSONValue sendArgs(std::string_view to, std::string_view title = "hello", std::string_view body = "the body") {
  return JSONObject{{"to", json(to)}, {"title", JSONValue(title)}, {"body", JSONValue(body)}};
}

TEST(LocalBusTools, ToolTableIsExact) {
  const auto& tools = LocalBusTools::tools();
  ASSERT_EQ(tools.size(), 5u);
  std::string all;
  for (const MCPToolDefinition& tool : tools) {
    all += tool.name + "|" + tool.description + "|" + tool.inputSchema.jsonString() + "\n";
  }
  // Names, descriptions and schemas are joined into one text, so a changed word or a new order of
  // tools fails here. Schema keys appear sorted, not in order of importance. The line for kind
  // needs the raw string delimiter x, because its text holds a closing parenthesis followed by a
  // quote, which would end an ordinary raw string.
  EXPECT_EQ(all,
            "dispatch_sessions|List the quv sessions on this PC (this one marked self).|"
            R"({"properties":{},"type":"object"})"
            "\n"
            "dispatch_send|Send a message to another session on this PC by address (user, agent, workspace or "
            "session).|"
            R"({"properties":{"body":{"type":"string"},"extensions":{"type":"object"},)"
            R"x("kind":{"description":"request or reply (default request)","type":"string"},)x"
            R"("links":{"items":{"type":"object"},"type":"array"},)"
            R"("reply_to":{"description":"id of the message this answers","type":"string"},"title":{"type":"string"},)"
            R"("to":{"description":"{kind:\"session\",client_kind,session_id} | {kind:\"agent\",agent} | )"
            R"({kind:\"workspace\",workspace} | {kind:\"user\"}","type":"object"}},)"
            R"("required":["to","title","body"],"type":"object"})"
            "\n"
            "dispatch_inbox|List the unread messages of this session, oldest first, without bodies.|"
            R"({"properties":{"limit":{"type":"integer"}},"type":"object"})"
            "\n"
            "dispatch_read|Read one message by id (a whole id or 8 to 32 hex digits); it becomes read.|"
            R"({"properties":{"id":{"type":"string"}},"required":["id"],"type":"object"})"
            "\n"
            "dispatch_workgroups|List the workgroups this session is in.|"
            R"({"properties":{},"type":"object"})"
            "\n");
}

TEST(LocalBusTools, CallerPrefersTheCallingSessionThenTheSessionThenTheLocalId) {
  struct Case {
    std::optional<std::string> calling, session, local, expected;
  };
  // Row by row the strongest remaining source is dropped: "t" wins over "s" and "l", then "s" over
  // "l", then "l" stands alone. With none left the result is nullopt, not a reference with an
  // empty id.
  for (const Case& c : std::vector<Case>{{"t", "s", "l", "t"},
                                         {{}, "s", "l", "s"},
                                         {{}, {}, "l", "l"},
                                         {{}, {}, {}, {}}}) {
    DispatchHeaders headers;
    headers.set(c.session);
    headers.setLocal(c.local);
    const auto ref = LocalBusTools::caller(headers, c.calling);
    EXPECT_EQ(ref, c.expected ? std::optional(quvRef(*c.expected)) : std::nullopt) << c.expected.value_or("none");
  }
}

TEST(LocalBusTools, SessionsListEveryEndpointOnceOwnFirst) {
  TempDir dir;
  // The id "shared" is on both endpoints with different devices, so the device in the listing
  // tells which of the two was kept.
  BusNode other(dir, {test::busSession("o1", "dev-o"), test::busSession("shared", "dev-o")});
  // Not started: its file is never written, yet once attached it lists first, and only once.
  // One value for the session and its expected entry: its time stamps are taken when it is made.
  const BusSession m1 = test::busSession("m1", "dev-m");
  BusNode own(dir, {m1, test::busSession("shared", "dev-m")}, false, false);
  // Nothing is attached to these tools, so they know just the registration files in the run
  // directory. That gives o1 and shared from the started endpoint, and nothing from own.
  LocalBusTools detached(BusNode::run(dir), [] { return Clock::system().now(); });

  std::vector<std::string> ids;
  for (const JSONValue& entry : detached.sessions(quvRef("o1"))) ids.push_back(*entry.find("session_id")->asString());
  EXPECT_EQ(ids, (std::vector<std::string>{"o1", "shared"}));

  const auto listed = own.tools->sessions(quvRef("m1"));
  // Two own sessions and two from the other endpoint make four, less the repeated "shared".
  ASSERT_EQ(listed.size(), 3u);
  // The whole entry is compared as text: it must be the session's own JSON plus self, with no
  // further key.
  EXPECT_EQ(listed[0].jsonString(), JSONValue([&] {
                                      JSONValue entry = m1.toJSON();
                                      entry.asObject()->insert_or_assign("self", true);
                                      return entry;
                                    }())
                                        .jsonString());
  EXPECT_EQ(*listed[1].find("session_id")->asString(), "shared");
  EXPECT_EQ(*listed[1].find("device_id")->asString(), "dev-m") << "the first occurrence wins";
  EXPECT_EQ(*listed[2].find("session_id")->asString(), "o1");
  EXPECT_FALSE(*listed[2].find("self")->asBool());

  // The own endpoint's file, once written, is not listed a second time.
  ASSERT_TRUE(own.endpoint->start());
  EXPECT_EQ(own.tools->sessions(quvRef("m1")).size(), 3u);
}

TEST(LocalBusTools, SendDeclinesWhatTheBusCannotTake) {
  World w;
  const auto caller = quvRef("a1");
  struct Case {
    const char* name;
    std::optional<BusSessionRef> caller;
    JSONValue args;
  };
  // Three reasons to decline are mixed here: an address that is missing or cannot be used, an
  // address that leaves no receiver once the caller is taken out, and a caller that is absent or
  // unknown to the bus. For example, a1 writing to session a1 matches one session, itself, and so
  // ends with zero receivers.
  const std::vector<Case> cases{
      {"session without session_id", caller, sendArgs(R"({"kind":"session","client_kind":"quv-mac"})")},
      {"empty address", caller, sendArgs("{}")},
      {"workgroup member", caller, sendArgs(R"({"kind":"workgroup_member","alias":"wg-01234567"})")},
      {"no address", caller, json(R"({"title":"t","body":"b"})")},
      {"arguments not an object", caller, JSONArray{}},
      {"agent named empty", caller, sendArgs(R"({"kind":"agent","agent":""})")},
      {"nobody has that workspace", caller, sendArgs(R"({"kind":"workspace","workspace":"elsewhere"})")},
      {"only the caller matches", caller, sendArgs(R"({"kind":"session","client_kind":"quv-mac","session_id":"a1"})")},
      {"no caller", std::nullopt, sendArgs(R"({"kind":"user"})")},
      {"caller not on the bus", quvRef("zz"), sendArgs(R"({"kind":"user"})")},
  };
  for (const Case& c : cases) EXPECT_EQ(textOf(w.a.tools->route(c.caller, c.args)), "(declined)") << c.name;
  // Node a records each request before sending it, so an empty list shows that no delivery was
  // even tried, not just that none arrived.
  EXPECT_TRUE(w.a.requestsWith("deliver").empty());
  EXPECT_EQ(w.b.endpoint->unread(quvRef("b1")).size(), 0u);
}

TEST(LocalBusTools, SendChecksItsArgumentsOnceSomeoneIsAddressed) {
  World w;
  const auto caller = quvRef("a1");
  const std::string tester = R"({"kind":"agent","agent":"tester"})";
  struct Case {
    JSONValue args;
    std::string answer;
  };
  // All rows address b1, b2 and c1, so resolving succeeds and the argument checks decide. A title
  // must not be empty, and body must be present but may be empty, as the sends further down show.
  // In the last row the receiving devices are dev-b and dev-c; the envelope names dev-c, and the
  // bare string "x" names no device, so one is missing.
  const std::vector<Case> cases{
      {sendArgs(tester, ""), R"({"error":"invalid_request","message":"dispatch_send needs title and body, or enc"})"},
      {json(R"({"to":{"kind":"agent","agent":"tester"},"title":"t"})"),
       R"({"error":"invalid_request","message":"dispatch_send needs title and body, or enc"})"},
      {json(R"({"to":{"kind":"agent","agent":"tester"},"enc":"sealed"})"),
       R"({"error":"invalid_request","message":"enc is not an object"})"},
      // b1 and b2 share one device, which the envelope lacks: one missing device.
      {json(R"({"to":{"kind":"agent","agent":"tester"},"enc":{"recipients":[{"device_id":"dev-c"},"x"]}})"),
       R"x({"error":"recipient_mismatch","message":"the envelope does not list 1 receiving device(s)"})x"},
  };
  for (const Case& c : cases) {
    const Answer answer = w.a.tools->route(caller, c.args);
    ASSERT_TRUE(answer) << c.args.jsonString();
    EXPECT_TRUE(answer->isError);
    EXPECT_EQ(answer->text, c.answer);
  }
  EXPECT_TRUE(w.a.requestsWith("deliver").empty()) << "nothing is sent";

  // enc null, a one-letter title and an empty body: sent plain; any kind text is kept, an empty one is a request.
  for (const auto& [kind, expected] : {std::pair{JSONValue("reply"), "reply"}, {JSONValue(""), "request"}}) {
    JSONValue args = sendArgs(R"({"kind":"session","client_kind":"quv-mac","session_id":"b1"})", "t", "");
    // emplace would leave an existing key untouched; it works here because sendArgs sets neither
    // enc nor kind.
    args.asObject()->emplace("enc", nullptr);
    args.asObject()->emplace("kind", kind);
    const Answer sent = w.a.tools->route(caller, args);
    ASSERT_TRUE(sent && !sent->isError) << textOf(sent);
    EXPECT_EQ(*parsed(*sent).find("kind")->asString(), expected);
  }
  const auto inbox = w.b.endpoint->unread(quvRef("b1"));
  ASSERT_EQ(inbox.size(), 2u);
  EXPECT_EQ(inbox[0].json.find("body")->jsonString(), R"("")");
  // A null enc counts as no envelope and leaves no key behind in the stored message.
  EXPECT_EQ(inbox[0].json.find("enc"), nullptr);
}

TEST(LocalBusTools, SendReachesThreeEndpointsInTwoProcessesAndReceiptsComeBack) {
  World w;
  JSONValue args = sendArgs(R"({"kind":"user"})");
  args.asObject()->emplace("links", json(R"([{"url":"https://example.org/a"}])"));
  args.asObject()->emplace("reply_to", "m-0");
  args.asObject()->emplace("extensions", json(R"({"x":1})"));
  const Answer sent = w.a.tools->route(quvRef("a1"), args);
  ASSERT_TRUE(sent && !sent->isError) << textOf(sent);
  const JSONValue result = parsed(*sent);
  const std::string id = *result.find("id")->asString();
  EXPECT_TRUE(ids::isCanonicalLowerUUID(id)) << id;
  // "user" reaches every other session, never the caller.
  EXPECT_EQ(result.find("recipients")->jsonString(), w.othersOfA1());
  // The key is left out when every target took the message; it is not sent as an empty list.
  EXPECT_EQ(result.find("not_delivered"), nullptr);
  // Four receivers need three requests, because b1 and b2 share one. The sender's own endpoint
  // gets a request too, for a2.
  EXPECT_EQ(w.a.requestsWith("deliver").size(), 3u) << "one request per endpoint";
  // This takes the wake line off the peer's output. Left there, it would be returned further down
  // where the read line is expected.
  EXPECT_EQ(w.c.process.nextLine(), "wake c1 " + id);

  // The stored message, as b1 receives it.
  const auto inbox = w.b.endpoint->unread(quvRef("b1"));
  ASSERT_EQ(inbox.size(), 1u);
  JSONValue stored = inbox[0].json;
  EXPECT_EQ(*stored.find("created_at")->asString(), *result.find("created_at")->asString());
  // The time and the id differ from run to run, so they are removed before the rest is compared as
  // exact text. Note that from carries a1's agent, device and workspace but not its e2e value.
  stored.asObject()->erase("created_at");
  stored.asObject()->erase("id");
  EXPECT_EQ(stored.jsonString(),
            R"({"body":"the body","extensions":{"x":1},)"
            R"("from":{"agent":"writer","client_kind":"quv-mac","device_id":"dev-a","session_id":"a1","workspace":"ws"},)"
            R"("kind":"request","links":[{"url":"https://example.org/a"}],)"
            R"("recipients":)" + w.othersOfA1() + ","
            R"("reply_to":"m-0","schema_version":"1","status":"unread","title":"hello","to":{"kind":"user"}})");

  // The sender sees its message unread.
  const auto status = [&] { return parsed(*w.a.tools->read(quvRef("a1"), id)); };
  // The lambda reads the record anew at each call. A read by the sender returns the state of its
  // message without the title, and does not count as a reading: read_by is still empty afterwards.
  EXPECT_EQ(*status().find("status")->asString(), "unread");
  EXPECT_EQ(status().find("read_by")->jsonString(), "[]");
  EXPECT_EQ(status().find("reply_to")->jsonString(), R"("m-0")");
  EXPECT_EQ(status().find("title"), nullptr);

  // b1 lists it without body and links, then reads it in full: the receipt travels to a1's endpoint over its socket
  // (and to the other recipients' endpoints).
  const JSONValue listing = parsed(w.b.tools->inbox(quvRef("b1"), 0));
  // The limit of 0 passed above does not empty the list, as the message is still in it.
  EXPECT_EQ(listing.find("unread")->jsonString(), "1");
  const JSONValue& listed = (*listing.find("messages")->asArray())[0];
  EXPECT_EQ(listed.find("body"), nullptr);
  EXPECT_EQ(listed.find("links"), nullptr);
  EXPECT_EQ(*listed.find("title")->asString(), "hello");

  const Answer opened = w.b.tools->read(quvRef("b1"), id);
  ASSERT_TRUE(opened && !opened->isError) << textOf(opened);
  const JSONValue full = parsed(*opened);
  EXPECT_EQ(*full.find("status")->asString(), "read");
  EXPECT_EQ(*full.find("body")->asString(), "the body");
  ASSERT_NE(full.find("links"), nullptr);
  EXPECT_EQ(parsed(w.b.tools->inbox(quvRef("b1"), 0)).find("unread")->jsonString(), "0");

  // There is no wait before this check, so it relies on the receipt having reached a's tools by
  // the time b's read returns.
  EXPECT_EQ(*status().find("status")->asString(), "read");
  const JSONArray readBy = *status().find("read_by")->asArray();
  ASSERT_EQ(readBy.size(), 1u);
  EXPECT_EQ(*readBy[0].find("session_id")->asString(), "b1");
  const auto peerLine = w.c.process.nextLine();
  ASSERT_TRUE(peerLine);
  // c1 is a recipient as well, so its endpoint hears that b1 has read. The time varies, so the
  // comparison stops just before its value.
  EXPECT_TRUE(peerLine->starts_with("read " + id + " {\"client_kind\":\"quv-mac\",\"read_at\":\"")) << *peerLine;

  // A second receipt from b1 adds nothing.
  w.a.tools->noteRead(id, json(R"({"client_kind":"quv-mac","session_id":"b1","read_at":"2030-01-01T00:00:00Z"})"));
  // That receipt had another read_at, yet the count stays at 1: a session is entered once,
  // whatever time it reports.
  EXPECT_EQ(status().find("read_by")->asArray()->size(), 1u);

  // a2 reads it in the sender's own process: recorded there directly, no read request from a's tools to a's socket.
  ASSERT_TRUE(w.a.tools->read(quvRef("a2"), id));
  EXPECT_EQ(status().find("read_by")->asArray()->size(), 2u);
  // A request line carries the token of the endpoint it is meant for, so finding a's token would
  // mean that a's tools had called their own socket.
  for (const std::string& line : w.a.requestsWith("read")) {
    EXPECT_EQ(line.find(w.a.endpoint->token()), std::string::npos) << line;
  }
  // These two come from a2's reading. The requests for b1's reading were made by b's tools and are
  // not in a's list.
  EXPECT_EQ(w.a.requestsWith("read").size(), 2u) << "to b's and c's endpoints";
}

TEST(LocalBusTools, AnEndpointThatIsGoneOnlyMissesItsOwnTargets) {
  World w;
  w.c.kill();
  // The killed peer's registration is still there, so c1 is resolved as a target and fails at
  // delivery. Since b1 and b2 took the message, the send succeeds and lists c1 under
  // not_delivered.
  const Answer sent = w.a.tools->route(quvRef("a1"), sendArgs(R"({"kind":"agent","agent":"tester"})"));
  ASSERT_TRUE(sent && !sent->isError) << textOf(sent);
  const JSONValue result = parsed(*sent);
  EXPECT_EQ(result.find("recipients")->jsonString(),
            R"([{"client_kind":"quv-mac","session_id":"b1"},{"client_kind":"quv-mac","session_id":"b2"}])");
  EXPECT_EQ(result.find("not_delivered")->jsonString(), R"([{"client_kind":"quv-mac","session_id":"c1"}])");
  const Answer kept = w.a.tools->read(quvRef("a1"), *result.find("id")->asString());
  ASSERT_TRUE(kept);
  EXPECT_EQ(*parsed(*kept).find("status")->asString(), "unread");

  // Only the dead endpoint addressed: nobody took it, so the bus declines.
  EXPECT_EQ(textOf(w.a.tools->route(quvRef("a1"), sendArgs(R"({"kind":"workspace","workspace":"ws"})"))),
            "(declined)");
}

TEST(LocalBusTools, TheSentRecordKeepsTheNewest500) {
  TempDir dir;
  // Deliveries answered without sockets; the receiver only has a registration file.
  std::atomic<int> delivered = 0;
  // This function takes the place of the socket request and accepts each delivery, so no receiver
  // has to listen.
  auto tools = std::make_shared<LocalBusTools>(
      BusNode::run(dir), [] { return Clock::system().now(); },
      [&](const std::string&, const std::string&) -> std::expected<JSONValue, BusClientError> {
        ++delivered;
        return json(R"({"v":1,"ok":true})");
      });
  ASSERT_TRUE(local_bus::ensurePrivateDir(BusNode::run(dir)));
  // The registration alone makes r1 a target for "user". Its socket path is not opened, because
  // the function above answers instead.
  ASSERT_TRUE(local_bus::writeRegistration(
      BusNode::run(dir), BusRegistration{1, local_bus::newEndpointId(), "quv-mac", 1, "/nowhere.sock",
                                         local_bus::newToken(), local_bus::stamp(Clock::system().now()),
                                         {test::busSession("r1", "dev-r")}}));
  BusNode own(dir, {test::busSession("s1", "dev-s")}, false, false);
  // The node already has tools of its own; these second ones share its endpoint, so that s1 is
  // known to them as a caller.
  tools->attach(own.endpoint);

  std::vector<std::string> ids;
  for (int i = 0; i < 501; ++i) {
    const Answer sent = tools->route(quvRef("s1"), sendArgs(R"({"kind":"user"})"));
    ASSERT_TRUE(sent && !sent->isError) << textOf(sent);
    ids.push_back(*parsed(*sent).find("id")->asString());
    // At this point exactly 500 messages have been sent and the first is still known. Send 501
    // pushes it out, although it was read just before: the order of sending decides, not the last
    // use.
    if (i == 499) {
      EXPECT_TRUE(tools->read(quvRef("s1"), ids[0]));
    }
  }
  EXPECT_EQ(delivered, 501);
  EXPECT_FALSE(tools->read(quvRef("s1"), ids[0])) << "forgotten";
  EXPECT_TRUE(tools->read(quvRef("s1"), ids[1]));
  EXPECT_TRUE(tools->read(quvRef("s1"), ids[500]));
  // The node's destructor detaches its own tools and not these, so they let go of the endpoint
  // here, before it is stopped.
  tools->attach(nullptr);
}

}  // namespace
}  // namespace quv
