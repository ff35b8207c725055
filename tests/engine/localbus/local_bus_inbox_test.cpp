/*
 * Checks what a session gets back from the bus tools: inbox listings, reads by full or shortened
 * id, and answers merged with those of a dispatch server. The Inbox fixture hands JSON lines
 * straight to its endpoint, which holds them as unread; the tools then list them without using
 * them up, or read them, which removes them. Sessions of other endpoints are known through
 * registration files in the shared run folder. An empty optional from a read means the bus
 * declines, and call then turns to the server or, without one, answers with an error of its own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/localbus/local_bus_tools.h"
#include "local_bus_tools_fixture.h"

namespace quv {
namespace {

using test::BusNode;
using test::json;
using test::quvRef;
using test::TempDir;

using Answer = std::optional<MCPToolAnswer>;

// Used in failure messages, where the answer may be empty and must not be dereferenced.
std::string textOf(const Answer& answer) { return answer ? answer->text : "(declined)"; }

// One app whose endpoint serves s1 and s2 on device dev-1 (never started: messages are handed to it directly), and a
// sender's device on another endpoint, which publishes its keys with one of its two sessions.
struct Inbox {
  // Declared before own, which is built from it: members are constructed in this order and
  // destroyed in reverse, so the folder outlives the node that uses it.
  TempDir dir;
  BusNode own{dir, {test::busSession("s1", "dev-1"), test::busSession("s2", "dev-1")}, false, false};

  // The second endpoint exists as a file alone; no process stands behind its address. Its stamp
  // comes from the system clock because a listing drops registrations more than 90 seconds old.
  // The folder has to be made first, since writing a registration into a missing folder fails.
  Inbox() {
    EXPECT_TRUE(local_bus::ensurePrivateDir(BusNode::run(dir)));
    EXPECT_TRUE(local_bus::writeRegistration(
        BusNode::run(dir),
        BusRegistration{1, local_bus::newEndpointId(), "quv-mac", 1, "/nowhere.sock", local_bus::newToken(),
                        local_bus::stamp(Clock::system().now()),
                        {test::busSession("x0", "dev-x"),  // the device's keys come with its second session
                         test::busSession("x1", "dev-x", {}, {}, json(R"({"kem":"key-x"})"))}}));
  }

  void deliver(const std::string& text) {
    // The line has the endpoint's own token in it and goes directly to answer, so no socket takes
    // part.
    const std::string line = JSONValue(JSONObject{{"v", 1},
                                                  {"token", own.endpoint->token()},
                                                  {"op", "deliver"},
                                                  {"message", json(text)}})
                                 .jsonString();
    // The exact reply is compared so that a refused delivery shows up here and not later as a
    // puzzling empty inbox.
    EXPECT_EQ(own.endpoint->answer(line), R"({"v":1,"ok":true})") << text;
  }

  // Carries a body and links so that a listing can be seen to leave them out. The ids are spliced
  // into the JSON unescaped, so they must hold no quotes or backslashes.
  void plain(const std::string& id, const std::string& to = "s1") {
    deliver(R"({"id":")" + id + R"(","title":"t-)" + id + R"(","body":"b","links":[{"url":"u"}],)" +
            R"("from":{"client_kind":"quv-mac","session_id":"x1","device_id":"dev-x"},)" +
            R"("recipients":[{"client_kind":"quv-mac","session_id":")" + to + R"("}]})");
  }

  // The digest is a parameter because a merge recognises the same sealed message by sender device
  // and digest, not by id. Of the three envelope recipients one belongs to this device, one to
  // another device, and one is not an object and has to be skipped.
  void sealed(const std::string& id, const std::string& digest) {
    deliver(R"({"id":")" + id + R"(","enc":{"ct":"CIPHER","ct_sha256":")" + digest +
            R"(","sender_device":"dev-x","suite":"s",)"
            R"("recipients":[{"device_id":"dev-2","k":"other"},{"device_id":"dev-1","k":"mine"},"junk"]},)"
            R"("from":{"client_kind":"quv-mac","session_id":"x1","device_id":"dev-x"},)"
            R"("recipients":[{"client_kind":"quv-mac","session_id":"s1"}]})");
  }

  JSONValue listing(std::int64_t limit = 0) { return json(own.tools->inbox(quvRef("s1"), limit).text); }
};

TEST(LocalBusInbox, ListingsHideBodiesAndShowSealedMessagesForThisDevice) {
  Inbox box;
  box.plain("p1");
  box.sealed("e1", "digest-1");
  const JSONArray messages = *box.listing().find("messages")->asArray();
  ASSERT_EQ(messages.size(), 2u);
  // Output keys come sorted, so whole texts can be compared although the message was written in
  // another order.
  EXPECT_EQ(messages[0].jsonString(),
            R"({"from":{"client_kind":"quv-mac","device_id":"dev-x","session_id":"x1"},"id":"p1",)"
            R"("recipients":[{"client_kind":"quv-mac","session_id":"s1"}],"title":"t-p1"})");
  // Compared with what was delivered, the ciphertext is gone, one of three envelope recipients is
  // left, and from_key has been added from the registration that publishes keys for dev-x.
  EXPECT_EQ(messages[1].jsonString(),
            R"({"enc":{"ct_sha256":"digest-1","recipients":[{"device_id":"dev-1","k":"mine"}],)"
            R"("sender_device":"dev-x","suite":"s"},)"
            R"("from":{"client_kind":"quv-mac","device_id":"dev-x","session_id":"x1"},"from_key":{"kem":"key-x"},)"
            R"("id":"e1","recipients":[{"client_kind":"quv-mac","session_id":"s1"}]})");

  // Read in full: the ciphertext stays, the status is read, and the message leaves the inbox.
  const Answer sealed = box.own.tools->read(quvRef("s1"), "e1");
  ASSERT_TRUE(sealed && !sealed->isError) << textOf(sealed);
  const JSONValue opened = json(sealed->text);
  EXPECT_EQ(*opened.find("enc")->find("ct")->asString(), "CIPHER");
  // A full read filters the envelope recipients too: three were delivered and the one for dev-1
  // remains.
  EXPECT_EQ(opened.find("enc")->find("recipients")->asArray()->size(), 1u);
  EXPECT_EQ(*opened.find("status")->asString(), "read");
  const JSONValue plain = json(box.own.tools->read(quvRef("s1"), "p1")->text);
  EXPECT_EQ(plain.find("links")->jsonString(), R"([{"url":"u"}])");
  EXPECT_EQ(*plain.find("body")->asString(), "b");
  EXPECT_EQ(box.listing().jsonString(), R"({"messages":[],"unread":0})");
}

TEST(LocalBusInbox, LimitsAndInactiveCallers) {
  Inbox box;
  // Two more than the 50 a listing gives by default, so the cap and the unread total can be told
  // apart.
  for (int i = 0; i < 52; ++i) box.plain("m" + std::to_string(i));
  // Zero and negative limits both mean the default, not an empty list.
  for (std::int64_t limit : {0, -3}) {
    const JSONValue listed = box.listing(limit);
    EXPECT_EQ(listed.find("messages")->asArray()->size(), 50u) << limit;
    EXPECT_EQ(listed.find("unread")->jsonString(), "52");
  }
  const JSONValue two = box.listing(2);
  EXPECT_EQ(two.find("messages")->asArray()->size(), 2u);
  // The oldest message comes first: a limit of 2 gives m0 and m1.
  EXPECT_EQ(*(*two.find("messages")->asArray())[1].find("id")->asString(), "m1");
  EXPECT_EQ(json(box.own.tools->call(quvRef("s1"), "dispatch_inbox", JSONObject{})->text).find("messages")->asArray()->size(),
            50u);
  EXPECT_EQ(json(box.own.tools->call(quvRef("s1"), "dispatch_inbox", json(R"({"limit":3})"))->text)
                .find("messages")
                ->asArray()
                ->size(),
            3u);

  const std::string inactive = R"({"error":"inactive_session","message":"this session is not on the local bus"})";
  EXPECT_EQ(box.own.tools->inbox(std::nullopt, 1).text, inactive);
  // x1 is registered in the run folder, but a session can open its inbox only through the endpoint
  // that serves it.
  EXPECT_EQ(box.own.tools->inbox(quvRef("x1"), 1).text, inactive) << "served by another process";
  EXPECT_TRUE(box.own.tools->inbox(quvRef("x1"), 1).isError);
  // Without an endpoint even s1 is inactive. This stays last because nothing attaches the endpoint
  // again.
  box.own.tools->attach(nullptr);
  EXPECT_EQ(box.own.tools->inbox(quvRef("s1"), 1).text, inactive);
}

TEST(LocalBusInbox, ReadFindsAWholeIdInAnyCaseOrAStartOfItsHexDigits) {
  const std::string id = "0123abcd-ef01-4234-8567-89abcdef0123";
  struct Case {
    std::string given;
    std::string outcome;  // the id read, "declined" or "ambiguous"
  };
  // A shortened id is matched without hyphens and without regard to case, from 8 digits up. The 21
  // digits of "0123abcdef01423485678" run across all four hyphens of the stored id. A start shared
  // by two messages is an error, while the whole id still picks one of them.
  const std::vector<Case> cases{
      {"0123ABCD-EF01-4234-8567-89ABCDEF0123", id},
      {"0123ABCD", id},
      {"0123abcdef01", id},
      {"0123abcdef01423485678", id},
      {"0123abc", "declined"},                                // 7 digits
      {"0123abcd-ef", "declined"},                            // a start that keeps a hyphen
      {"0123abcdef014234856789abcdef01230", "declined"},      // 33 digits
      {"deadbeef", "ambiguous"},
      {"DEADBEEF0000", "ambiguous"},
      {"deadbeef-0000-4000-8000-000000000002", "deadbeef-0000-4000-8000-000000000002"},
  };
  for (const Case& c : cases) {
    // A new inbox for each case, because a successful read takes the message out.
    Inbox box;
    box.plain(id);
    box.plain("deadbeef-0000-4000-8000-000000000001");
    box.plain("deadbeef-0000-4000-8000-000000000002");
    const Answer answer = box.own.tools->read(quvRef("s1"), c.given);
    std::string outcome = "declined";
    if (answer && answer->isError) {
      EXPECT_EQ(answer->text, R"({"error":"invalid_request","message":"that id start fits more than one message"})");
      outcome = "ambiguous";
    } else if (answer) {
      outcome = *json(answer->text).find("id")->asString();
    }
    EXPECT_EQ(outcome, c.outcome) << c.given;
  }
}

TEST(LocalBusInbox, TwoReadsOfOneMessageGiveItOnce) {
  Inbox box;
  // Repeated so that the two threads have more chances to overlap in the middle of a read.
  for (int round = 0; round < 20; ++round) {
    const std::string id = "race-" + std::to_string(round);
    box.plain(id);
    std::atomic<int> got = 0, declined = 0;
    {
      // The inner block ends the life of the threads: jthread joins in its destructor, so both
      // counters are final when they are checked below.
      std::vector<std::jthread> readers;
      for (int n = 0; n < 2; ++n) {
        readers.emplace_back([&] {
          const Answer answer = box.own.tools->read(quvRef("s1"), id);
          if (!answer) {
            // The loser sees the same empty answer as for an id that was not there, not an error.
            ++declined;
          } else if (!answer->isError && json(answer->text).find("status")->jsonString() == R"("read")") {
            ++got;
          }
        });
      }
    }
    EXPECT_EQ(got, 1) << id;
    EXPECT_EQ(declined, 1) << id;
  }
}

TEST(LocalBusCall, AnswersWithoutAServer) {
  Inbox box;
  auto& tools = *box.own.tools;
  struct Case {
    std::string tool;
    JSONValue args;
    std::string text;
    bool isError;
  };
  // No server is passed, so what read would decline becomes a not_found error. A missing id
  // argument is treated like an unknown one, and the workgroup list is an empty success, not an
  // error.
  const std::vector<Case> cases{
      {"dispatch_send", json(R"({"to":{"kind":"agent","agent":"nobody"},"title":"t","body":"b"})"),
       R"({"error":"no_active_recipient","message":"dispatch: not sent — no active session has that address )"
       R"x((dispatch_sessions lists them)"})x",
       true},
      {"dispatch_read", json(R"({"id":"0123abcd"})"), R"({"error":"not_found","message":"no message has that id"})",
       true},
      {"dispatch_read", JSONObject{}, R"({"error":"not_found","message":"no message has that id"})", true},
      {"dispatch_workgroup_create", JSONObject{},
       R"({"error":"not_supported","message":"dispatch_workgroup_create needs the quv-dispatch server )"
       R"x((workgroups on this PC come with a later step)"})x",
       true},
      {"dispatch_workgroups", JSONObject{}, R"({"workgroups":[]})", false},
  };
  for (const Case& c : cases) {
    auto answer = tools.call(quvRef("s1"), c.tool, c.args);
    ASSERT_TRUE(answer) << c.tool;
    EXPECT_EQ(answer->text, c.text) << c.tool;
    EXPECT_EQ(answer->isError, c.isError) << c.tool;
  }
  const JSONValue listed = json(tools.call(quvRef("s1"), "dispatch_sessions", JSONObject{})->text);
  std::string ids;
  for (const JSONValue& entry : *listed.find("sessions")->asArray()) ids += *entry.find("session_id")->asString() + " ";
  EXPECT_EQ(ids, "s1 s2 x0 x1 ");
}

// A dispatch server that answers every tool with one scripted answer (or failure), recording the calls.
struct ScriptedServer {
  std::expected<MCPToolAnswer, MCPFailure> answer = MCPToolAnswer{};
  std::vector<std::string> calls;

  LocalBusTools::Server function() {
    // Captures this, so the server object must outlive the function and stay where it is. The
    // answer is looked up at call time, which lets a test change it between calls.
    return [this](const std::string& tool, const JSONValue& args) {
      calls.push_back(tool + " " + args.jsonString());
      return answer;
    };
  }
};

TEST(LocalBusCall, MergesWithTheServersAnswers) {
  Inbox box;
  auto& tools = *box.own.tools;
  ScriptedServer server;
  const auto call = [&](const std::string& tool, const JSONValue& args = JSONObject{}) {
    return tools.call(quvRef("s1"), tool, args, server.function());
  };

  // Sessions: a failed server answer gives way to a local list; a good one is extended by local entries it lacks.
  server.answer = MCPToolAnswer{R"({"error":"unavailable","message":"down"})", true};
  auto sessions = call("dispatch_sessions");
  ASSERT_TRUE(sessions);
  EXPECT_FALSE(sessions->isError);
  EXPECT_EQ(json(sessions->text).find("sessions")->asArray()->size(), 4u);
  // This instance has no endpoint and a run folder that holds nothing, so there is no local list
  // to offer and the server's error comes back as it is.
  LocalBusTools nowhere((box.dir.path() / "empty").string(), [] { return Clock::system().now(); });
  EXPECT_EQ(nowhere.call(quvRef("s1"), "dispatch_sessions", JSONObject{}, server.function()), server.answer);

  server.answer = MCPToolAnswer{R"({"sessions":[{"client_kind":"quv-mac","session_id":"s2","where":"server"},)"
                                R"({"client_kind":"other","session_id":"r1"}],"more":true})",
                                false};
  const JSONValue merged = json(call("dispatch_sessions")->text);
  std::string order;
  for (const JSONValue& entry : *merged.find("sessions")->asArray()) order += *entry.find("session_id")->asString() + " ";
  // The server's entries keep their places and local ones follow. s2 is known on both sides and
  // appears once; other members of the server's answer, such as "more", are kept.
  EXPECT_EQ(order, "s2 r1 s1 x0 x1 ");
  EXPECT_EQ(merged.find("more")->jsonString(), "true");

  // A server failure fails the call, local answer or not.
  const MCPFailure gone(MCPError::closed("server gone"));
  // A failure is not the same as an answer marked as an error: the error answer above gave way to
  // local content, but this stops the call even though four sessions are known locally.
  server.answer = std::unexpected(gone);
  for (const std::string tool : {"dispatch_sessions", "dispatch_inbox", "dispatch_workgroups", "dispatch_other"}) {
    auto failed = call(tool);
    ASSERT_FALSE(failed) << tool;
    EXPECT_EQ(failed.error(), gone);
  }

  // Inbox: a sealed message known on both sides is listed once, from here, and counted once.
  box.sealed("local-id", "same");
  box.plain("p1");
  server.answer = MCPToolAnswer{
      R"({"unread":2,"messages":[{"id":"server-id","enc":{"sender_device":"dev-x","ct_sha256":"same"}},)"
      R"({"id":"r-1","title":"remote"}],"cursor":"c"})",
      false};
  const JSONValue inbox = json(call("dispatch_inbox")->text);
  std::string ids;
  for (const JSONValue& message : *inbox.find("messages")->asArray()) ids += *message.find("id")->asString() + " ";
  EXPECT_EQ(ids, "local-id p1 r-1 ");
  // Two unread on the server plus two here, less the one sealed message they share, makes 3.
  EXPECT_EQ(inbox.find("unread")->jsonString(), "3");
  EXPECT_EQ(inbox.find("cursor")->jsonString(), R"("c")");
  // The limit applies to the merged list: three messages are cut to 2.
  EXPECT_EQ(json(call("dispatch_inbox", json(R"({"limit":2})"))->text).find("messages")->asArray()->size(), 2u);

  // The server's error gives way to a local inbox with messages.
  server.answer = MCPToolAnswer{R"({"error":"x","message":"y"})", true};
  EXPECT_EQ(json(call("dispatch_inbox")->text).find("unread")->jsonString(), "2");

  // What the bus does not answer goes to the server unchanged.
  server.answer = MCPToolAnswer{R"({"from":"server"})", false};
  // Drops the calls recorded so far, so that the count below covers this loop alone.
  server.calls.clear();
  for (const std::string tool : {"dispatch_send", "dispatch_read", "dispatch_workgroups", "dispatch_workgroup_create"}) {
    EXPECT_EQ(call(tool, json(R"({"id":"nothing-here"})")), server.answer) << tool;
  }
  EXPECT_EQ(server.calls.size(), 4u);
  EXPECT_EQ(server.calls[0], R"(dispatch_send {"id":"nothing-here"})");
}

}  // namespace
}  // namespace quv
