// The dispatch tool client over real MCP connections (the transport opener's streamable HTTP, the key gate on the
// call filter) to the fake dispatch server: the arguments each tool sends, how answers and error answers read, where
// each kind of failure comes from, finding the server among the manager's entries, and splitting typed messages.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "dispatch_rig.h"
#include "support/http_server.h"

namespace quv {
namespace {

using test::Device;
using test::FakeDispatchServer;

// Takes any result with an error() that can describe itself. The fixed text for success lets the
// tables below compare a success and a failure as plain strings.
std::string describe(const auto& result) { return result ? std::string("(no failure)") : result.error().describe(); }

// Two sessions with keys, a group of both, and the client of session SA.
struct ToolRig {
  // The devices are already connected when this body runs. loadKeys waits until the gate has
  // settled, so the service knows both public keys before a test sends anything.
  ToolRig() {
    service.addSession({"quv-mac", "SA", "alpha", "wa", a.deviceID, a.loadKeys()});
    service.addSession({"quv-mac", "SB", "beta", "wb", b.deviceID, b.loadKeys()});
    service.addWorkgroup("g1", {{"lead", "quv-mac", "SA", ""}, {"dev", "quv-mac", "SB", "coder"}});
  }
  // The order of the members matters. The server comes first because each device connects to it
  // while being constructed, and it is destroyed last, after the devices have closed their
  // managers.
  FakeDispatchServer server;
  test::FakeDispatchService& service = server.service();
  Device a{server, "SA"};
  Device b{server, "SB"};
};

TEST(DispatchTools, EachToolSendsItsArguments) {
  ToolRig rig;
  rig.service.script("dispatch_workgroup_create",
                     {{R"({"workgroup_id":"g2","my_alias":"lead","members":[]})", false}});
  rig.service.script("dispatch_workgroup_add", {{R"({"workgroup_id":"g2","members":[{"alias":"x"}]})", false}});
  // Plain words instead of JSON: removing and leaving succeed below, so the text of their answers
  // is not parsed.
  rig.service.script("dispatch_workgroup_remove", {{"removed", false}});
  rig.service.script("dispatch_workgroup_leave", {{"left", false}});
  const DispatchTools tools = rig.a.tools();
  const DispatchActiveSession sb{"quv-mac", "SB", "", "", "", "", false, ""};

  // The message after << is evaluated only on a failure, so the second inbox call is not normally
  // made.
  ASSERT_TRUE(tools.inbox(50)) << describe(tools.inbox(50));
  (void)tools.read("m-none");
  ASSERT_TRUE(tools.sessions());
  ASSERT_TRUE(tools.workgroups());
  // The sessions given here have more fields than are sent. The expected arguments below hold just
  // client_kind and session_id for each member.
  auto created = tools.createWorkgroup({sb, {"quv-mac", "SC", "", "", "", "", false, ""}});
  ASSERT_TRUE(created) << describe(created);
  EXPECT_EQ(created->id, "g2");
  EXPECT_EQ(created->myAlias, "lead");
  auto added = tools.addToWorkgroup("g2", {sb});
  ASSERT_TRUE(added) << describe(added);
  EXPECT_EQ(added->members.size(), 1u);
  // The spaces are deliberate: the alias has to reach the service untrimmed, as checked below.
  ASSERT_TRUE(tools.removeFromWorkgroup("g2", " dev "));
  ASSERT_TRUE(tools.leaveWorkgroup("g2"));
  // The group comes from the service, so members.at(1) is "dev", which is session SB.
  const Workgroup group = tools.workgroups().value().at(0);
  auto toMember = tools.send(group, group.members.at(1), "T", "B");
  ASSERT_TRUE(toMember) << describe(toMember);
  EXPECT_EQ(toMember->recipients, 1);
  // This text shows that the send was sealed for the one device of SB.
  EXPECT_EQ(toMember->e2e, "encrypted for 1 device(s)");
  // No member given means the whole group, which the address kind "workgroup" shows below.
  ASSERT_TRUE(tools.send(group, std::nullopt, "T", "B"));

  // Gives the arguments of the i-th recorded call of a tool as text with sorted keys, so a
  // comparison also catches an argument too many.
  auto args = [&](const std::string& tool, std::size_t i = 0) {
    return rig.service.calls(tool).at(i).arguments.jsonString();
  };
  EXPECT_EQ(args("dispatch_inbox"), R"({"limit":50})");
  EXPECT_EQ(args("dispatch_read"), R"({"id":"m-none"})");
  EXPECT_EQ(args("dispatch_sessions"), R"({})");
  EXPECT_EQ(args("dispatch_workgroups"), R"({})");
  EXPECT_EQ(args("dispatch_workgroup_create"),
            R"({"members":[{"client_kind":"quv-mac","session_id":"SB"},{"client_kind":"quv-mac","session_id":"SC"}]})");
  EXPECT_EQ(args("dispatch_workgroup_add"),
            R"({"members":[{"client_kind":"quv-mac","session_id":"SB"}],"workgroup_id":"g2"})");
  EXPECT_EQ(args("dispatch_workgroup_remove"), R"({"alias":" dev ","workgroup_id":"g2"})");
  EXPECT_EQ(args("dispatch_workgroup_leave"), R"({"workgroup_id":"g2"})");

  // The sends left sealed, each with its address and the automatic-run mark of hop 0.
  const auto sends = rig.service.calls("dispatch_send");
  ASSERT_EQ(sends.size(), 2u);
  const std::string mark = R"({"execution":{"auto":true,"hop":0,"workgroup_id":"g1"}})";
  EXPECT_EQ(sends[0].arguments.find("to")->jsonString(),
            R"({"alias":"dev","kind":"workgroup_member","workgroup_id":"g1"})");
  EXPECT_EQ(sends[1].arguments.find("to")->jsonString(), R"({"kind":"workgroup","workgroup_id":"g1"})");
  // Sealing moves the title and body into "enc" and must leave neither in plain sight. The
  // address, kind and mark stay readable, because the service needs them to deliver the message.
  for (const auto& send : sends) {
    EXPECT_EQ(send.arguments.find("extensions")->jsonString(), mark);
    EXPECT_EQ(*send.arguments.find("kind")->asString(), "request");
    EXPECT_TRUE(send.arguments.find("enc"));
    EXPECT_FALSE(send.arguments.find("title") || send.arguments.find("body"));
    EXPECT_EQ(send.sessionID, "SA");  // the X-Dispatch headers named the calling session
  }
}

TEST(DispatchTools, AnswersAndErrorAnswers) {
  ToolRig rig;
  // Without the filter the scripted answers reach the client unchanged and sends keep their plain
  // title and body, which the argument checks at the end rely on.
  rig.a.filter->set({});  // the service's answers as they are, without the sealing filter
  const DispatchTools tools = rig.a.tools();
  struct Case {
    std::string tool;
    MCPToolAnswer answer;
    std::string failure;  // empty: the call succeeds
  };
  // An error answer reads as "message (error)" when both are texts, as the error alone when the
  // message is missing, empty or no text, and as the raw answer when the error is no text. An
  // answer that should be a record but does not parse gives the failure naming its tool, and so
  // does a read message or a created group with an empty id.
  const Case cases[] = {
      {"dispatch_sessions", {R"({"error":"busy","message":"try later"})", true}, "try later (busy)"},
      {"dispatch_sessions", {R"({"error":"busy"})", true}, "busy"},
      {"dispatch_sessions", {R"({"error":"busy","message":""})", true}, "busy"},
      {"dispatch_sessions", {R"({"error":"busy","message":7})", true}, "busy"},
      {"dispatch_sessions", {R"({"error":429,"message":"m"})", true}, R"({"error":429,"message":"m"})"},
      {"dispatch_sessions", {R"({"error":["x"]})", true}, R"({"error":["x"]})"},
      {"dispatch_sessions", {"plain failure", true}, "plain failure"},
      {"dispatch_sessions", {R"({"sessions":[{"self":"yes"}]})", false}, "dispatch_sessions의 답을 읽지 못했습니다"},
      {"dispatch_sessions", {"not json", false}, "dispatch_sessions의 답을 읽지 못했습니다"},
      {"dispatch_inbox", {R"({"messages":[{"title":3}]})", false}, "dispatch_inbox의 답을 읽지 못했습니다"},
      {"dispatch_read", {R"({"id":"","title":"t"})", false}, "dispatch_read의 답을 읽지 못했습니다"},
      {"dispatch_read", {R"({})", false}, "dispatch_read의 답을 읽지 못했습니다"},
      {"dispatch_workgroups", {R"({"groups":[]})", false}, "dispatch_workgroups의 답을 읽지 못했습니다"},
      {"dispatch_workgroup_create", {R"({"workgroup_id":""})", false},
       "dispatch_workgroup_create의 답을 읽지 못했습니다"},
      {"dispatch_workgroup_add", {"[]", false}, "dispatch_workgroup_add의 답을 읽지 못했습니다"},
      {"dispatch_workgroup_leave", {"not read at all", false}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.answer.text);
    // Scripted just before the call, so each row meets its own answer.
    rig.service.script(c.tool, {c.answer, false});
    std::string failure;
    // Exactly one of these conditions holds for a row. The arguments are fillers, as only the
    // answer is examined.
    if (c.tool == "dispatch_sessions") failure = describe(tools.sessions());
    if (c.tool == "dispatch_inbox") failure = describe(tools.inbox(5));
    if (c.tool == "dispatch_read") failure = describe(tools.read("x"));
    if (c.tool == "dispatch_workgroups") failure = describe(tools.workgroups());
    if (c.tool == "dispatch_workgroup_create") failure = describe(tools.createWorkgroup({}));
    if (c.tool == "dispatch_workgroup_add") failure = describe(tools.addToWorkgroup("g", {}));
    if (c.tool == "dispatch_workgroup_leave") failure = describe(tools.leaveWorkgroup("g"));
    // A row with no expected failure must have succeeded, as leaving a group does whatever the
    // answer says.
    EXPECT_EQ(failure, c.failure.empty() ? "(no failure)" : c.failure);
  }

  rig.service.script("dispatch_sessions", {{"{}", false}});
  // The client turns a missing session list into an empty one instead of a failure.
  EXPECT_EQ(tools.sessions(), std::vector<DispatchActiveSession>{});
  rig.service.script("dispatch_sessions", {{R"({"sessions":[{"session_id":"S9","self":true}]})", false}});
  EXPECT_EQ(tools.sessions().value().at(0).sessionID, "S9");

  const DispatchActiveSession sb{"quv-mac", "SB", "", "", "", "", false, ""};
  rig.service.script("dispatch_send", {{"{}", false}});
  // Every part of a send's answer is optional, so {} still counts as sent, with 0 recipients.
  EXPECT_EQ(tools.send(sb, "t", "b"), (DispatchTools::Sent{0, "", ""}));
  rig.service.script("dispatch_send", {{R"({"recipients":[1,"x",{}],"quv_e2e":"n","quv_e2e_warning":"w"})", false}});
  // Recipients are counted by the length of the list, whatever its entries are: 1, "x" and {} make
  // 3.
  EXPECT_EQ(tools.send(sb, "t", "b"), (DispatchTools::Sent{3, "n", "w"}));
  EXPECT_EQ(rig.service.calls("dispatch_send").back().arguments.jsonString(),
            R"({"body":"b","kind":"request","title":"t","to":{"client_kind":"quv-mac","kind":"session","session_id":"SB"}})");
  rig.service.script("dispatch_send", {{R"({"recipients":3})", false}});
  // A bare number is not accepted as the count.
  EXPECT_EQ(describe(tools.send(sb, "t", "b")), "dispatch_send의 답을 읽지 못했습니다");
  rig.service.script("dispatch_send", {{R"({"raw":true})", false}});
  // sendMessage passes the given object on as it is and returns the answer's text unparsed.
  EXPECT_EQ(tools.sendMessage({{"kind", "note"}, {"to", JSONObject{{"kind", "user"}}}}), R"({"raw":true})");
  EXPECT_EQ(rig.service.calls("dispatch_send").back().arguments.jsonString(), R"({"kind":"note","to":{"kind":"user"}})");
}

TEST(DispatchTools, FailuresKeepTheirKind) {
  ToolRig rig;
  const DispatchActiveSession sb{"quv-mac", "SB", "", "", "", "", false, ""};

  // The key gate refuses a send with content while the key is not ready: the end-to-end layer's own error.
  Device fresh(rig.server, "SC");
  auto refused = fresh.tools().send(sb, "t", "b");
  ASSERT_FALSE(refused);
  ASSERT_TRUE(refused.error().e2e());
  EXPECT_TRUE(refused.error().describe().starts_with("dispatch: not sent — ")) << refused.error().describe();
  // The refusal happens before anything leaves the device: the service saw no send.
  EXPECT_TRUE(rig.service.calls("dispatch_send").empty());

  // The call itself fails: the MCP layer's failure, unchanged.
  rig.service.script("dispatch_inbox", {{"gone", false}, true});
  auto failed = rig.a.tools().inbox(1);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(failed.error().mcp());
  EXPECT_TRUE(std::holds_alternative<MCPError::Rpc>(failed.error().mcp()->mcp()->value));

  // An error answer of the service: the client's own error.
  rig.service.script("dispatch_inbox", {{R"({"error":"e"})", true}});
  // Compared as a whole value, so the kind of failure counts as well as its text.
  EXPECT_EQ(rig.a.tools().inbox(1).error(), DispatchFailure(DispatchError::server("e")));
}

TEST(DispatchTools, FindsTheFirstConnectedDispatchServer) {
  FakeDispatchServer server;
  FakeDispatchServer stranger(std::make_shared<test::FakeDispatchService>(), "another-token");  // answers 401
  test::HTTPServer stalled;
  // A response that does not finish keeps a connect in progress for as long as the test needs it.
  stalled.respond(test::Response{200, {}, {test::Stall{"hold"}}, test::Framing::close});  // no end until released
  auto headers = std::make_shared<DispatchHeaders>();
  auto open = test::openerFor(server.token(), headers);

  // Reduces the outcome to one string, the server's name or the failure's text, so one table can
  // hold both.
  auto found = [](const MCPManager& manager) -> std::string {
    auto tools = DispatchTools::find(manager);
    if (!tools) return tools.error().describe();
    return tools->connection()->server();
  };
  const std::string noServer(DispatchFailure(DispatchError::noServer()).describe());
  const std::string connecting(DispatchFailure(DispatchError::connecting()).describe());
  MCPServerConfig plain = test::dispatchServer(server.url(), "plain");
  // The same address without the dispatch flag: the flag decides, not what the server can do.
  plain.dispatch = false;

  struct Case {
    std::vector<MCPServerConfig> servers;
    std::string found;
  };
  // A dispatch server that failed to connect is passed over for a later one, and an entry without
  // the flag is ignored even when connected. If nothing is left the result is the same as with no
  // entries.
  const Case cases[] = {
      {{}, noServer},
      {{test::dispatchServer(stranger.url(), "failed"), test::dispatchServer(server.url(), "second")}, "second"},
      {{plain}, noServer},
      {{plain, test::dispatchServer(server.url(), "d")}, "d"},
      {{test::dispatchServer(stranger.url(), "failed")}, noServer},
  };
  for (const Case& c : cases) {
    auto manager = test::managerFor();
    manager->connect(c.servers, open);
    EXPECT_EQ(found(*manager), c.found);
    manager->closeAll();
  }

  // Nobody signed in: the server is not signed in, which counts as none.
  auto signedOut = test::managerFor();
  signedOut->connect({test::dispatchServer(server.url())}, test::openerFor(std::nullopt, headers));
  EXPECT_EQ(found(*signedOut), noServer);

  // Still connecting (the manager applies a connect's results together, so both wait for the slow one).
  auto manager = test::managerFor();
  // connect does not return while the slow server is being waited for, so it needs its own thread
  // for the test to look at the manager meanwhile.
  std::thread connect([&] {
    manager->connect({test::dispatchServer(stalled.url("/mcp"), "slow"), test::dispatchServer(stranger.url(), "bad")},
                     open);
  });
  // Once the request has arrived the connect is known to be under way. Looking earlier could find
  // a manager that has no entries yet.
  ASSERT_TRUE(stalled.waitForRequests(1));
  EXPECT_EQ(found(*manager), connecting);
  // The release lets the slow connect finish, so the join below can return. The manager is closed
  // only after that.
  stalled.release("hold");
  stalled.stop();
  connect.join();
  manager->closeAll();
}

TEST(DispatchTools, SplitsATypedMessage) {
  using Split = std::optional<std::pair<std::string, std::string>>;
  const std::string longTitle(201, 'x');
  // The limit for the title counts scalars and not bytes, so this one fits exactly although it has
  // 201 bytes.
  const std::string title200 = std::string(199, 'x') + "\xC3\xA9";  // 200 scalars, 201 bytes
  std::string korean;
  // The rest is limited in bytes: 8000 characters of 3 bytes each pass 16384 and must be refused.
  for (int i = 0; i < 8000; ++i) korean += "\xED\x95\x9C";  // 24000 bytes
  struct Case {
    std::string typed;
    // Two levels of optional: the outer one is empty when the text is too long, the inner one when
    // there is nothing but white space.
    std::optional<Split> split;  // none: too long
  };
  // A single line serves as both title and body. Blank lines between title and body go, but those
  // inside the body stay. Trimming covers Unicode spaces such as U+3000, U+00A0 and U+2028, while
  // a carriage return before the line break stays in the title. The limits are inclusive: 16384
  // bytes pass and 16385 do not.
  const Case cases[] = {
      {"", Split()},
      {"  \n \n\t ", Split()},
      {"Hello", Split({"Hello", "Hello"})},
      {"  Title  \n\n  body line 1\n\nbody line 2  \n", Split({"Title", "body line 1\n\nbody line 2"})},
      {"\xE3\x80\x80Title\t\xC2\xA0\nbody", Split({"Title", "body"})},
      {"\xE2\x80\xA8title\r\nbody", Split({"title\r", "body"})},
      {title200 + "\nbody", Split({title200, "body"})},
      {longTitle + "\nbody", std::nullopt},
      {longTitle, std::nullopt},
      {"t\n" + std::string(16384, 'b'), Split({"t", std::string(16384, 'b')})},
      {"t\n" + std::string(16385, 'b'), std::nullopt},
      {"t\n" + korean, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.substr(0, 40));
    auto got = DispatchTools::split(c.typed);
    if (!c.split) {
      // Stops the test here, since error() may be read only when there is no value.
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().describe(), "너무 깁니다. 제목(첫 줄)은 200자, 나머지는 16384바이트까지입니다");
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, *c.split);
  }
}

TEST(DispatchError, Texts) {
  EXPECT_EQ(DispatchError::unexpected("dispatch_read").describe(), "dispatch_read의 답을 읽지 못했습니다");
  EXPECT_EQ(DispatchError::noServer().describe(),
            "quv-dispatch 서버가 없습니다. 설정의 MCP 탭에서 \"dispatch\": true인 서버를 추가하고 로그인하세요");
  // The text is the manager's own constant, so both places tell the user the same thing.
  EXPECT_EQ(DispatchError::connecting().describe(), MCPManager::connectingText);
  // A failure from the service keeps its words, with nothing put around them.
  EXPECT_EQ(DispatchError::server("as is").describe(), "as is");
}

}  // namespace
}  // namespace quv
