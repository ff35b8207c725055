// The reply and hand-off tracker: which dispatch sends and WorkgroupSends go without asking, each owed answer and
// hand-off used once (also when threads race for them), the routing of answers and the hop of a run.
#include "engine/workgroups/workgroup_replies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "engine/mcp/mcp_tool.h"

namespace quv {
namespace {

JSONValue parsed(std::string_view text) { return JSONValue::parse(text).value(); }

// g: this session (the orchestrator) and wg-a (dev), wg-b (qa), wg-c (qa).
Workgroup group() {
  // The group is shaped for the lookups below. Two members share the role qa, so that role names
  // nobody in particular, while "Dev" has a capital so that lookups by "dev" and "DEV" have to
  // fold case.
  return Workgroup{"g", "wg-o",
                   {{"wg-o", "quv-mac", "O", true, "orchestrator"},
                    {"wg-a", "quv-mac", "A", false, "Dev"},
                    {"wg-b", "quv-mac", "B", false, "qa"},
                    {"wg-c", "quv-mac", "C", false, "qa"}}};
}

// Both parameters are spliced in as raw JSON, so callers pass complete values. An empty extensions
// leaves the key out altogether, which the matcher treats differently from an empty object.
std::string reply(std::string_view extensions, std::string_view to = R"({"kind":"workgroup_member","workgroup_id":"g","alias":"wg-a"})") {
  std::string out = R"({"kind":"reply","reply_to":"r1","title":"t","to":)" + std::string(to);
  if (!extensions.empty()) out += ",\"extensions\":" + std::string(extensions);
  return out + "}";
}
// The hop is inserted as JSON text rather than as a number, which lets the cases below write 3.0,
// 1e9 or a quoted "3". The extra text lands inside execution, right after the hop, and therefore
// has to begin with its own comma.
std::string mark(std::string_view hop, std::string_view extra = "") {
  return R"({"execution":{"auto":true,"workgroup_id":"g","hop":)" + std::string(hop) + std::string(extra) + "}}";
}

// Each refused case departs from an accepted answer in one respect. The hop is compared as a
// number, so 3.0 equals 3 but the string "3" does not. An additional key inside execution,
// extensions or to is enough to refuse, because such a call would go out without the user being
// asked.
TEST(WorkgroupReplies, AnAnswerMatchesOnlyItsExactShape) {
  const WorkgroupReply owed{"r1", "g", "wg-a", 3};
  struct Case {
    std::string arguments;
    bool matches;
  };
  for (const Case& c : std::vector<Case>{
           {reply(mark("3")), true},
           {reply(mark("3.0")), true},
           {reply(mark("3.5")), false},
           {reply(mark("4")), false},
           {reply(mark("-1")), false},
           {reply(mark("1e9")), false},
           {reply(mark("\"3\"")), false},
           {reply(mark("3", R"(,"x":1)")), false},
           {reply(R"({"execution":{"auto":"true","workgroup_id":"g","hop":3}})"), false},
           {reply(R"({"execution":{"auto":true,"workgroup_id":"g","hop":3},"more":{}})"), false},
           {reply(""), false},
           {reply(mark("3"), R"({"kind":"workgroup_member","workgroup_id":"g","alias":"wg-a","x":1})"), false},
           {reply(mark("3"), R"({"kind":"workgroup_member","workgroup_id":"g","alias":"wg-b"})"), false},
           {reply(mark("3"), R"({"kind":"workgroup","workgroup_id":"g"})"), false},
           {R"({"kind":"request","reply_to":"r1","to":{"kind":"workgroup_member","workgroup_id":"g","alias":"wg-a"},"extensions":)" + mark("3") + "}", false},
           {R"({"kind":"reply","reply_to":"r2","to":{"kind":"workgroup_member","workgroup_id":"g","alias":"wg-a"},"extensions":)" + mark("3") + "}", false},
       }) {
    EXPECT_EQ(owed.matches(parsed(c.arguments)), c.matches) << c.arguments;
  }
  // From the chain limit on, an answer carries no mark at all.
  const WorkgroupReply atLimit{"r1", "g", "wg-a", 20};
  // Hop 20 is the chain limit. There the extensions key must be absent: a mark with hop 20 is
  // refused and so is an empty object.
  EXPECT_TRUE(atLimit.matches(parsed(reply(""))));
  EXPECT_FALSE(atLimit.matches(parsed(reply(mark("20")))));
  EXPECT_FALSE(atLimit.matches(parsed(reply("{}"))));
  // Hop 19 is the last one that still needs the mark, which pins the limit from the other side.
  EXPECT_TRUE((WorkgroupReply{"r1", "g", "wg-a", 19}).matches(parsed(reply(mark("19")))));
  // An entry with an empty alias matches nothing, even when the address carries the same empty
  // alias.
  EXPECT_FALSE((WorkgroupReply{"r1", "g", "", 3}).matches(parsed(reply(mark("3"), R"({"kind":"workgroup_member","workgroup_id":"g","alias":""})"))));
}

TEST(WorkgroupReplies, OwedAnswersAreApprovedOnceAndLogged) {
  WorkgroupReplies replies;
  const std::optional<std::string> tool = "mcp__dispatch__dispatch_send";
  replies.expect({"r1", "g", "wg-a", 3});
  const JSONValue answer = parsed(reply(mark("3")));
  // The called name must equal the known send tool in full, so a tool of the same short name on
  // another server does not qualify. With no known send tool, as in the next check, even the right
  // name is refused.
  EXPECT_FALSE(replies.allow(tool, "mcp__other__dispatch_send", answer));
  EXPECT_FALSE(replies.allow(std::nullopt, *tool, answer));
  EXPECT_FALSE(replies.allow(tool, *tool, parsed(reply(mark("2")))));  // wrong hop: asks, and stays owed
  // An approval returns the text to log and uses up the owed entry in the same call, which is why
  // repeating the identical call gets nothing. The refusals above left the entry in place.
  EXPECT_EQ(replies.allow(tool, *tool, answer), "the answer to workgroup request r1 (the user bound the group)");
  EXPECT_FALSE(replies.allow(tool, *tool, answer));

  // The agent's hook asks the same record.
  auto shared = std::make_shared<WorkgroupReplies>();
  shared->expect({"r1", "g", "wg-a", 3});
  // The hook shares ownership of the tracker instead of copying it, so an approval given through
  // the hook spends the same entry that allow() would.
  const auto allowed = WorkgroupReplies::hook(shared, tool);
  EXPECT_FALSE(allowed("Bash", answer));
  EXPECT_TRUE(allowed(*tool, answer));
  EXPECT_FALSE(allowed(*tool, answer));

  // 51 requests: 50 logged (the one sorting first is gone), all 51 owed.
  WorkgroupReplies many;
  // Ids of two digits sort the same way as strings and as numbers, so id10 sorts first and is the
  // one dropped from the log when the 51st request arrives. The owed list is not cut along with
  // it.
  for (int i = 10; i <= 60; ++i) many.expect({"id" + std::to_string(i), "g", "wg-a", 1});
  EXPECT_EQ(many.logged(), 50u);
  EXPECT_EQ(many.owed().size(), 51u);
  // The owed entry still routes the answer; with its log entry gone, a "to" naming another member is not
  // refused.
  const JSONValue first = JSONObject{{"reply_to", "id10"}, {"to", "wg-b"}, {"title", "t"}};
  const auto built = many.build(first, {group()});
  ASSERT_TRUE(built);
  EXPECT_EQ(built->at("to"), parsed(R"({"kind":"workgroup_member","workgroup_id":"g","alias":"wg-a"})"));
  // id11 is still in the log with wg-a as its requester, so naming wg-b contradicts the record and
  // nothing is built.
  EXPECT_FALSE(many.build(JSONObject{{"reply_to", "id11"}, {"to", "wg-b"}, {"title", "t"}}, {group()}));
}

TEST(WorkgroupReplies, AnOrchestratorHandsOffOncePerOtherMember) {
  // The role must be spelled exactly "orchestrator"; unlike the lookup of a member's role, this
  // check does not fold case.
  EXPECT_FALSE(WorkgroupHands::make("Orchestrator", group(), 2));
  // Hand-offs leave one hop above the run's own. From hop 19 they would be at 20, the chain limit,
  // so no hands are made.
  EXPECT_FALSE(WorkgroupHands::make("orchestrator", group(), 19));
  const auto hands = WorkgroupHands::make("orchestrator", group(), 2);
  ASSERT_TRUE(hands);
  // The session's own alias wg-o is left out and the role keys are in lower case. The two closing
  // threes come from different sums: the hop is 2 + 1, and the number of hand-offs left is one for
  // each of the three other members.
  EXPECT_EQ(*hands, (WorkgroupHands{"g", {"wg-a", "wg-b", "wg-c"}, {{"dev", {"wg-a"}}, {"qa", {"wg-b", "wg-c"}}}, 3, 3}));

  WorkgroupReplies replies;
  replies.setHands(hands);
  const std::optional<std::string> tool = "send";
  const auto request = [](std::string_view alias, std::string_view hop) {
    return parsed(R"({"kind":"request","title":"t","to":{"kind":"workgroup_member","workgroup_id":"g","alias":")" +
                  std::string(alias) + R"("},"extensions":)" + mark(hop) + "}");
  };
  // The request has to carry the hop of the hand-off, 3, and not the 2 of the run that makes it.
  EXPECT_FALSE(replies.allow(tool, "send", request("wg-a", "2")));
  EXPECT_FALSE(replies.allow(tool, "send", request("wg-z", "3")));
  // A raw dispatch call without a kind is not taken for a hand-off, although address and mark are
  // right.
  EXPECT_FALSE(replies.allow(tool, "send", parsed(R"({"title":"t","to":{"kind":"workgroup_member","workgroup_id":"g","alias":"wg-a"},"extensions":)" + mark("3") + "}")));
  const std::string handed = "the orchestrator hands a part to a member of workgroup g (the user bound the group)";
  // Each alias is used up separately, so three hand-offs pass in a row and a second one to wg-a is
  // refused.
  for (const char* alias : {"wg-a", "wg-b", "wg-c"}) EXPECT_EQ(replies.allow(tool, "send", request(alias, "3")), handed);
  EXPECT_FALSE(replies.allow(tool, "send", request("wg-a", "3")));

  // WorkgroupSend: by alias, by the one member of a role (any case); a shared role, all and a reply that is not
  // owed ask.
  replies.setHands(hands);
  // The three refusals here spend nothing: the calls after them still reach each of the three
  // members once.
  EXPECT_FALSE(replies.allow(tool, "WorkgroupSend", parsed(R"({"to":"qa"})")));
  EXPECT_FALSE(replies.allow(tool, "WorkgroupSend", parsed(R"({"to":"all"})")));
  EXPECT_FALSE(replies.allow(tool, "WorkgroupSend", parsed(R"({"to":"wg-a","reply_to":"r9"})")));
  EXPECT_EQ(replies.allow(tool, "WorkgroupSend", parsed(R"({"to":"DEV"})")),
            "the orchestrator hands a part to wg-a (the user bound the group and allowed it)");
  // WorkgroupSend is recognised by its own name, so it can be approved even when no dispatch send
  // tool is known.
  EXPECT_EQ(replies.allow(std::nullopt, "WorkgroupSend", parsed(R"({"to":"wg-b"})")),
            "the orchestrator hands a part to wg-b (the user bound the group and allowed it)");
  EXPECT_TRUE(replies.allow(std::nullopt, "WorkgroupSend", parsed(R"({"to":"wg-c"})")));
  // The earlier hand-off to "DEV" already used up wg-a. Role and alias lead to the same entry.
  EXPECT_FALSE(replies.allow(std::nullopt, "WorkgroupSend", parsed(R"({"to":"wg-a"})")));
  replies.expect({"r1", "g", "wg-a", 3});
  // The reply_to alone is enough here, since build() takes the address and the hop from the owed
  // entry.
  EXPECT_EQ(replies.allow(std::nullopt, "WorkgroupSend", parsed(R"({"reply_to":"r1"})")),
            "the answer to workgroup request r1 (the user bound the group)");
}

