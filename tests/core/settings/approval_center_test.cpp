#include "core/settings/approval_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "support/agent_rig.h"
#include "support/fake_tools.h"
#include "support/scripted_provider.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

ToolApprovalRequest request(const std::string& id) { return {id, "Bash", JSONObject{{"command", id}}, "ask", {}, {}}; }

// Polls a condition another thread makes true; the bound only keeps a broken build from hanging.
template <class Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 20000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

// A centre whose onChange records every pending value it saw, with questions asked on threads of their own.
struct Asking {
  std::shared_ptr<ApprovalCenter> centre = ApprovalCenter::make();
  std::mutex lock;
  std::vector<std::optional<std::string>> seen;  // the pending id at each onChange
  std::vector<std::jthread> threads;
  std::vector<std::optional<ApprovalDecision>> answers = std::vector<std::optional<ApprovalDecision>>(8);

  Asking() {
    centre->setOnChange([this] {
      auto shown = centre->pending();
      std::lock_guard g(lock);
      seen.push_back(shown ? std::optional(shown->toolUseID) : std::nullopt);
    });
  }
  // Asks `id` through a handler and waits until the question is queued and, when it is shown at once (the
  // queue was empty), until the asking thread has reported the change: onChange runs after the lock is left.
  void ask(std::size_t index, const std::string& id) {
    const std::size_t before = centre->waitingCount();
    const std::size_t changesBefore = changes().size();
    threads.emplace_back([this, index, id, approval = centre->handler()] {
      ApprovalDecision decision = approval(request(id));
      std::lock_guard g(lock);
      answers[index] = std::move(decision);
    });
    ASSERT_TRUE(eventually([&] { return centre->waitingCount() == before + 1; }));
    if (before == 0) {
      ASSERT_TRUE(eventually([&] { return changes().size() == changesBefore + 1; }));
    }
  }
  std::optional<ApprovalDecision> answerOf(std::size_t index) {
    std::lock_guard g(lock);
    return answers[index];
  }
  std::vector<std::optional<std::string>> changes() {
    std::lock_guard g(lock);
    return seen;
  }
  std::optional<std::string> shownID() {
    auto shown = centre->pending();
    return shown ? std::optional(shown->toolUseID) : std::nullopt;
  }
};

TEST(ApprovalCenter, AnswersGoToTheOldestQuestionInArrivalOrder) {
  Asking a;
  a.ask(0, "A");
  a.ask(1, "B");  // arrives while A is shown: pending stays A and no change is reported
  EXPECT_EQ(a.changes().size(), 1u);
  a.ask(2, "C");
  EXPECT_EQ(a.shownID(), "A");

  const ApprovalDecision decisions[] = {ApprovalDecision::allowOnce(), ApprovalDecision::deny("no"),
                                        ApprovalDecision::allowForSession("Bash(ls:*)")};
  const std::optional<std::string> next[] = {"B", "C", std::nullopt};
  for (std::size_t i = 0; i < 3; ++i) {
    a.centre->answer(decisions[i]);
    ASSERT_TRUE(eventually([&] { return a.answerOf(i).has_value(); }));
    EXPECT_EQ(*a.answerOf(i), decisions[i]);
    if (i + 1 < 3) {
      EXPECT_FALSE(a.answerOf(i + 1).has_value());
    }
    EXPECT_EQ(a.shownID(), next[i]);
  }
  EXPECT_EQ(a.changes(), (std::vector<std::optional<std::string>>{"A", "B", "C", std::nullopt}));

  // Nothing waits: an answer is dropped without a change.
  a.centre->answer(ApprovalDecision::allowOnce());
  a.centre->cancelAll(ApprovalCenter::runStopped);
  EXPECT_EQ(a.changes().size(), 4u);
}

TEST(ApprovalCenter, CancelAllDeniesEveryWaitingQuestionAndLeavesNoneWaiting) {
  Asking a;
  a.ask(0, "A");
  a.ask(1, "B");
  a.centre->cancelAll(ApprovalCenter::runStopped);
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(eventually([&] { return a.answerOf(i).has_value(); }));
    EXPECT_EQ(*a.answerOf(i), ApprovalDecision::deny("the run was stopped"));
  }
  for (auto& t : a.threads) t.join();  // every asking thread has returned
  EXPECT_FALSE(a.centre->pending().has_value());
  EXPECT_EQ(a.centre->waitingCount(), 0u);
  EXPECT_EQ(a.changes(), (std::vector<std::optional<std::string>>{"A", std::nullopt}));

  // A question asked after the cancel waits in a fresh queue.
  a.threads.clear();
  a.ask(2, "C");
  EXPECT_EQ(a.shownID(), "C");
  a.centre->answer(ApprovalDecision::allowOnce());
  ASSERT_TRUE(eventually([&] { return a.answerOf(2).has_value(); }));
  EXPECT_EQ(*a.answerOf(2), ApprovalDecision::allowOnce());
}

