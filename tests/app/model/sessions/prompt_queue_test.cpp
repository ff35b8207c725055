// The shown session's prompt queue: typing while it runs, taking the queue back, send-now, and the queue
// handed on as the next run when a run ends, also when that run cannot start.
#include <gtest/gtest.h>

#include "../send_rig.h"
#include "app/model/sessions/state/model_texts.h"
#include "engine/workgroups/workgroup_replies.h"

namespace quv::app {
namespace {

using test::SendRig;
using Texts = std::vector<std::string>;

// Ends the latest run's stream with a successful result.
void finish(SendRig& r) {
  r.feed({test::result(RunResult::Subtype::success)});
  r.feeds->back().close();
}

// A model call carries the text in one of its user messages.
bool asks(const ModelRequest& request, const std::string& wanted) {
  for (const Message& message : request.messages) {
    if (message.role != Role::user) continue;
    for (const Block& block : message.blocks) {
      const auto* text = std::get_if<TextBlock>(&block);
      if (text && text->text.find(wanted) != std::string::npos) return true;
    }
  }
  return false;
}

TEST(PromptQueue, BlankInputIsIgnoredAndAnEmptyRecallSaysNothing) {
  SendRig r;
  r.model().enqueue("typed while idle");
  EXPECT_TRUE(r.f.s().queued->empty());
  ASSERT_TRUE(r.model().send("first"));
  ASSERT_TRUE(r.started());
  r.f.s().notice = std::nullopt;
  r.model().enqueue(" \n\t ");
  EXPECT_TRUE(r.f.s().queued->empty());
  EXPECT_EQ(r.model().recallQueue(), std::nullopt);
  EXPECT_EQ(*r.f.s().notice, std::nullopt);

  r.model().enqueue("  one \n");
  r.model().enqueue("two");
  EXPECT_EQ(*r.f.s().queued, (Texts{"one", "two"}));
  EXPECT_EQ(r.model().recallQueue(), "one\ntwo");
  EXPECT_EQ(*r.f.s().notice, std::string(model_texts::queueRecalled));
  EXPECT_TRUE(r.f.s().queued->empty());
  finish(r);
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  EXPECT_EQ(r.feeds->size(), 1u);
}

TEST(PromptQueue, ThreeQueuedAtTheRunsEndBecomeTheNextRun) {
  SendRig r;
  ASSERT_TRUE(r.model().send("first"));
  ASSERT_TRUE(r.started());
  for (const char* text : {"a", "b", "c"}) r.model().enqueue(text);
  // The next run's workgroup bookkeeping sees the prompts it took over.
  const auto replies = r.f.model->topics().loops->workgroupReplies(r.id);
  replies->note("c", 7);
  finish(r);
  ASSERT_TRUE(test::pumpUntil([&] { return r.feeds->size() == 2; }));
  EXPECT_EQ(*r.prompts, (Texts{"first", "a"}));
  ASSERT_TRUE(r.f.s().runs->contains(r.id));
  EXPECT_EQ(r.f.s().runs->at(r.id)->queue->snapshot(), (Texts{"b", "c"}));
  EXPECT_EQ(*r.f.s().queued, (Texts{"b", "c"}));
  EXPECT_TRUE(r.model().isRunning());
  EXPECT_EQ(replies->runHop(), 7);
  // The new run really runs: this engine takes no queued prompts, so its end starts the next one.
  finish(r);
  ASSERT_TRUE(test::pumpUntil([&] { return r.feeds->size() == 3; }));
  EXPECT_EQ(r.prompts->back(), "b");
  EXPECT_EQ(*r.f.s().queued, Texts{"c"});
}

TEST(PromptQueue, SendNowWhileRunningStopsTheRunAndTheMergedTextRunsNext) {
  SendRig r(false);
  // The first run's model waits for a tool approval, so the run is busy when send-now comes.
  r.provider->add(test::script::toolCall("c1", "Bash", JSONObject{{"command", "touch never.txt"}}));
  r.provider->add(test::script::text("merged answer"));
  ASSERT_TRUE(r.model().send("first"));
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().pendingApproval->has_value(); }));
  r.model().enqueue("queued one");
  EXPECT_TRUE(r.model().sendNow("  the draft "));
  EXPECT_EQ(*r.f.s().notice, std::string(model_texts::sendNowStopping));
  EXPECT_EQ(*r.f.s().queued, Texts{"queued one\n\nthe draft"});
  // The stopped run ends and the merged text is the next run's prompt, asked of the model.
  ASSERT_TRUE(test::pumpUntil([&] {
    for (const ModelRequest& request : r.provider->requests()) {
      if (asks(request, "queued one\n\nthe draft")) return true;
    }
    return false;
  }));
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  EXPECT_TRUE(r.f.s().queued->empty());
  EXPECT_FALSE(std::filesystem::exists(r.meta().cwd + "/never.txt"));
}

