// The call filter on the receiving side: sealed messages in inbox and read answers opened, checked and marked,
// and what a message that does not open, or was never sealed, looks like to the caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_exchange.h"
#include "engine/base/isotime.h"

namespace quv {
namespace {

using test::parsed;
using test::refusal;

// The address as a JSON object. Where a test builds metadata by hand, the same address is written
// "session:quv-mac:SB", and both must name the same target or the signature fails.
const char* toB = R"({"kind":"session","client_kind":"quv-mac","session_id":"SB"})";

// The address is pasted in as raw JSON, so it must be a complete JSON value.
JSONValue letter(const char* to = toB) {
  return parsed(std::string(R"({"title":"Lunch","body":"at noon","to":)") + to + "}");
}

// A sends one message to B; gives its id.
std::string sendOne(test::E2EExchange& x) {
  auto sent = x.fromA("dispatch_send", letter());
  EXPECT_TRUE(sent && !sent->isError) << refusal(sent);
  return *parsed(sent->text).find("id")->asString();
}

// Each call runs B's filter, which leaves state behind: the sender's keys are pinned and opened
// envelopes are recorded against replay. Some tests call it just for that effect.
std::vector<JSONValue> inbox(test::E2EExchange& x) { return *x.inboxOfB().find("messages")->asArray(); }

// A message that is refused still arrives as an answer, with isError set, so value() holds for
// refusals too.
MCPToolAnswer readB(test::E2EExchange& x, const std::string& id) {
  return x.toB("dispatch_read", JSONObject{{"id", id}}).value();
}

// The texts have odd spacing and unsorted keys ("z" before "a"), which re-encoding would change,
// so equality proves that the input text itself was handed back. Null "enc" members, entries that
// are not objects and a "messages" that is not an array must all pass without an error.
TEST(DispatchE2EReceive, AnswersWithoutSealedMessagesStayByteForByte) {
  test::E2EExchange x;
  for (const char* text : {"{ \"messages\" : [ ], \"unread\" : 0 }", "{\"messages\":[{\"id\":\"m\",\"title\":\"plain\"},"
                                                                      "{\"enc\":null,\"b\":1},7,{}],\"z\":1,\"a\":2}",
                           "not json", "[1,2]", "{\"messages\":{}}"}) {
    EXPECT_EQ(x.b.keys->receive("dispatch_inbox", text), (MCPToolAnswer{text, false})) << text;
  }
  for (const char* text : {"{ \"id\" : \"m\", \"title\" : \"plain\" }", "\"text\""}) {
    EXPECT_EQ(x.b.keys->receive("dispatch_read", text), (MCPToolAnswer{text, false})) << text;
  }
}

TEST(DispatchE2EReceive, OpensSealedEntriesAndReencodesTheAnswer) {
  test::E2EExchange x;
  const std::string id = sendOne(x);
  const std::vector<JSONValue> got = inbox(x);
  ASSERT_EQ(got.size(), 1u);
  // Members the filter does not touch reach the caller unchanged.
  EXPECT_EQ(*got[0].find("id")->asString(), id);
  EXPECT_EQ(*got[0].find("to"), parsed(toB));
  EXPECT_EQ(*got[0].find("kind")->asString(), "request");
  EXPECT_TRUE(got[0].find("created_at"));
  EXPECT_EQ(*got[0].find("title")->asString(), "Lunch");
  EXPECT_EQ(*got[0].find("body")->asString(), "at noon");
  EXPECT_FALSE(got[0].find("links"));
  // The re-encoded answer is canonical (sorted keys).
  const std::string text = x.toB("dispatch_inbox").value().text;
  // Parsing and encoding again yields the same text only if the filter's output was already in
  // canonical form.
  EXPECT_EQ(text, parsed(text).jsonString());
}

TEST(DispatchE2EReceive, RejectsWhatDoesNotOpen) {
  struct Case {
    const char* name;
    std::function<void(JSONObject&)> change;
    std::string reason;
  };
  // The reason is the part both calls share: the inbox puts "rejected: " before it and a read
  // wraps it in a sentence. An unknown address kind has its own reason because it is refused
  // before the signature check.
  const std::vector<Case> cases{
      {"sender device", [](JSONObject& m) { m["from"] = parsed(R"({"device_id":"dev-Z"})"); },
       "the sender device does not match"},
      {"no sender keys", [](JSONObject& m) { m.erase("from_keys"); }, "the sender's keys are missing"},
      {"envelope not an object", [](JSONObject& m) { m["enc"] = "sealed"; }, "bad envelope"},
      {"address changed", [](JSONObject& m) { m["to"] = parsed(R"({"kind":"user"})"); },
       "e2e: signature check failed"},
      {"reply reference added", [](JSONObject& m) { m["reply_to"] = "msg-0"; }, "e2e: signature check failed"},
      {"unknown address kind", [](JSONObject& m) { m["to"] = parsed(R"({"kind":"robot"})"); },
       "e2e: unknown address kind \"robot\""},
  };
  for (const Case& c : cases) {
    // A new exchange for each case keeps pins and replay records of one case out of the next.
    test::E2EExchange x;
    const std::string id = sendOne(x);
    x.service.edit(id, c.change);
    // Adds members a service could attach: the links and the forged warning must vanish with the
    // rejected content, while the unknown "extra" must survive.
    x.service.edit(id, [](JSONObject& m) {
      m["links"] = "l";
      m["quv_e2e_warning"] = "forged";
      m["extra"] = 1;
    });
    const std::vector<JSONValue> got = inbox(x);
    ASSERT_EQ(got.size(), 1u);
    // The entry keeps its address fields, loses its content and says why.
    JSONObject expected = x.service.stored()[0];
    for (const char* member : {"enc", "from_keys", "title", "body", "links", "quv_e2e_warning"}) expected.erase(member);
    expected["title"] = "[encrypted message not opened]";
    expected["quv_e2e"] = "rejected: " + c.reason;
    EXPECT_EQ(got[0], JSONValue(expected)) << c.name;

    EXPECT_EQ(readB(x, id), (MCPToolAnswer{"the message could not be opened (" + c.reason + ") — it is not shown", true}))
        << c.name;
  }
}

TEST(DispatchE2EReceive, TheLocalBusNameOfTheSenderKeysOpensToo) {
  // The local bus copies the sender's keys into "from_key"; neither name reaches the caller.
  test::E2EExchange x;
  const std::string id = sendOne(x);
  x.service.edit(id, [](JSONObject& m) {
    m["from_key"] = m["from_keys"];
    m.erase("from_keys");
  });
  const JSONValue read = parsed(readB(x, id).text);
  EXPECT_EQ(*read.find("quv_e2e")->asString(), "verified");
  EXPECT_EQ(*read.find("title")->asString(), "Lunch");
  EXPECT_FALSE(read.find("from_key"));
  EXPECT_FALSE(inbox(x)[0].find("from_key"));
}

TEST(DispatchE2EReceive, BodylessEnvelopesOpenOnlyInTheInbox) {
  test::E2EExchange x;
  const std::string id = sendOne(x);
  // The digest stays in the envelope, so the signature still verifies and the title can be shown.
  // A read is asked for the whole message and therefore refuses.
  x.service.edit(id, [](JSONObject& m) { m["enc"].asObject()->erase("ct"); });
  const std::vector<JSONValue> got = inbox(x);
  EXPECT_EQ(*got[0].find("title")->asString(), "Lunch");
  EXPECT_FALSE(got[0].find("body"));
  EXPECT_EQ(*got[0].find("quv_e2e")->asString(), "verified");
  EXPECT_EQ(readB(x, id),
            (MCPToolAnswer{"the message could not be opened (the body is missing) — it is not shown", true}));
  // A read of an "enc" that is null fails as a bad envelope.
  x.service.edit(id, [](JSONObject& m) { m["enc"] = nullptr; });
  // The inbox treats a null "enc" as a message that was not sealed, but a read takes the member's
  // presence as a claim to be sealed.
  EXPECT_EQ(readB(x, id), (MCPToolAnswer{"the message could not be opened (bad envelope) — it is not shown", true}));
}

TEST(DispatchE2EReceive, RefusesAReplayUnderANewID) {
  test::E2EExchange x;
  const std::string first = sendOne(x);
  const std::string again = x.service.redeliver(first);
  const std::vector<JSONValue> got = inbox(x);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(*got[0].find("quv_e2e")->asString(), "verified");
  EXPECT_EQ(*got[1].find("id")->asString(), again);
  EXPECT_EQ(*got[1].find("quv_e2e")->asString(),
            "rejected: e2e: replay — this envelope came before as message " + first);
  // The first id may be read again.
  EXPECT_FALSE(readB(x, first).isError);
}

TEST(DispatchE2EReceive, DropsAnExecutionMarkTheSignatureDoesNotCover) {
  test::E2EExchange x;
  const std::string mark = R"({"auto":true,"workgroup_id":"G1","hop":0})";
  const std::string onlyMark = sendOne(x);
  // The mark is added after sealing, yet the message still verifies, since a version 1 signature
  // leaves the mark out. The filter removes it so that the caller does not act on an unsigned
  // value. When it was the sole extension, the whole "extensions" member goes; otherwise the
  // others stay.
  x.service.edit(onlyMark, [&](JSONObject& m) { m["extensions"] = parsed(R"({"execution":)" + mark + "}"); });
  const std::string withMore = sendOne(x);
  x.service.edit(withMore,
                 [&](JSONObject& m) { m["extensions"] = parsed(R"({"trace":"t-1","execution":)" + mark + "}"); });
  const std::vector<JSONValue> got = inbox(x);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FALSE(got[0].find("extensions"));
  EXPECT_EQ(*got[1].find("extensions"), parsed(R"({"trace":"t-1"})"));
  EXPECT_EQ(*got[1].find("quv_e2e")->asString(), "verified");
}

TEST(DispatchE2EReceive, WarnsOfChangedKeysThenOfTheTime) {
  test::E2EExchange x;
  sendOne(x);
  inbox(x);  // B pins A's keys

  // A reinstalls (same device id, new keys), and the service stamps its copy twenty minutes late.
  x.service.removeSession("quv-mac", "SA");
  x.a = x.device("dev-A");
  // The service must hand out the new public keys under the old device id; the signature then
  // verifies, and the difference from B's pin is what remains to be reported.
  x.service.addSession({"quv-mac", "SA", "alpha", "wa", "dev-A", x.a.keys->publicKeys().json()});
  const std::string id = sendOne(x);
  // The message was sealed before the clock moved, so its signed send time lies 20 minutes before
  // the created_at written below.
  x.clock->advance(std::chrono::minutes(20));
  x.service.edit(id, [&](JSONObject& m) {
    m["created_at"] = isotime::formatSeconds(x.clock->now());
    m["quv_e2e"] = "forged";
  });
  const JSONValue got = parsed(readB(x, id).text);
  EXPECT_EQ(*got.find("quv_e2e")->asString(), e2e_texts::keyNotPinned);
  // Both warnings share one member, joined by "; ", with the key change first. The forged verdict
  // is overwritten, not kept beside the real one.
  EXPECT_EQ(*got.find("quv_e2e_warning")->asString(), e2e_texts::keyChanged("dev-A") + "; " + e2e_texts::timeSkew(20));
}

TEST(DispatchE2EReceive, OwnMessagesAreNeverPinChecked) {
  test::E2EExchange x;
  // Agent "alpha" is A's own session, so the message comes back to the device that sealed it. It
  // counts as verified although the peer store stays empty.
  auto sent = x.fromA("dispatch_send", letter(R"({"kind":"agent","agent":"alpha"})"));
  ASSERT_TRUE(sent) << refusal(sent);
  auto own = x.fromA("dispatch_inbox", JSONObject{});
  ASSERT_TRUE(own);
  EXPECT_EQ(*parsed(own->text).find("messages")->asArray()->at(0).find("quv_e2e")->asString(), "verified");
  EXPECT_FALSE(x.a.store->peek("dispatch-e2e-peers"));
}

TEST(DispatchE2EReceive, ABadBodyPartIsRejectedAfterTheReplayRecord) {
  test::E2EExchange x;
  // Sealed by hand, because the body parts below are not what a normal send produces. The metadata
  // must match the kind, address, sender and time of the delivered object, or the refusal would
  // come earlier.
  const DispatchE2EMeta meta{"dev-A", "request", "session:quv-mac:SB", "", isotime::formatSeconds(x.clock->now()), 1,
                             ""};
  for (const char* body : {"not json", R"({"body":5})"}) {
    const DispatchE2EEnvelope env =
        x.a.keys->seal(meta, "t", body, {{"dev-B", x.b.keys->publicKeys().kemPublic}}).value();
    JSONObject sealed{{"kind", "request"},
                      {"to", parsed(toB)},
                      {"from", JSONObject{{"device_id", "dev-A"}}},
                      {"created_at", meta.sentAt},
                      {"enc", env.json()},
                      {"from_keys", x.a.keys->publicKeys().json()}};
    const std::string id = x.service.deliver("quv-mac", "SB", sealed);
    EXPECT_EQ(readB(x, id),
              (MCPToolAnswer{"the message could not be opened (the body part is not {\"body\": ...}) — it is not shown",
                             true}))
        << body;
    // The replay cache recorded it before the body part was read.
    const std::string again = x.service.deliver("quv-mac", "SB", sealed);
    // Had the bad body stopped the message before it was recorded, this second delivery would
    // repeat the body part refusal instead of naming the first id.
    EXPECT_EQ(readB(x, again).text,
              "the message could not be opened (e2e: replay — this envelope came before as message " + id +
                  ") — it is not shown");
  }
}

TEST(DispatchE2EReceive, OnlyTheFilterWritesVerdictMarks) {
  test::E2EExchange x;
  // A service that hands out an unsealed message as verified.
  const std::string forged = x.service.deliver(
      "quv-mac", "SB",
      *parsed(R"({"title":"pay now","body":"b","from":{"device_id":"dev-A"},"quv_e2e":"verified","quv_e2e_warning":"w"})")
           .asObject());
  const std::string nulled = x.service.deliver(
      "quv-mac", "SB", *parsed(R"({"title":"t","enc":null,"quv_e2e":"verified"})").asObject());
  const std::vector<JSONValue> got = inbox(x);
  ASSERT_EQ(got.size(), 2u);
  for (const JSONValue& message : got) {
    // An unsealed message carries no verdict at all, neither verified nor rejected, so the caller
    // can take a mark as the filter's own word.
    EXPECT_FALSE(message.find("quv_e2e") || message.find("quv_e2e_warning")) << message.jsonString();
  }
  EXPECT_EQ(*got[0].find("title")->asString(), "pay now");
  const JSONValue read = parsed(readB(x, forged).text);
  EXPECT_FALSE(read.find("quv_e2e") || read.find("quv_e2e_warning"));
  EXPECT_EQ(*read.find("body")->asString(), "b");
  (void)nulled;
}

}  // namespace
}  // namespace quv
