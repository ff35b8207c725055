// The WorkgroupSend tool: its own checks and texts against injected groups and sends, and end to end between two
// devices (A and B, each with its own keys and stores) on the in-memory dispatch service through the real call
// filter, with B's auto-run gate and reply tracker deciding what runs and goes without asking.
#include "engine/workgroups/workgroup_send_tool.h"

#include <gtest/gtest.h>

#include "engine/dispatch/dispatch_tools.h"
#include "engine/dispatch/e2e_exchange.h"
#include "engine/dispatch/e2e_hooks.h"
#include "engine/workgroups/member_rules.h"
#include "engine/workgroups/workgroup_gate.h"

namespace quv {
namespace {

using test::parsed;

// This session is wg-a and has no role, so texts that list the members have to show it some other
// way than by role.
std::vector<Workgroup> oneGroup() {
  return {Workgroup{"g", "wg-a", {{"wg-a", "quv-mac", "SA", true, ""}, {"wg-b", "quv-mac", "SB", false, "tester"}}}};
}

// The groups and the answer are captured by reference, so the test swaps in failures between runs
// of the same tool. The counter and the recorded sends show how far each run got.
TEST(WorkgroupSendTool, ChecksTheTitleThenListsThenBuildsThenSends) {
  int listed = 0;
  std::vector<JSONObject> sends;
  std::expected<std::vector<Workgroup>, std::string> groups = oneGroup();
  std::expected<std::string, std::string> answer = R"({"id":"m1"})";
  auto replies = std::make_shared<WorkgroupReplies>(std::make_shared<ManualClock>());
  WorkgroupSendTool tool(
      [&](const MCPCallScope&) {
        ++listed;
        return groups;
      },
      [&](const JSONObject& arguments, const MCPCallScope&) {
        // The arguments are copied before the answer is returned, so a send that fails is recorded
        // too.
        sends.push_back(arguments);
        return answer;
      },
      replies);
  EXPECT_EQ(tool.spec().name, "WorkgroupSend");
  // The address is not required by the schema, because an answer finds its requester through
  // reply_to.
  EXPECT_EQ(tool.spec().inputSchema.find("required")->jsonString(), R"(["title","body"])");
  EXPECT_FALSE(tool.isReadOnly());

  const auto run = [&](std::string_view input) { return tool.run(parsed(input), ToolContext{}, {}); };
  // Spaces and tabs alone count as an empty title, and so does a title that is not a string.
  EXPECT_EQ(run(R"({"title":" \t ","to":"wg-b"})"), ToolOutput::error("WorkgroupSend: title is empty"));
  EXPECT_EQ(run(R"({"title":3})"), ToolOutput::error("WorkgroupSend: title is empty"));
  // The title is checked before the groups are fetched, so a bad title costs no call to the
  // service.
  EXPECT_EQ(listed, 0);

  // A line break is not trimmed: the title passes and is sent as written.
  EXPECT_EQ(run(R"({"title":"\n","to":"wg-b","body":"b"})"), (ToolOutput{R"({"id":"m1"})", false, {}}));
  ASSERT_EQ(sends.size(), 1u);
  // No run was started on this tracker, so the request goes out with hop 0.
  EXPECT_EQ(JSONValue(sends[0]), parsed(R"({"to":{"kind":"workgroup_member","workgroup_id":"g","alias":"wg-b"},
    "title":"\n","body":"b","kind":"request","extensions":{"execution":{"auto":true,"workgroup_id":"g","hop":0}}})"));

  // The error lists who can be reached and marks this session as "me". The tool stops here without
  // sending, as the final count of sends confirms.
  EXPECT_EQ(run(R"({"title":"t","to":"wg-z"})").content,
            "WorkgroupSend: no other member is \"wg-z\" \u2014 workgroup wg-a (me), wg-b (tester)");
  groups = std::unexpected("quv-dispatch 서버가 없습니다");
  // A failed listing ends the run with the cause behind the tool's own prefix. A failed send,
  // below, is worded by Workgroup::sendFailure instead.
  EXPECT_EQ(run(R"({"title":"t"})"), ToolOutput::error("WorkgroupSend: quv-dispatch 서버가 없습니다"));
  groups = oneGroup();
  answer = std::unexpected("dispatch: not sent \u2014 no active session has that address");
  EXPECT_EQ(run(R"({"title":"t","to":"wg-b"})"),
            ToolOutput::error(Workgroup::sendFailure("dispatch: not sent \u2014 no active session has that address")));
  EXPECT_EQ(sends.size(), 2u);  // the failed send, nothing more
}

// The manager has no servers configured, so the run ends in an error result rather than an
// exception or a silent success.
TEST(WorkgroupSendTool, WithoutADispatchServerSaysSo) {
  auto manager = MCPManager::create({.clientName = "quv-test", .clientVersion = "1.0"});
  auto tool = WorkgroupSendTool::make(manager, std::make_shared<WorkgroupReplies>());
  EXPECT_EQ(tool->run(parsed(R"({"title":"t"})"), ToolContext{}, {}),
            ToolOutput::error("WorkgroupSend: " + DispatchError::noServer().describe()));
}

// Sessions A (SA) and B (SB) in group g with wg-c (SC, never active).
struct Members {
  Members() {
    x.service.addWorkgroup("g", {{"wg-a", "quv-mac", "SA", "orchestrator"},
                                 {"wg-b", "quv-mac", "SB", "tester"},
                                 {"wg-c", "quv-mac", "SC", ""}});
  }
  // The tool keeps a pointer to this object and a reference to the device, so both must outlive
  // it. The session id is copied.
  WorkgroupSendTool toolOf(const test::E2EDevice& device, std::string session,
                           std::shared_ptr<WorkgroupReplies> replies) {
    auto call = [this, &device, session](const std::string& name, const JSONValue& arguments) {
      return x.call(device, session, name, arguments);
    };
    return WorkgroupSendTool(
        [call](const MCPCallScope&) -> std::expected<std::vector<Workgroup>, std::string> {
          auto answer = call("dispatch_workgroups", JSONObject{});
          // A call can fail in two ways: it may be refused outright, which leaves no answer, or it
          // may return an answer flagged as an error. The send below has to check for both, in
          // that order, before it reads the text as a success.
          if (!answer) return std::unexpected(test::refusal(answer));
          return Workgroup::parse(answer->text).value();
        },
        [call](const JSONObject& arguments, const MCPCallScope&) -> std::expected<std::string, std::string> {
          auto answer = call("dispatch_send", JSONValue(arguments));
          if (!answer) return std::unexpected(test::refusal(answer));
          if (answer->isError) return std::unexpected(DispatchTools::errorText(answer->text));
          return answer->text;
        },
        std::move(replies));
  }
  std::vector<DispatchMessage> inbox(const test::E2EDevice& device, const std::string& session) {
    auto answer = x.call(device, session, "dispatch_inbox", JSONObject{});
    return DispatchInbox::read(parsed(answer.value().text)).value().messages;
  }
  std::vector<Workgroup> groupsOf(const test::E2EDevice& device, const std::string& session) {
    return Workgroup::parse(x.call(device, session, "dispatch_workgroups", JSONObject{}).value().text).value();
  }
  // Counts the dispatch_send calls that the service has recorded, so a test can show that a
  // refusal happened before anything reached it.
  std::size_t sends() { return x.service.calls("dispatch_send").size(); }