TEST(PromptQueue, SendNowWhileIdleSendsAtOnceAndAnswersTheSend) {
  SendRig r;
  r.f.s().notice = std::nullopt;
  EXPECT_FALSE(r.model().sendNow("  "));
  EXPECT_EQ(*r.f.s().notice, std::string(model_texts::sendNowNothing));

  *r.f.setup.lspProblem = "clangd가 없습니다";
  EXPECT_FALSE(r.model().sendNow("refused"));
  EXPECT_EQ(*r.f.s().notice, "clangd가 없습니다");
  EXPECT_TRUE(r.feeds->empty());

  *r.f.setup.lspProblem = std::nullopt;
  EXPECT_TRUE(r.model().sendNow("sent"));
  ASSERT_TRUE(r.started());
  EXPECT_EQ(*r.prompts, Texts{"sent"});
}

TEST(PromptQueue, ARefusedDrainKeepsItsTextsAsTheSessionsQueue) {
  SendRig r;
  ASSERT_TRUE(r.model().send("first"));
  ASSERT_TRUE(r.started());
  r.model().enqueue("a");
  r.model().enqueue("b");
  *r.f.setup.lspProblem = "clangd가 없습니다";
  finish(r);
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  EXPECT_EQ(r.feeds->size(), 1u);
  EXPECT_EQ(*r.f.s().notice, "대기 중인 메시지 2개를 보내지 못했습니다.");
  EXPECT_EQ(*r.f.s().queued, (Texts{"a", "b"}));

  // The session's next run takes them as its queued prompts, where recall finds them.
  *r.f.setup.lspProblem = std::nullopt;
  ASSERT_TRUE(r.model().send("next"));
  ASSERT_TRUE(test::pumpUntil([&] { return r.feeds->size() == 2; }));
  EXPECT_EQ(r.f.s().runs->at(r.id)->queue->snapshot(), (Texts{"a", "b"}));
  EXPECT_EQ(*r.f.s().queued, (Texts{"a", "b"}));
  EXPECT_EQ(r.model().recallQueue(), "a\nb");
  finish(r);
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));

  // Kept again, send-now takes them with the draft; a refusal gives them back.
  r.model().enqueue("ignored: no run");
  ASSERT_TRUE(r.model().send("third"));
  ASSERT_TRUE(test::pumpUntil([&] { return r.feeds->size() == 3; }));
  r.model().enqueue("c");
  *r.f.setup.lspProblem = "clangd가 없습니다";
  finish(r);
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  EXPECT_EQ(*r.f.s().queued, Texts{"c"});
  EXPECT_FALSE(r.model().sendNow("d"));
  EXPECT_EQ(*r.f.s().queued, Texts{"c"});
  *r.f.setup.lspProblem = std::nullopt;
  EXPECT_TRUE(r.model().sendNow("d"));
  ASSERT_TRUE(test::pumpUntil([&] { return r.feeds->size() == 4; }));
  EXPECT_EQ(r.prompts->back(), "c\n\nd");
  EXPECT_TRUE(r.f.s().queued->empty());
}

}  // namespace
}  // namespace quv::app
