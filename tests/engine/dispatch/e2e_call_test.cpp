// The end-to-end call filter on the sending side: what reaches the service for a message with content, the
// receivers it is sealed for, the retries on a recipient mismatch and every refusal with its exact text.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "e2e_exchange.h"
#include "engine/workgroups/model/workgroup.h"

namespace quv {
namespace {

using test::parsed;
using test::refusal;

const JSONValue content = test::parsed(
    R"({"title":"Quarterly plan","body":"ship the vault on Friday","links":[{"url":"https://example.test/hidden-link","label":"plan"}]})");

JSONValue message(std::string_view to, const JSONValue& extra = JSONObject{}) {
  JSONObject out = *content.asObject();
  out["to"] = parsed(to);
  for (const auto& [key, value] : *extra.asObject()) out[key] = value;
  return out;
}

// Nothing the service saw or stored holds the content.
void expectNoContentLeft(const test::FakeDispatchService& service) {
  std::string seen;
  for (const auto& call : service.calls()) seen += call.arguments.jsonString();
  for (const JSONObject& stored : service.stored()) seen += JSONValue(stored).jsonString();
  for (const char* secret : {"Quarterly plan", "ship the vault", "hidden-link"}) {
    EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
  }
}

void expectOpened(const JSONValue& got) {
  EXPECT_EQ(*got.find("title")->asString(), "Quarterly plan");
  EXPECT_EQ(*got.find("body")->asString(), "ship the vault on Friday");
  EXPECT_EQ(*got.find("links"), *content.find("links"));
  EXPECT_EQ(*got.find("quv_e2e")->asString(), "verified");
  EXPECT_FALSE(got.find("quv_e2e_warning"));
  EXPECT_FALSE(got.find("enc") || got.find("from_keys"));
}

std::vector<std::string> tools(const test::FakeDispatchService& service) {
  std::vector<std::string> out;
  for (const auto& call : service.calls()) out.push_back(call.tool);
  return out;
}

TEST(DispatchE2ECall, SealedToASessionAndOpenedByIt) {
  test::E2EExchange x;
  auto sent = x.fromA("dispatch_send", message(R"({"kind":"session","client_kind":"quv-mac","session_id":"SB"})"));
  ASSERT_TRUE(sent) << refusal(sent);
  EXPECT_FALSE(sent->isError);
  EXPECT_EQ(*parsed(sent->text).find("quv_e2e")->asString(), "encrypted for 1 device(s)");
  EXPECT_EQ(tools(x.service), (std::vector<std::string>{"dispatch_workgroups", "dispatch_sessions", "dispatch_send"}));

  // Only the address, the kind and the envelope left the device.
  const JSONValue sentArguments = x.service.calls("dispatch_send")[0].arguments;
  std::set<std::string> members;
  for (const auto& [key, value] : *sentArguments.asObject()) members.insert(key);
  EXPECT_EQ(members, (std::set<std::string>{"to", "kind", "enc"}));
  EXPECT_EQ(*sentArguments.find("kind")->asString(), "request");

  const JSONValue inbox = x.inboxOfB();
  ASSERT_EQ(inbox.find("messages")->asArray()->size(), 1u);
  const JSONValue& got = inbox.find("messages")->asArray()->front();
  expectOpened(got);
  EXPECT_EQ(*got.find("from")->find("device_id")->asString(), "dev-A");
  EXPECT_EQ(inbox.find("unread")->intValue(), 1);

  auto read = x.toB("dispatch_read", JSONObject{{"id", *got.find("id")}});
  ASSERT_TRUE(read && !read->isError) << refusal(read);
  expectOpened(parsed(read->text));
  expectNoContentLeft(x.service);
}

TEST(DispatchE2ECall, SealedInsideAWorkgroupWithTheSignedMark) {
  test::E2EExchange x;
  const test::E2EDevice c = x.device("dev-C");
  x.service.addSession({"quv-mac", "SC", "gamma", "wc", c.id, c.keys->publicKeys().json()});
  x.service.addWorkgroup("G1", {{"wg-a", "quv-mac", "SA", "orchestrator"},
                                {"wg-b", "quv-mac", "SB", "tester"},
                                {"wg-c", "quv-mac", "SC", ""}});

  auto one = x.fromA("dispatch_send", message(R"({"kind":"workgroup_member","workgroup_id":"G1","alias":"wg-b"})"));
  ASSERT_TRUE(one) << refusal(one);
  EXPECT_EQ(*parsed(one->text).find("quv_e2e")->asString(), "encrypted for 1 device(s)");
  auto all = x.fromA("dispatch_send", message(R"({"kind":"workgroup","workgroup_id":"G1"})"));
  ASSERT_TRUE(all) << refusal(all);
  EXPECT_EQ(*parsed(all->text).find("quv_e2e")->asString(), "encrypted for 2 device(s)");
  // A group send lists the groups twice (the rule, then the members) before the sessions.
  EXPECT_EQ(tools(x.service),
            (std::vector<std::string>{"dispatch_workgroups", "dispatch_workgroups", "dispatch_sessions", "dispatch_send",
                                      "dispatch_workgroups", "dispatch_workgroups", "dispatch_sessions",
                                      "dispatch_send"}));
  // A new request inside the group carries the automatic-run mark, sealed with it (version 2).
  const JSONValue sentArguments = x.service.calls("dispatch_send")[1].arguments;
  EXPECT_EQ(*sentArguments.find("extensions"), Workgroup::extensions("G1", 0));
  EXPECT_EQ(sentArguments.find("enc")->find("v")->intValue(), 2);

  const JSONValue inbox = x.inboxOfB();
  ASSERT_EQ(inbox.find("messages")->asArray()->size(), 2u);
  for (const JSONValue& got : *inbox.find("messages")->asArray()) {
    expectOpened(got);
    EXPECT_EQ(*got.find("extensions"), Workgroup::extensions("G1", 0));
  }
  auto cInbox = c.keys->call(x.service.forward("quv-mac", "SC"), "dispatch_inbox", JSONObject{});
  ASSERT_TRUE(cInbox);
  const JSONValue cMessages = *parsed(cInbox->text).find("messages");
  ASSERT_EQ(cMessages.asArray()->size(), 1u);
  expectOpened(cMessages.asArray()->front());
  expectNoContentLeft(x.service);

  // A member may not send outside its groups: refused before any session is listed.
  const auto callsBefore = x.service.calls().size();
  auto outside = x.fromA("dispatch_send", message(R"({"kind":"session","client_kind":"quv-mac","session_id":"SB"})"));
  EXPECT_EQ(refusal(outside),
            std::string(workgroup_texts::outsideRefusal) + " Group G1: wg-b (tester) wg-c (no role).");
  EXPECT_EQ(x.service.calls().size(), callsBefore + 1);
  EXPECT_EQ(x.service.calls().back().tool, "dispatch_workgroups");
}

TEST(DispatchE2ECall, PassesEverythingButSendsWithContent) {
  test::E2EExchange x;
  // A send without title, body and links goes out exactly as written, answer unchanged.
  const JSONValue bare = parsed(R"({"to":{"kind":"user"},"enc":{"v":1},"extra":[1]})");
  x.service.script("dispatch_send", {{"{ \"raw\": 1 }", false}});
  auto passed = x.fromA("dispatch_send", bare);
  ASSERT_TRUE(passed);
  EXPECT_EQ(passed->text, "{ \"raw\": 1 }");
  ASSERT_EQ(x.service.calls().size(), 1u);
  EXPECT_EQ(x.service.calls()[0].arguments, bare);

  // Other tools, and inbox and read answers flagged as errors, come back unchanged.
  x.service.script("dispatch_workgroup_create", {{"made", false}});
  x.service.script("dispatch_inbox", {{"{\"quv_e2e\":\"verified\"}", true}});
  EXPECT_EQ(x.fromA("dispatch_workgroup_create", parsed(R"({"name":"n"})")).value(), (MCPToolAnswer{"made", false}));
  EXPECT_EQ(x.fromA("dispatch_inbox", JSONObject{}).value(), (MCPToolAnswer{"{\"quv_e2e\":\"verified\"}", true}));
  EXPECT_EQ(x.service.calls()[1].arguments, parsed(R"({"name":"n"})"));

  // A failure of the forward operation passes through unchanged.
  x.service.script("dispatch_read", {{"link down", false}, true});
  auto failed = x.fromA("dispatch_read", parsed(R"({"id":"m"})"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), MCPFailure(MCPError::closed("link down")));
}

TEST(DispatchE2ECall, RefusesMalformedSendsBeforeAnyQuery) {
  test::E2EExchange x;
  const std::string shape =
      "dispatch: not sent — dispatch_send needs to, title and body (and no enc with them); session messages are "
      "always encrypted, so nothing was sent";
  for (const char* arguments : {
           R"({"to":{"kind":"user"},"title":"t","body":"b","enc":{"v":1}})",
           R"({"to":{"kind":"user"},"title":"","body":"b"})",
           R"({"to":{"kind":"user"},"title":"t"})",
           R"({"to":{"kind":"user"},"title":"t","body":3})",
           R"({"to":"user","title":"t","body":"b"})",
           R"({"title":"t","body":"b"})",
           R"({"links":null})",
       }) {
    EXPECT_EQ(refusal(x.fromA("dispatch_send", parsed(arguments))), shape) << arguments;
  }
  EXPECT_TRUE(x.service.calls().empty());
}

TEST(DispatchE2ECall, SealsWhatTheSendPathAllows) {
  test::E2EExchange x;
  const JSONValue toB = parsed(R"({"kind":"agent","agent":"beta"})");
  struct Case {
    const char* name;
    const char* arguments;
    const char* kind;                 // as sent
    const char* replyTo;              // as sent; nullptr: not sent
  };
  for (const Case& c : std::vector<Case>{
           {"enc null, empty body", R"({"title":"t","body":"","enc":null})", "request", nullptr},
           {"empty kind", R"({"title":"t","body":"b","kind":""})", "request", nullptr},
           {"kind of the wrong type, empty reply", R"({"title":"t","body":"b","kind":4,"reply_to":""})", "request",
            nullptr},
           {"a reply", R"({"title":"t","body":"b","kind":"reply","reply_to":"msg-9","misc":true})", "reply", "msg-9"},
       }) {
    JSONObject arguments = *parsed(c.arguments).asObject();
    arguments["to"] = toB;
    auto sent = x.fromA("dispatch_send", JSONValue(arguments));
    ASSERT_TRUE(sent) << c.name << ": " << refusal(sent);
    const JSONValue rewritten = x.service.calls("dispatch_send").back().arguments;
    JSONObject expected{{"to", toB}, {"kind", c.kind}, {"enc", *rewritten.find("enc")}};
    if (c.replyTo) expected.emplace("reply_to", c.replyTo);
    EXPECT_EQ(rewritten, JSONValue(expected)) << c.name;
  }
  // Every one of them opens at B: the reply reference it was sealed with is the one it carries.
  const JSONValue inbox = x.inboxOfB();
  ASSERT_EQ(inbox.find("messages")->asArray()->size(), 4u);
  for (const JSONValue& got : *inbox.find("messages")->asArray()) {
    EXPECT_EQ(*got.find("quv_e2e")->asString(), "verified") << got.jsonString();
  }
  EXPECT_EQ(*inbox.find("messages")->asArray()->at(0).find("body")->asString(), "");
}

TEST(DispatchE2ECall, PicksReceivingDevicesFromTheListedSessions) {
  test::E2EExchange x;
  // A second session on B's device, one session on a keyless client, one with a foreign suite, one with no device.
  x.service.addSession({"cli", "SB2", "beta", "wb2", "dev-B", x.b.keys->publicKeys().json()});
  x.service.addSession({"old", "K1", "kappa", "wk", "dev-K", std::nullopt});
  JSONValue foreign = x.b.keys->publicKeys().json();
  (*foreign.asObject())["suite"] = "quv-e2e-9";
  x.service.addSession({"cli", "F1", "phi", "wf", "dev-F", foreign});
  x.service.addSession({"cli", "N1", "nu", "wn", "", x.b.keys->publicKeys().json()});

  struct Case {
    const char* to;
    std::string result;  // the "quv_e2e" mark or the refusal
  };
  const std::string keyless =
      "dispatch: not sent — 1 receiving session(s) have no e2e key (an quv program without encryption yet); session "
      "messages are always encrypted, so nothing was sent";
  for (const Case& c : std::vector<Case>{
           {R"({"kind":"agent","agent":"beta"})", "encrypted for 1 device(s)"},  // two sessions, one device
           {R"({"kind":"agent","agent":"alpha"})", "encrypted for 1 device(s)"},  // the sender's own session
           {R"({"kind":"workspace","workspace":"wb2"})", "encrypted for 1 device(s)"},
           {R"({"kind":"agent","agent":"kappa"})", keyless},
           {R"({"kind":"agent","agent":"phi"})", keyless},
           {R"({"kind":"agent","agent":"nu"})", keyless},
           {R"({"kind":"session","client_kind":"old","session_id":"K1"})", keyless},
           {R"({"kind":"user"})",
            "dispatch: not sent — 3 receiving session(s) have no e2e key (an quv program without encryption yet); "
            "session messages are always encrypted, so nothing was sent"},
       }) {
    auto sent = x.fromA("dispatch_send", message(c.to));
    EXPECT_EQ(sent ? *parsed(sent->text).find("quv_e2e")->asString() : refusal(sent), c.result) << c.to;
  }
  // The sessions of a user address never include the sender's own row.
  x.service.removeSession("old", "K1");
  x.service.removeSession("cli", "F1");
  x.service.removeSession("cli", "N1");
  auto user = x.fromA("dispatch_send", message(R"({"kind":"user"})"));
  ASSERT_TRUE(user) << refusal(user);
  const JSONValue envelope = *x.service.calls("dispatch_send").back().arguments.find("enc");
  ASSERT_EQ(envelope.find("recipients")->asArray()->size(), 1u);
  EXPECT_EQ(*envelope.find("recipients")->asArray()->at(0).find("device_id")->asString(), "dev-B");
  // A refused send sent nothing: the sends made are the four that were sealed.
  EXPECT_EQ(x.service.calls("dispatch_send").size(), 4u);
}

TEST(DispatchE2ECall, NoReceiverCarriesTheAddressHint) {
  test::E2EExchange x;
  auto sent = x.fromA("dispatch_send", message(R"({"kind":"agent","agent":"wb"})"));
  EXPECT_EQ(refusal(sent),
            "dispatch: not sent — no active session has that address (dispatch_sessions lists them) — \"wb\"는 agent가 "
            "아니라 workspace다: {\"kind\":\"workspace\",\"workspace\":\"wb\"} — 지금 받을 수 있는 주소: agent "
            "\"beta\"; workspace \"wb\"");
  x.service.removeSession("quv-mac", "SB");
  EXPECT_EQ(refusal(x.fromA("dispatch_send", message(R"({"kind":"user"})"))),
            "dispatch: not sent — no active session has that address (dispatch_sessions lists them) — 지금 다른 활성 "
            "세션이 없다: 보낸 것은 저장되지 않았으니 상대 세션이 켜진 뒤 다시 보낸다");
  EXPECT_TRUE(x.service.calls("dispatch_send").empty());
}

TEST(DispatchE2ECall, QueryFailuresAndBadMarks) {
  const std::string notSent = "dispatch: not sent — ";
  const std::string tail = "; session messages are always encrypted, so nothing was sent";
  const char* toSession = R"({"kind":"session","client_kind":"quv-mac","session_id":"SB"})";
  const char* toGroup = R"({"kind":"workgroup","workgroup_id":"G1"})";
  using Scripted = test::FakeDispatchService::Scripted;
  struct Case {
    const char* name;
    const char* tool;  // scripted; nullptr: none
    Scripted scripted;
    JSONValue arguments;
    std::string result;  // the refusal, or the "quv_e2e" mark
  };
  const JSONValue badMark = parsed(R"({"extensions":{"execution":{"auto":1,"workgroup_id":"G1"}}})");
  const std::vector<Case> cases{
      {"workgroups unreachable, session address", "dispatch_workgroups", {{"down", false}, true}, message(toSession),
       "encrypted for 1 device(s)"},
      {"workgroups unreachable, group address", "dispatch_workgroups", {{"down", false}, true}, message(toGroup),
       "(other failure: down)"},
      {"workgroups flagged", "dispatch_workgroups", {{"denied", true}}, message(toGroup), "e2e: workgroups: denied"},
      {"workgroups not a list", "dispatch_workgroups", {{"[]", false}}, message(toGroup),
       "e2e: unexpected dispatch_workgroups answer"},
      {"sessions flagged", "dispatch_sessions", {{"busy", true}}, message(toSession),
       "e2e: receiving sessions: busy"},
      {"sessions not JSON", "dispatch_sessions", {{"<html>", false}}, message(toSession),
       "e2e: unexpected dispatch_sessions answer"},
      {"sessions without a list", "dispatch_sessions", {{"{}", false}}, message(toSession),
       "dispatch: not sent — no active session has that address (dispatch_sessions lists them) — 지금 다른 활성 "
       "세션이 없다: 보낸 것은 저장되지 않았으니 상대 세션이 켜진 뒤 다시 보낸다"},
      {"unknown address kind", nullptr, {}, message(R"({"kind":"robot"})"),
       notSent + "e2e: unknown address kind \"robot\"" + tail},
      {"bad execution mark", nullptr, {}, message(toSession, badMark),
       notSent + "e2e: execution.auto is not true or false" + tail},
      {"title over its limit", nullptr, {}, message(toSession, JSONObject{{"title", std::string(801, 't')}}),
       "e2e: title of 801 bytes (1 to 800)"},
  };
  for (const Case& c : cases) {
    test::E2EExchange x;
    x.service.addWorkgroup("G1", {{"wg-b", "quv-mac", "SB", ""}});  // a group without the sender
    if (c.tool) x.service.script(c.tool, c.scripted);
    auto sent = x.fromA("dispatch_send", c.arguments);
    EXPECT_EQ(sent ? *parsed(sent->text).find("quv_e2e")->asString() : refusal(sent), c.result) << c.name;
    if (!sent) {
      EXPECT_TRUE(x.service.calls("dispatch_send").empty()) << c.name;
    }
  }
}

TEST(DispatchE2ECall, RetriesARecipientMismatchSealedAnew) {
  test::E2EExchange x;
  const MCPToolAnswer mismatch{R"({"error":"recipient_mismatch"})", true};
  for (int i = 0; i < 3; ++i) x.service.script("dispatch_send", {mismatch});
  // Time moves on between the attempts.
  x.service.onCall([&](const test::FakeDispatchService::Call& call) {
    if (call.tool == "dispatch_send") x.clock->advance(std::chrono::seconds(5));
  });
  auto sent = x.fromA("dispatch_send", message(R"({"kind":"agent","agent":"beta"})"));
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, mismatch);  // the third answer as the service wrote it
  EXPECT_EQ(tools(x.service),
            (std::vector<std::string>{"dispatch_workgroups", "dispatch_sessions", "dispatch_send", "dispatch_sessions",
                                      "dispatch_send", "dispatch_sessions", "dispatch_send"}));
  std::set<std::string> sentAt, titles, wrapped;
  for (const auto& call : x.service.calls("dispatch_send")) {
    const JSONValue& env = *call.arguments.find("enc");
    sentAt.insert(*env.find("sent_at")->asString());
    titles.insert(*env.find("title_ct")->asString());
    wrapped.insert(env.find("recipients")->jsonString());
  }
  EXPECT_EQ(sentAt.size(), 3u);
  EXPECT_EQ(titles.size(), 3u);
  EXPECT_EQ(wrapped.size(), 3u);

  // Another error is returned at once; a mismatch and then success gives the marked answer.
  x.service.script("dispatch_send", {{"quota_exceeded", true}});
  EXPECT_EQ(x.fromA("dispatch_send", message(R"({"kind":"agent","agent":"beta"})")).value(),
            (MCPToolAnswer{"quota_exceeded", true}));
  x.service.script("dispatch_send", {mismatch});
  auto second = x.fromA("dispatch_send", message(R"({"kind":"agent","agent":"beta"})"));
  ASSERT_TRUE(second);
  EXPECT_EQ(*parsed(second->text).find("quv_e2e")->asString(), "encrypted for 1 device(s)");
  EXPECT_EQ(x.service.calls("dispatch_send").size(), 6u);
}

TEST(DispatchE2ECall, MarksTheAnswerWithPinWarnings) {
  test::E2EExchange x;
  const char* toB = R"({"kind":"agent","agent":"beta"})";
  ASSERT_TRUE(x.fromA("dispatch_send", message(toB)));  // pins B's keys

  // B reinstalls: same device id, new keys. The message still goes out, with the warning.
  x.service.removeSession("quv-mac", "SB");
  const test::E2EDevice renewed = x.device("dev-B");
  x.service.addSession({"quv-mac", "SB", "beta", "wb", "dev-B", renewed.keys->publicKeys().json()});
  auto sent = x.fromA("dispatch_send", message(toB));
  ASSERT_TRUE(sent) << refusal(sent);
  const JSONValue marked = parsed(sent->text);
  EXPECT_EQ(*marked.find("quv_e2e")->asString(), "encrypted for 1 device(s)");
  EXPECT_EQ(*marked.find("quv_e2e_warning")->asString(), e2e_texts::keyChanged("dev-B"));
  EXPECT_EQ(*marked.find("id")->asString(), "msg-2");

  // An answer that is not JSON is returned without marks.
  x.service.script("dispatch_send", {{"sent.", false}});
  EXPECT_EQ(x.fromA("dispatch_send", message(toB)).value(), (MCPToolAnswer{"sent.", false}));
}

TEST(DispatchE2ECall, AStoppedCallSendsNothing) {
  test::E2EExchange x;
  std::stop_source stop;
  x.service.onCall([&](const test::FakeDispatchService::Call& call) {
    if (call.tool == "dispatch_sessions") stop.request_stop();
  });
  auto sent = x.call(x.a, "SA", "dispatch_send", message(R"({"kind":"agent","agent":"beta"})"),
                     MCPCallScope{std::nullopt, stop.get_token()});
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().isCancellation());
  EXPECT_TRUE(x.service.calls("dispatch_send").empty());
}

}  // namespace
}  // namespace quv