  // The exchange has to be declared before the two trackers, because their initialisers use its
  // clock and members are initialised in order of declaration.
  test::E2EExchange x;
  std::shared_ptr<WorkgroupReplies> repliesA = std::make_shared<WorkgroupReplies>(x.clock);
  std::shared_ptr<WorkgroupReplies> repliesB = std::make_shared<WorkgroupReplies>(x.clock);
};

TEST(WorkgroupSendTool, ARequestRunsOnTheMemberAndItsAnswerGoesBackWithoutAsking) {
  Members m;
  WorkgroupSendTool a = m.toolOf(m.x.a, "SA", m.repliesA);
  WorkgroupSendTool b = m.toolOf(m.x.b, "SB", m.repliesB);

  const ToolOutput sent = a.run(parsed(R"({"to":"tester","title":"check the login","body":"steps"})"), {}, {});
  ASSERT_FALSE(sent.isError) << sent.content;
  // The tool itself records the request as sent once the service has accepted it; the test makes
  // no separate call for that.
  EXPECT_EQ(m.repliesA->sent()->count(), 1u);

  auto received = m.inbox(m.x.b, "SB");
  ASSERT_EQ(received.size(), 1u);
  const DispatchMessage request = received[0];
  EXPECT_EQ(request.e2e, "verified");
  EXPECT_EQ(request.title, "check the login");
  ASSERT_TRUE(request.execution);
  // The mark arrives with hop 0, since A sent it outside a run that had taken a hop.
  EXPECT_EQ(*request.execution, (DispatchMessage::Execution{true, "g", 0}));
  const auto groupsB = m.groupsOf(m.x.b, "SB");
  // The gate resolves the sender to a member of the group, and the alias found there is the one
  // the answer will be owed to.
  const auto candidate = workgroup_gate::autoCandidate(request, groupsB);
  ASSERT_TRUE(candidate);
  EXPECT_EQ(candidate->from.alias, "wg-a");

  // B runs it at hop 1: the answer is owed and goes without asking, once (the approval uses it up, so the
  // tool then routes the answer by the log and the run's hop).
  const std::string prompt = "workgroup request " + request.id;
  // The prompt must be noted before runStarts, which looks for noted texts in the prompts and then
  // clears them. The hop is that of the request plus one: 0 + 1 = 1. The owed entry gets the same
  // value.
  m.repliesB->note(prompt, request.execution->hop + 1);
  m.repliesB->expect({request.id, "g", candidate->from.alias, request.execution->hop + 1});
  m.repliesB->runStarts({prompt});
  const JSONValue answer = JSONObject{{"reply_to", request.id}, {"title", "done"}, {"body", "all green"}};
  EXPECT_EQ(m.repliesB->allow(std::nullopt, "WorkgroupSend", answer),
            "the answer to workgroup request " + request.id + " (the user bound the group)");
  EXPECT_FALSE(m.repliesB->allow(std::nullopt, "WorkgroupSend", answer));

  // Naming a third member in "to" sends nothing.
  const auto before = m.sends();
  // The owed entry was used up by the approval above, so it is the log that still knows wg-a as
  // the requester and lets the tool see the contradiction.
  const JSONValue wrong = JSONObject{{"reply_to", request.id}, {"to", "wg-c"}, {"title", "done"}, {"body", "x"}};
  EXPECT_EQ(b.run(wrong, {}, {}),
            ToolOutput::error("WorkgroupSend: nothing was sent \u2014 reply_to " + request.id +
                              " is a request from wg-a, but to is \"wg-c\". To answer that request leave to out; for a "
                              "new request to wg-c leave reply_to out (and say in the body what it is about)"));
  EXPECT_EQ(m.sends(), before);

  // The address again comes from the log, while hop 1 now comes from B's run. That is why the run
  // had to be started with the noted prompt first.
  const ToolOutput replied = b.run(answer, {}, {});
  ASSERT_FALSE(replied.isError) << replied.content;
  EXPECT_EQ(m.repliesB->sent()->count(), 0u);  // answers are not tracked as sent requests
  auto back = m.inbox(m.x.a, "SA");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].kind, "reply");
  EXPECT_EQ(back[0].replyTo, request.id);
  EXPECT_EQ(back[0].e2e, "verified");
  // The answer carries the hop of the run that produced it, so one exchange has moved the chain
  // from 0 to 1.
  EXPECT_EQ(back[0].execution, (DispatchMessage::Execution{true, "g", 1}));
}