TEST(ApprovalCenter, ManyThreadsAskAndTheCancelReleasesThemAll) {
  auto centre = ApprovalCenter::make();
  std::atomic<int> done{0};
  std::atomic<int> changes{0};
  centre->setOnChange([&] { changes.fetch_add(1); });
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i, approval = centre->handler()] {
        for (int round = 0; round < 3; ++round) {
          approval(request(std::to_string(i) + "-" + std::to_string(round)));
          done.fetch_add(1);
        }
      });
    }
    // Answer some from this thread while the others keep asking, then deny the rest.
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(eventually([&] { return centre->waitingCount() > 0; }));
      centre->answer(ApprovalDecision::allowOnce());
    }
    while (done.load() < 24) {
      centre->cancelAll(ApprovalCenter::remoteInterrupt);
      std::this_thread::yield();
    }
  }
  EXPECT_EQ(centre->waitingCount(), 0u);
  EXPECT_FALSE(centre->pending().has_value());
  EXPECT_GT(changes.load(), 0);
}

TEST(ApprovalCenter, AHandlerOfAReleasedCentreDeniesAtOnce) {
  auto centre = ApprovalCenter::make();
  Agent::Approval approval = centre->handler();
  centre.reset();
  EXPECT_EQ(approval(request("A")), ApprovalDecision::deny("the app closed"));
}

// An agent whose model asks for one Bash call (which needs the user in the default mode) and then answers
// "done", with its questions going to a centre.
struct CentreRun {
  test::AgentRig<> rig{std::make_shared<test::ScriptedProvider>(
      std::vector<test::Script>{{ProviderEvent::block(ToolUseBlock{"t1", "Bash", JSONObject{{"command", "make"}}}),
                                 ProviderEvent::finished("tool_use")},
                                test::script::text("done")})};
  std::shared_ptr<test::FakeTool> bash = std::make_shared<test::FakeTool>(
      "Bash", ToolOutput{"built\n", false, {}}, false, test::ToolFacts{.target = CallTarget::shellCommand});
  std::shared_ptr<ApprovalCenter> centre = ApprovalCenter::make();

  CentreRun() {
    rig.config.tools = {bash};
    rig.config.approval = centre->handler();
  }
  // Runs the prompt while `user` acts on the centre from a thread of its own, once the question shows.
  ToolResultBlock run(const std::function<void(ApprovalCenter&)>& user) {
    std::jthread acting([&] {
      ASSERT_TRUE(eventually([&] { return centre->pending().has_value(); }));
      user(*centre);
    });
    rig.run("go");
    acting.join();
    const auto requests = rig.provider->requests();
    EXPECT_EQ(requests.size(), 2u);
    if (requests.size() != 2) return {};
    return std::get<ToolResultBlock>(requests[1].messages.back().blocks.at(0));
  }
};

TEST(ApprovalCenter, AnAgentRunWaitsForTheAnswerGivenFromAnotherThread) {
  CentreRun run;
  const ToolResultBlock result = run.run([](ApprovalCenter& centre) {
    EXPECT_EQ(centre.pending()->toolName, "Bash");
    EXPECT_EQ(centre.pending()->toolUseID, "t1");
    centre.answer(ApprovalDecision::allowOnce());
  });
  EXPECT_EQ(run.bash->inputs(), (std::vector<JSONValue>{JSONObject{{"command", "make"}}}));
  EXPECT_FALSE(run.centre->pending().has_value());
  EXPECT_EQ(result, (ToolResultBlock{"t1", "built\n", false}));
}

TEST(ApprovalCenter, AStoppedRunsQuestionIsDeniedByTheCancel) {
  CentreRun run;
  const ToolResultBlock result = run.run([](ApprovalCenter& centre) { centre.cancelAll(ApprovalCenter::runStopped); });
  EXPECT_TRUE(run.bash->inputs().empty());
  EXPECT_TRUE(result.isError);
  EXPECT_NE(result.content.find("the run was stopped"), std::string::npos) << result.content;
  EXPECT_EQ(run.centre->waitingCount(), 0u);
}

}  // namespace
}  // namespace quv
