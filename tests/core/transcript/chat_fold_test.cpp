// Folding live engine events into a transcript.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/transcript/chat_transcript.h"
#include "engine/goals/goal_prompts.h"
#include "transcript_fixtures.h"

namespace quv {
namespace {

using E = EngineEvent;
using Status = ToolCard::Status;
using test::at;
using test::cardAt;
using test::kindAt;
using test::kindNames;
using Names = std::vector<std::string>;

EngineEvent text(std::string t) { return {E::TextDelta{std::move(t)}}; }
EngineEvent thinking(std::string t) { return {E::ThinkingDelta{std::move(t)}}; }
EngineEvent message(std::vector<Block> blocks) {
  return {E::AssistantMessage{Message{Role::assistant, std::move(blocks)}}};
}
// The tool name and input are fixed, as the transcript finds the card by id.
EngineEvent started(std::string id) { return {E::ToolStarted{std::move(id), "Bash", JSONObject{}}}; }
EngineEvent finished(std::string id, std::string content, bool isError = false,
                     std::vector<PreparedImage> images = {}) {
  return {E::ToolFinished{std::move(id), ToolOutput{std::move(content), isError, std::move(images)}}};
}
// The turn and token counts come back in the run summary that the end-of-run test expects.
EngineEvent result(std::optional<std::string> stopReason = std::nullopt) {
  RunResult r;
  r.numTurns = 2;
  r.usage.inputTokens = 10;
  r.stopReason = std::move(stopReason);
  return {E::Result{r}};
}
// Without a verdict the event says that judging has begun; with one it carries the outcome.
EngineEvent judged(std::string id, std::optional<AutoVerdict> verdict) {
  return {E::AutoJudged{std::move(id), std::move(verdict)}};
}

// Event number i is applied at start + i * step. With the defaults everything happens at time 0,
// so tests about durations apply their events themselves or continue on the returned transcript.
ChatTranscript fold(const std::vector<EngineEvent>& events, double start = 0, double step = 0) {
  ChatTranscript t;
  double now = start;
  for (const EngineEvent& e : events) {
    t.apply(e, at(now));
    now += step;
  }
  return t;
}

TEST(ChatFoldDeltas, DeltasGrowTheLastStreamingItem) {
  ChatTranscript t = fold({text("A"), text("B")});
  EXPECT_EQ(kindNames(t.items()), Names{"answer"});
  EXPECT_EQ(kindAt<ChatItem::Answer>(t, 0), (ChatItem::Answer{"AB", true}));

  // "B" does not join "A": a delta extends only the last item, and by then that is the thinking.
  // The two thinking deltas in a row do merge into "TU".
  t = fold({text("A"), thinking("T"), thinking("U"), text("B")});
  EXPECT_EQ(kindNames(t.items()), (Names{"answer", "thinking", "answer"}));
  EXPECT_EQ(kindAt<ChatItem::Thinking>(t, 1), (ChatItem::Thinking{"TU", true}));
  EXPECT_EQ(kindAt<ChatItem::Answer>(t, 2).text, "B");
}

TEST(ChatFoldThinking, ThinkingTimeOfTheFinishedMessage) {
  struct Case {
    std::vector<std::pair<EngineEvent, double>> events;
    std::optional<double> seconds;
  };
  const EngineEvent withThinking = message({ThinkingBlock{"th"}, TextBlock{"hi"}});
  // The time runs from the first thinking delta to the first text delta, or to the finished
  // message when no text came before it. Row one gives 4 - 0 = 4 although the message arrives at
  // 9; row two gives 9 - 0 = 9; in row three the later text at 6 does not stretch 4 - 2 = 2. A
  // message that was never streamed has no start, so no time is recorded.
  const std::vector<Case> cases = {
      {{{thinking("a"), 0}, {thinking("b"), 1}, {text("x"), 4}, {withThinking, 9}}, 4.0},
      {{{thinking("a"), 0}, {thinking("b"), 1}, {withThinking, 9}}, 9.0},
      {{{thinking("a"), 2}, {text("x"), 4}, {text("y"), 6}, {withThinking, 9}}, 2.0},
      {{{withThinking, 9}}, std::nullopt},
  };
  for (const Case& c : cases) {
    ChatTranscript t;
    for (const auto& [event, seconds] : c.events) t.apply(event, at(seconds));
    // Asserted, not just expected, because the lines below index the first item.
    ASSERT_EQ(kindNames(t.items()), (Names{"thinking", "answer"}));
    EXPECT_FALSE(t.items()[0].streaming());
    const auto found = t.thinkingSeconds().find(t.items()[0].id);
    // The time is stored under the id of the finished thinking item, which is new; looking under
    // the streamed id would find nothing.
    EXPECT_EQ(found == t.thinkingSeconds().end() ? std::nullopt : std::optional<double>(found->second), c.seconds);
  }
  // The answer's first delta ends the streamed thinking: its time is known at once, under the streamed item's
  // id, which the finished message replaces with its own.
  {
    ChatTranscript t;
    t.apply(thinking("a"), at(1));
    t.apply(text("x"), at(4));
    ASSERT_EQ(kindNames(t.items()), (Names{"thinking", "answer"}));
    // Kept now, since the item with this id is gone once the finished message arrives.
    const std::int64_t streamed = t.items()[0].id;
    EXPECT_TRUE(t.items()[0].streaming());
    EXPECT_EQ(t.thinkingSeconds(), (std::map<std::int64_t, double>{{streamed, 3.0}}));
    t.apply(text("y"), at(6));
    // Further text must not move the end: still 4 - 1 = 3, not 5.
    EXPECT_EQ(t.thinkingSeconds().at(streamed), 3.0);
    t.apply(withThinking, at(9));
    // Comparing the whole map also shows that the entry under the streamed id has been removed.
    EXPECT_EQ(t.thinkingSeconds(), (std::map<std::int64_t, double>{{t.items()[0].id, 3.0}}));
  }
  // A message without thinking records nothing and still ends the period: the next message starts afresh.
  ChatTranscript t;
  t.apply(thinking("a"), at(0));
  t.apply(message({TextBlock{"no thinking"}}), at(5));
  EXPECT_TRUE(t.thinkingSeconds().empty());
  t.apply(thinking("b"), at(20));
  t.apply(withThinking, at(23));
  // The answer is last and its thinking came directly before it, hence the id one lower. The value
  // is 23 - 20 = 3; had the first period stayed open it would have been 23.
  EXPECT_EQ(t.thinkingSeconds().at(t.items().back().id - 1), 3.0);
  // A retry ends the period too.
  ChatTranscript retried;
  retried.apply(thinking("a"), at(0));
  retried.apply(E{E::StreamRetry{"idle_timeout"}}, at(5));
  // Thinking was streamed only before the retry, so this message has no start to measure from.
  retried.apply(withThinking, at(6));
  EXPECT_TRUE(retried.thinkingSeconds().empty());
}

TEST(ChatFoldMessage, FinishedMessageReplacesStreamedItems) {
  ChatTranscript t = fold({thinking("th"), text("par"),
                           message({TextBlock{"hi"}, ThinkingBlock{"th"}, ToolUseBlock{"c1", "Read", JSONObject{}},
                                    ToolUseBlock{"c2", "Bash", JSONObject{}}})});
  // The order is that of the message's blocks, not of the stream, where thinking came first.
  EXPECT_EQ(kindNames(t.items()), (Names{"answer", "thinking", "tool", "tool"}));
  for (const ChatItem& item : t.items()) EXPECT_FALSE(item.streaming());
  EXPECT_EQ(t.items()[0].id, 2);  // ids of the dropped streaming items are not reused
  // A card exists as soon as the message names the call, before the tool has started.
  EXPECT_EQ(cardAt(t, 2).status, Status::queued);
  EXPECT_EQ(cardAt(t, 3).id, "c2");
  // A streamed answer before a tool card is dropped too, and the card stays.
  t.apply(text("after"), at(1));
  // The image separates two streamed answers, "after" and "more". The final message has to drop
  // both, not just the one at the end, while the finished items and the image stay in place.
  t.apply(finished("c1", "x", false, {{"image/png", "P", 1, 1}}), at(1));
  t.apply(text("more"), at(1));
  t.apply(message({TextBlock{"final"}}), at(2));
  EXPECT_EQ(kindNames(t.items()), (Names{"answer", "thinking", "tool", "tool", "image", "answer"}));
  EXPECT_EQ(kindAt<ChatItem::Answer>(t, 5).text, "final");
}

TEST(ChatFoldTools, CardsThroughTheirStates) {
  ChatTranscript t = fold({message({ToolUseBlock{"c1", "Bash", JSONObject{{"command", "ls"}}}})});
  // Judging without a verdict changes the status and nothing about the outcome yet.
  t.apply(judged("c1", std::nullopt), at(1));
  EXPECT_EQ(cardAt(t, 0).status, Status::judging);
  // An allowing verdict sets the start time but leaves the status at judging; running begins with
  // the started event.
  t.apply(judged("c1", AutoVerdict{AutoVerdict::Kind::allowed, "ok"}), at(2));
  EXPECT_EQ(cardAt(t, 0).autoNote, "auto 허용: ok");
  EXPECT_EQ(cardAt(t, 0).startedAt, at(2));
  EXPECT_EQ(cardAt(t, 0).status, Status::judging);
  t.apply(judged("c1", AutoVerdict{AutoVerdict::Kind::blocked, "rm"}), at(3));
  EXPECT_EQ(cardAt(t, 0).autoNote, "auto 차단: rm");
  t.apply(judged("c1", AutoVerdict{AutoVerdict::Kind::ask, "unsure"}), at(3));
  EXPECT_EQ(cardAt(t, 0).autoNote, "auto가 판단하지 못해 묻습니다: unsure");
  // The later verdicts at 3 replaced the note but did not move the start time.
  EXPECT_EQ(cardAt(t, 0).startedAt, at(2));

  // The real start resets the clock: the duration below is 12.5 - 10 = 2.5, not the 10.5 that
  // counting from the verdict at 2 would give.
  t.apply(started("c1"), at(10));
  EXPECT_EQ(cardAt(t, 0).status, Status::running);
  t.apply(finished("c1", "out"), at(12.5));
  EXPECT_EQ(cardAt(t, 0).status, Status::done);
  EXPECT_EQ(cardAt(t, 0).took, 2.5);
  EXPECT_EQ(cardAt(t, 0).output, "out");

  // A result before the start gives 0; a card never started gets no duration; an exit code fails it.
  t.apply(message({ToolUseBlock{"c2", "Bash", JSONObject{}}, ToolUseBlock{"c3", "Read", JSONObject{}}}), at(20));
  t.apply(started("c2"), at(30));
  // The error flag is false here; the exit code line in the output is what makes the card fail.
  // The difference 29 - 30 is negative and is raised to 0.
  t.apply(finished("c2", "x\n(exit code 3)"), at(29));
  // This card fails through the flag instead, and without a start it has no duration to compute.
  t.apply(finished("c3", "y", true), at(31));
  EXPECT_EQ(cardAt(t, 1).took, 0.0);
  EXPECT_EQ(cardAt(t, 1).status, Status::failed);
  EXPECT_EQ(cardAt(t, 2).took, std::nullopt);
  EXPECT_EQ(cardAt(t, 2).status, Status::failed);

  // Images of a result follow at the end, also for an unknown card.
  const ChatTranscript before = t;
  t.apply(finished("nobody", "z", false, {{"image/png", "A", 1, 1}, {"image/gif", "B", 1, 1}}), at(40));
  // Two more items are the two images: no card is made up for the unknown id.
  EXPECT_EQ(t.items().size(), before.items().size() + 2);
  EXPECT_EQ(kindAt<ChatItem::Image>(t, 3).image, (ChatImage{"image/png", "A", true}));
  EXPECT_EQ(kindAt<ChatItem::Image>(t, 4).image, (ChatImage{"image/gif", "B", true}));
  // Start and judging events for an unknown id are ignored, so the count stays the same.
  t.apply(started("nobody"), at(41));
  t.apply(judged("nobody", std::nullopt), at(41));
  EXPECT_EQ(t.items().size(), before.items().size() + 2);
}

TEST(ChatFoldNotices, EventsThatAddItemsOrNothing) {
  // 190 letters and 13 Korean characters make 203, and the notice keeps 200 of them: the last
  // three are cut, without an ellipsis. The mix shows that the limit counts characters and not
  // bytes.
  const std::string longText = std::string(190, 'x') + "한국어로된긴오류문장입니다";
  struct Case {
    EngineEvent event;
    Names kinds;
    std::string text;  // of the last item (a compaction's trigger), when it has one
  };
  // Task ids are gathered from the marked notification lines, so bare "task_id=a1" adds nothing.
  // Of the goal turns only the wind-down prompt is shown. A wait is rounded up to whole seconds,
  // 6.2 to 7, and a wait of 0 gets wording without a number. The last four events leave the
  // transcript untouched.
  const std::vector<Case> cases = {
      {{E::Compacted{"auto"}}, {"compacted"}, "auto"},
      {{E::CompactFailed{longText}},
       {"notice"},
       "자동 압축에 실패해 압축하지 않고 계속합니다: " + std::string(190, 'x') + "한국어로된긴오류문장"},
      {{E::QueuedPrompt{"and also this"}}, {"user"}, "and also this"},
      {{E::TaskNotification{"[background task notification] task_id=a1 status=completed\n"
                            "[background task notification] task_id=b2 x"}},
       {"task"},
       "↳ 끝난 작업의 결과를 모델에 전했습니다: a1, b2"},
      {{E::TaskNotification{"task_id=a1"}}, {}, ""},
      {{E::GoalTurn{goals::windDownPrompt(goals::GoalRecord::make("g", "o", WallTime{}))}},
       {"goal"},
       "예산을 다 써서 인계 요약을 요청합니다"},
      {{E::GoalTurn{"keep going"}}, {}, ""},
      {{E::StreamRetry{"idle_timeout"}}, {"notice"}, "모델 응답이 멈춰 다시 요청합니다"},
      {{E::StreamRetry{"cut"}}, {"notice"}, "모델 응답이 중간에 끊겨 다시 요청합니다"},
      {{E::RateLimitWait{6.2}}, {"notice"}, "요청이 너무 많아 7초 기다렸다가 다시 보냅니다."},
      {{E::RateLimitWait{0}}, {"notice"}, "요청이 너무 많아 잠시 기다렸다가 다시 보냅니다."},
      {{E::PermissionWaited{"c", 3}}, {}, ""},
      {{E::ToolEnded{"c", 1}}, {}, ""},
      {{E::DiagnosticsInjected{"[lsp diagnostics] x"}}, {}, ""},
      {{E::CallUsage{Usage{1, 2}}}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event.kindName());
    ChatTranscript t;
    t.apply(c.event, at(0));
    EXPECT_EQ(kindNames(t.items()), c.kinds);
    if (t.items().empty()) {
      // Compares the whole transcript, not just its items, so a silent change of other state would
      // be noticed.
      EXPECT_EQ(t, ChatTranscript());
      continue;
    }
    // The lambda is compiled for each kind of item, so the field is tested for first: a compaction
    // has a trigger where others have text, and a kind with neither is checked by its name alone.
    std::visit(
        [&](const auto& kind) {
          if constexpr (requires { kind.text; }) {
            EXPECT_EQ(kind.text, c.text);
          }
          if constexpr (requires { kind.trigger; }) {
            EXPECT_EQ(kind.trigger, c.text);
          }
        },
        t.items().back().kind);
  }
  ChatTranscript retried = fold({text("partial"), thinking("t"), E{E::StreamRetry{"idle_timeout"}}});
  EXPECT_EQ(kindNames(retried.items()), Names{"notice"});
  // The two dropped items had used ids 0 and 1.
  EXPECT_EQ(retried.items()[0].id, 2);
}

TEST(ChatFoldResult, RunEndClosesCardsAndStreaming) {
  ChatTranscript t = fold({message({ToolUseBlock{"c1", "Bash", JSONObject{}}, ToolUseBlock{"c2", "Edit", JSONObject{}},
                                    ToolUseBlock{"c3", "Read", JSONObject{}}})});
  // Leaves the three cards in different states before the run ends: c1 running, c2 waiting for
  // approval and c3 done.
  t.apply(started("c1"), at(1));
  t.markWaiting("c2", true, at(1));
  t.apply(finished("c3", "fine"), at(2));
  // The approval answer comes with an output already (a denied call).
  t.apply(text("partial answer"), at(3));
  // The end of the run closes whatever is open. Unfinished cards fail, the finished one is left
  // alone, and the partial answer stops streaming but keeps its text, although no finished message
  // came for it.
  t.apply(result(), at(4));
  EXPECT_EQ(cardAt(t, 0).status, Status::failed);
  // A card without output gets this fixed text so that the failure explains itself.
  EXPECT_EQ(cardAt(t, 0).output, "interrupted before completion");
  // No duration is set even though the card started at 1 and the run ended at 4, as the call
  // itself never reported an end.
  EXPECT_EQ(cardAt(t, 0).took, std::nullopt);
  EXPECT_EQ(cardAt(t, 1).status, Status::failed);
  EXPECT_EQ(cardAt(t, 2).status, Status::done);
  EXPECT_EQ(kindAt<ChatItem::Answer>(t, 3), (ChatItem::Answer{"partial answer", false}));
  EXPECT_EQ(kindAt<ChatItem::Result>(t, 4).summary, (RunSummary{RunResult::Subtype::success, 2, Usage{10, 0}, {}}));

  // A late result after the run's end overwrites the failure.
  t.apply(finished("c1", "late"), at(9));
  EXPECT_EQ(cardAt(t, 0).status, Status::done);
  EXPECT_EQ(cardAt(t, 0).output, "late");

  ChatTranscript waiting = fold({message({ToolUseBlock{"w", "Bash", JSONObject{}}})});
  waiting.markWaiting("w", true, at(0));
  waiting.apply(finished("w", "denied by user", true), at(1));
  // Puts the card back to waiting after its output has arrived, so the run's end meets an open
  // card that already has text. That text must survive; the fixed interruption text is for cards
  // with none.
  waiting.markWaiting("w", true, at(1));
  waiting.apply(result(), at(2));
  EXPECT_EQ(cardAt(waiting, 0).output, "denied by user");
  EXPECT_EQ(cardAt(waiting, 0).status, Status::failed);
}

TEST(ChatFoldResult, StopReasonNotices) {
  struct Case {
    std::optional<std::string> stopReason;
    Names kinds;
    std::string notice;
  };
  // The notice goes before the result item, so the reason is read before the summary. Ordinary
  // stop reasons and a missing one add no notice, which the rows mark with an empty text.
  const std::vector<Case> cases = {
      {"max_tokens",
       {"notice", "result"},
       "응답이 출력 한도에 걸려 잘렸습니다 — 이어서 쓰라고 하거나 /compact 뒤 다시 요청하세요"},
      {"pseudo_tool_call",
       {"notice", "result"},
       "모델이 도구를 호출하지 않고 글자로 답했습니다. 이 모델이 도구 호출을 지원하는지 확인해 주세요."},
      {"end_turn", {"result"}, ""},
      {std::nullopt, {"result"}, ""},
  };
  for (const Case& c : cases) {
    ChatTranscript t;
    t.apply(result(c.stopReason), at(0));
    EXPECT_EQ(kindNames(t.items()), c.kinds);
    if (!c.notice.empty()) {
      EXPECT_EQ(kindAt<ChatItem::Notice>(t, 0).text, c.notice);
    }
  }
  // A failed run still yields a result item, with the error message carried in its summary and no
  // separate notice at the front.
  RunResult failed;
  failed.subtype = RunResult::Subtype::error;
  failed.errorMessage = "HTTP 500";
  ChatTranscript t;
  t.apply(E{E::Result{failed}}, at(0));
  EXPECT_EQ(kindAt<ChatItem::Result>(t, 0).summary.message, "HTTP 500");
}

}  // namespace
}  // namespace quv