TEST(WorkgroupSendTool, SendsStayInsideTheGroupAndTheChainEnds) {
  Members m;
  WorkgroupSendTool a = m.toolOf(m.x.a, "SA", m.repliesA);

  // The plain dispatch tool may not leave the group.
  auto outside = m.x.fromA("dispatch_send", parsed(R"({"to":{"kind":"session","client_kind":"quv-mac","session_id":"SB"},
    "title":"t","body":"b"})"));
  // SB is the session of wg-b, yet addressing it as a plain session is still refused. Inside a
  // group the form of the address matters and not just who receives it.
  EXPECT_EQ(test::refusal(outside), Workgroup::outsideRefusal(m.groupsOf(m.x.a, "SA")));

  // A member whose session is not running: the refusal with what to do.
  const ToolOutput toC = a.run(parsed(R"({"to":"wg-c","title":"t","body":"b"})"), {}, {});
  EXPECT_TRUE(toC.isError);
  // The service's own refusal opens the text and the advice closes it, so both ends are checked
  // and the wording between them is left free.
  EXPECT_TRUE(toC.content.starts_with("dispatch: not sent \u2014 no active session has that address")) << toC.content;
  EXPECT_TRUE(toC.content.ends_with(std::string(workgroup_texts::notRunningAdvice))) << toC.content;

  // A new request from a run at hop 20 arrives unmarked, so it never runs by itself.
  m.repliesA->joinRun(20);
  const ToolOutput late = a.run(parsed(R"({"to":"wg-b","title":"again","body":"b"})"), {}, {});
  ASSERT_FALSE(late.isError) << late.content;
  auto received = m.inbox(m.x.b, "SB");
  ASSERT_EQ(received.size(), 1u);
  // The missing mark does not affect the signature check: the message is still verified and can be
  // read as usual.
  EXPECT_EQ(received[0].e2e, "verified");
  EXPECT_FALSE(received[0].execution);
  // The gate's reason says that there is no signed auto-run mark. At hop 20 the tool sends empty
  // extensions, and this is how the receiver sees them.
  EXPECT_EQ(workgroup_gate::skipReason(received[0], m.groupsOf(m.x.b, "SB")), "서명된 자동 실행 표시가 없습니다");
}

