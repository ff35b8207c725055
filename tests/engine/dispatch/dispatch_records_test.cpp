// The dispatch service's records: which JSON reads into which record and which fails as a whole, the lenient
// address and execution mark, writing every key, and equality of canonically equivalent texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/dispatch/dispatch_records.h"

namespace quv {
namespace {

// A typing error in a literal below throws here, so it cannot pass for a record that failed to
// read.
JSONValue parsed(std::string_view text) { return JSONValue::parse(text).value(); }

using Execution = DispatchMessage::Execution;

TEST(DispatchRecords, MessagesReadWholeOrFail) {
  // The defaults describe an empty message, so a row names only what its JSON should fill in.
  struct Case {
    const char* json;
    bool reads;
    std::string id = {};
    std::string toKind = {};
    std::string toWorkgroupID = {};
    std::optional<Execution> execution = std::nullopt;
    std::size_t links = 0;
  };
  // A missing or null field reads as empty, while a wrong type fails the whole message, also
  // inside a link or the sender. The address and the execution mark are the exception: a bad part
  // there is left at its default. So workgroup_id 12 gives "" beside the kept kind, and hop "3"
  // gives 0. An empty execution object still counts as a mark, unlike a null one.
  const Case cases[] = {
      {R"({})", true},
      {R"({"id":7})", false},
      {R"({"id":null,"title":null})", true},
      {R"({"to":"session"})", true},
      {R"({"to":null})", true},
      {R"({"to":["workgroup"]})", true},
      {R"({"to":{"kind":"workgroup","workgroup_id":12}})", true, "", "workgroup"},
      {R"({"to":{"kind":"workgroup_member","workgroup_id":"g1","Kind":"x"}})", true, "", "workgroup_member", "g1"},
      {R"({"extensions":{"execution":{"hop":3}}})", true, "", "", "", Execution{false, "", 3}},
      {R"({"extensions":{"execution":{"hop":"3"}}})", true, "", "", "", Execution{false, "", 0}},
      {R"({"extensions":{"other":{}}})", true},
      {R"({"extensions":{"execution":null}})", true},
      {R"({"extensions":"execution"})", true},
      {R"({"extensions":{"execution":{}}})", true, "", "", "", Execution{false, "", 0}},
      {R"({"extensions":{"execution":{"auto":true,"workgroup_id":"g","hop":2}}})", true, "", "", "",
       Execution{true, "g", 2}},
      {R"({"links":[{"url":"https://x.test"}]})", true, "", "", "", std::nullopt, 1},
      {R"({"links":[1]})", false},
      {R"({"links":{"url":"https://x.test"}})", false},
      {R"({"links":[{"url":"u","label":3}]})", false},
      {R"({"from":{"client_kind":5}})", false},
      {R"({"from":"someone"})", false},
      {R"({"quv_e2e":true})", false},
      {R"({"ID":"x","replyTo":"y","createdAt":"z","id":"m1"})", true, "m1"},
      {R"([])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto m = DispatchMessage::read(parsed(c.json));
    ASSERT_EQ(m.has_value(), c.reads);
    // A row that must fail has nothing further to compare.
    if (!m) continue;
    EXPECT_EQ(m->id, c.id);
    EXPECT_EQ(m->toKind, c.toKind);
    EXPECT_EQ(m->toWorkgroupID, c.toWorkgroupID);
    EXPECT_EQ(m->execution, c.execution);
    EXPECT_EQ(m->links.size(), c.links);
    // Holds for the row with "replyTo" too: keys are matched exactly, so only the snake case
    // spelling would fill this field.
    EXPECT_EQ(m->replyTo, "");
    EXPECT_EQ(m->from, DispatchMessage::From{});
  }
}

TEST(DispatchRecords, LinkWithOnlyAURLHasAnEmptyLabel) {
  auto m = DispatchMessage::read(parsed(R"({"links":[{"url":"https://x.test"}]})"));
  ASSERT_TRUE(m);
  // The label is optional for reading, but a label of the wrong type fails, as the table above
  // shows.
  EXPECT_EQ(m->links[0], (DispatchMessage::Link{"https://x.test", ""}));
}

TEST(DispatchRecords, InboxesAndSessionsReadWholeOrFail) {
  struct Case {
    const char* json;
    bool reads;
  };
  // The count must be a whole number that fits, so 2.5 and 1e30 both fail. One bad message fails
  // the whole inbox, while null stands for no messages.
  for (const Case& c : {Case{R"({"messages":[]})", true}, Case{R"({"unread":2.5})", false},
                        Case{R"({"unread":"2"})", false}, Case{R"({"unread":1e30})", false},
                        Case{R"({"messages":[{"id":"a"},{"title":3}]})", false},
                        Case{R"({"messages":{}})", false}, Case{R"({"unread":4,"messages":null})", true}}) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(DispatchInbox::read(parsed(c.json)).has_value(), c.reads);
  }
  auto empty = DispatchInbox::read(parsed(R"({"messages":[]})"));
  // A missing count reads as 0.
  EXPECT_EQ(*empty, (DispatchInbox{0, {}}));

  // The persona is the lenient field here: 7 reads as "" and the session survives. A wrong type in
  // self or mode fails it, and the unknown key sessionId is ignored.
  for (const Case& c : {Case{R"({"self":"yes"})", false}, Case{R"({"persona":7,"agent":"a"})", true},
                        Case{R"({"self":true})", true}, Case{R"({"mode":["x"]})", false},
                        Case{R"({"sessionId":5})", true}}) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(DispatchActiveSession::read(parsed(c.json)).has_value(), c.reads);
  }
  EXPECT_EQ(DispatchActiveSession::read(parsed(R"({"persona":7,"agent":"a"})"))->persona, "");
  auto self = DispatchActiveSession::read(parsed(R"({"self":true})"));
  EXPECT_EQ(*self, (DispatchActiveSession{"", "", "", "", "", "", true, ""}));

  EXPECT_FALSE(DispatchSessionList::read(parsed(R"({"sessions":[{"self":1}]})")));
  // A missing list stays distinct from an empty one, so the caller has to decide what it means.
  EXPECT_EQ(DispatchSessionList::read(parsed(R"({})"))->sessions, std::nullopt);
  EXPECT_FALSE(DispatchSendAnswer::read(parsed(R"({"quv_e2e":1})")));
  // The recipients must be a list; an object fails the whole answer.
  EXPECT_FALSE(DispatchSendAnswer::read(parsed(R"({"recipients":{}})")));
}

TEST(DispatchRecords, WritingKeepsEveryKeyButTheAddressAndMark) {
  DispatchMessage m;
  m.id = "m1";
  m.from = {"quv-mac", "S1", "", ""};
  m.links = {{"https://x.test", ""}};
  m.toKind = "workgroup_member";
  m.toWorkgroupID = "g1";
  m.execution = Execution{true, "g1", 1};
  const JSONValue written = m.json();
  // Compared as text, which fixes the sorted keys and shows that empty fields are written as ""
  // and not left out. There is no "to" and no "extensions", although both were set above.
  EXPECT_EQ(written.jsonString(),
            R"({"body":"","created_at":"","from":{"agent":"","client_kind":"quv-mac","session_id":"S1","workspace":""},)"
            R"("id":"m1","kind":"","links":[{"label":"","url":"https://x.test"}],"quv_e2e":"","quv_e2e_warning":"",)"
            R"("reply_to":"","title":""})");
  auto back = DispatchMessage::read(written);
  ASSERT_TRUE(back);
  EXPECT_NE(*back, m);  // the address and the mark do not survive
  // Clearing just these three fields makes the messages equal, which proves that nothing else was
  // lost.
  m.toKind.clear();
  m.toWorkgroupID.clear();
  m.execution.reset();
  EXPECT_EQ(*back, m);

  const DispatchInbox inbox{3, {m}};
  // The round trip is exact only because m was stripped of its address and mark above.
  EXPECT_EQ(DispatchInbox::read(inbox.json()), inbox);
  const DispatchActiveSession session{"quv-mac", "S1", "a", "w", "interactive", "t", false, ""};
  EXPECT_EQ(session.json().jsonString(),
            R"({"active_since":"t","agent":"a","client_kind":"quv-mac","mode":"interactive","persona":"",)"
            R"("self":false,"session_id":"S1","workspace":"w"})");
  // A session has no field that writing drops, so it comes back equal as it is.
  EXPECT_EQ(DispatchActiveSession::read(session.json()), session);
}

TEST(DispatchRecords, CanonicallyEquivalentTextsAreEqual) {
  DispatchMessage composed;
  // The two titles differ in bytes, 5 against 6, so a plain string comparison would call them
  // different.
  composed.title = "caf\xC3\xA9";  // é as one scalar
  DispatchMessage decomposed;
  decomposed.title = "cafe\xCC\x81";  // e and a combining acute accent
  EXPECT_EQ(composed, decomposed);
  // Equivalence does not ignore accents: without the accent it is another text.
  decomposed.title = "cafe";
  EXPECT_NE(composed, decomposed);

  DispatchMessage marked = composed;
  marked.e2e = "verified";
  EXPECT_NE(composed, marked);  // the same message before and after the filter marked it

  // The same rule holds for sessions, here in the agent field.
  EXPECT_EQ((DispatchActiveSession{"k", "S", "Jos\xC3\xA9", "", "", "", false, ""}),
            (DispatchActiveSession{"k", "S", "Jose\xCC\x81", "", "", "", false, ""}));
}

}  // namespace
}  // namespace quv