TEST(WorkgroupReplies, RacingCallsUseEachAnswerAndHandOffOnce) {
  WorkgroupReplies replies;
  replies.expect({"r1", "g", "wg-a", 3});
  auto hands = *WorkgroupHands::make("orchestrator", group(), 2);
  // With a single hand-off left, the eight threads compete for one count as well as for one
  // member.
  hands.left = 1;
  replies.setHands(hands);
  std::atomic<int> answers = 0, handOffs = 0;
  // The latch holds the threads until all eight have arrived, so the calls overlap instead of
  // running one after another as threads are created.
  std::latch start(8);
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference and has to outlive the threads.
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      if (replies.allow(std::nullopt, "WorkgroupSend", parsed(R"({"reply_to":"r1"})"))) ++answers;
      // Odd threads name the member by alias and even ones by role, so the race also covers two
      // spellings of one target.
      if (replies.allow(std::nullopt, "WorkgroupSend", parsed(i % 2 ? R"({"to":"wg-a"})" : R"({"to":"dev"})"))) ++handOffs;
    });
  }
  // Destroying a jthread joins it. Without this the counters could be read while calls are still
  // running.
  threads.clear();
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(handOffs, 1);
}

TEST(WorkgroupReplies, ARunTakesTheHopOfItsPrompts) {
  WorkgroupReplies replies;
  replies.note("request A", 3);
  replies.note("request B", 5);
  // A noted text counts when it occurs anywhere within a prompt, here between other lines. Request
  // B is not in the prompt, so its hop 5 has no effect.
  replies.runStarts({"intro\nrequest A\n"});
  EXPECT_EQ(replies.runHop(), 3);
  // Joining can raise the hop of a run but not lower it: 2 leaves it at 3, then 6 lifts it to 6.
  replies.joinRun(2);
  EXPECT_EQ(replies.runHop(), 3);
  replies.joinRun(6);
  EXPECT_EQ(replies.runHop(), 6);
  replies.runStarts({"request B"});  // noted was cleared by the last start
  EXPECT_EQ(replies.runHop(), 0);
  replies.note("x", 4);
  replies.note("y", 7);
  replies.runStarts({"x", "then y"});
  // With several matching prompts the highest hop wins, here 7 over 4.
  EXPECT_EQ(replies.runHop(), 7);
}