TEST(WorkgroupMemberRules, RulesFollowABackgroundMembersPrompt) {
  const std::string_view rules = workgroup_member_rules::rules();
  EXPECT_TRUE(rules.starts_with("## 워크그룹 담당 공통 규칙 (quv 내장)\n\n이 세션은 워크그룹의 담당이다. 사람 팀의 한 "
                                "사람처럼 일한다:"));
  EXPECT_NE(rules.find("요건은 오케스트레이터에게 받는다."), std::string_view::npos);
  std::size_t scalars = 0;
  // Counts characters rather than bytes by skipping UTF-8 continuation bytes, which have the form
  // 10xxxxxx. A Korean syllable takes three bytes but counts once, so the bounds below limit the
  // length of the text as read.
  for (char c : rules) scalars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  EXPECT_GE(scalars, 2300u);
  EXPECT_LE(scalars, 2600u);
  const char* titles[] = {"먼저 모두 등록", "스스로 진행", "사람 승인", "모르면 조사", "직접 협의, 조율은 오케스트레이터",
                          "절대 기다리지 않기", "바뀌었을 때만 보고", "받은 요청의 순위", "멈추고 묻는 것", "안전"};
  std::size_t at = 0;
  for (int i = 0; i < 10; ++i) {
    // The leading line break ties each numbered title to the start of a line.
    const std::string title = "\n" + std::to_string(i + 1) + ". **" + titles[i] + "**";
    const auto found = rules.find(title, at);
    ASSERT_NE(found, std::string_view::npos) << title;
    // Each search begins after the previous title, so the ten rules must also appear in this
    // order.
    at = found + title.size();
  }
  // The text is appended after a blank line as the end of the system prompt, and a trailing line
  // break would carry over into it.
  EXPECT_FALSE(rules.ends_with("\n"));

  // With the flag off, the prompt comes back unchanged, without even the separating blank line.
  EXPECT_EQ(workgroup_member_rules::system("prompt", false), "prompt");
  EXPECT_EQ(workgroup_member_rules::system("prompt", true), "prompt\n\n" + std::string(rules));
}

}  // namespace
}  // namespace quv