TEST(WorkgroupReplies, BuildsTheArgumentsOfAWorkgroupSend) {
  const std::vector<Workgroup> groups{group()};
  WorkgroupReplies replies;
  replies.expect({"r1", "g", "wg-a", 4});

  // An owed answer goes to its requester with the owed hop, whether "to" is left out or names it by role.
  for (const char* to : {"", "dev", "wg-a (Dev)"}) {
    // The numeric body is not an error but becomes an empty string, and the spaces around the
    // title are kept.
    const JSONValue input = JSONObject{{"reply_to", "r1"}, {"to", to}, {"title", " t "}, {"body", 7}};
    const auto built = replies.build(input, groups);
    ASSERT_TRUE(built) << to;
    // The hop 4 comes from the owed entry. No run has been started on this tracker, so the run's
    // hop could not supply it.
    EXPECT_EQ(JSONValue(*built), parsed(R"({"to":{"kind":"workgroup_member","workgroup_id":"g","alias":"wg-a"},
      "title":" t ","body":"","kind":"reply","reply_to":"r1","extensions":)" + mark("4") + "}"))
        << to;
  }
  const auto refused = replies.build(parsed(R"({"reply_to":"r1","to":"wg-b","title":"t"})"), groups);
  EXPECT_EQ(refused.error().description,
            "WorkgroupSend: nothing was sent \u2014 reply_to r1 is a request from wg-a, but to is \"wg-b\". To answer "
            "that request leave to out; for a new request to wg-b leave reply_to out (and say in the body what it is "
            "about)");

  // An unknown reply_to is a reply with the input's own address.
  const auto unknown = replies.build(parsed(R"({"reply_to":"r7","to":"qa","title":"t"})"), groups);
  // With no record of r7 the address goes through the ordinary lookup, where a shared role is an
  // error that lists the candidates.
  EXPECT_EQ(unknown.error().description, "WorkgroupSend: 2 members are qa (wg-b, wg-c) \u2014 name one by alias");
  const auto unknownToAll = replies.build(parsed(R"({"reply_to":"r7","title":"t"})"), groups);
  // Leaving "to" out addresses the whole group when no record supplies a requester, yet the kind
  // stays reply.
  EXPECT_EQ(unknownToAll->at("kind"), JSONValue("reply"));
  EXPECT_EQ(unknownToAll->at("to"), parsed(R"({"kind":"workgroup","workgroup_id":"g"})"));

  // A new request carries the run's hop; at the chain limit it carries an empty "extensions", which the send
  // path leaves alone, and an answer carries none.
  replies.joinRun(19);
  // A new request takes the run's hop unchanged. The step up by one happens where the receiver
  // starts its run.
  EXPECT_EQ(*replies.build(parsed(R"({"to":"all","title":"t"})"), groups)->at("extensions").find("execution")->find("hop"),
            JSONValue(19));
  replies.joinRun(20);
  const auto late = replies.build(parsed(R"({"to":"all","title":"t"})"), groups);
  EXPECT_EQ(late->at("extensions"), JSONValue(JSONObject{}));
  EXPECT_EQ(late->at("kind"), JSONValue("request"));
  const auto lateAnswer = replies.build(parsed(R"({"reply_to":"r7","to":"wg-b","title":"t"})"), groups);
  EXPECT_FALSE(lateAnswer->contains("extensions"));
  replies.expect({"r8", "g", "wg-b", 20});
  // The owed hop of 20 yields no extensions key, which is the shape matches() demands at the
  // limit.
  EXPECT_FALSE(replies.build(parsed(R"({"reply_to":"r8","title":"t"})"), groups)->contains("extensions"));
}

TEST(WorkgroupReplies, FindsTheDispatchSendTool) {
  auto definition = [](std::string name) { return MCPToolDefinition{std::move(name), "", JSONObject{}}; };
  std::vector<std::shared_ptr<Tool>> tools{
      std::make_shared<MCPTool>("plain", definition("dispatch_send"), nullptr),
      std::make_shared<MCPTool>("dispatch", definition("dispatch_inbox"), nullptr, std::nullopt, true),
  };
  // Neither tool qualifies: the first has the right tool name on another server, the second is on
  // the dispatch server but is a different tool.
  EXPECT_FALSE(WorkgroupReplies::sendTool(tools));
  tools.push_back(std::make_shared<MCPTool>("dispatch", definition("dispatch_send"), nullptr, std::nullopt, true));
  EXPECT_EQ(WorkgroupReplies::sendTool(tools), "mcp__dispatch__dispatch_send");
}

}  // namespace
}  // namespace quv
