#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../model_fixture.h"
#include "app/model/app_model.h"
#include "support/app/event_loop.h"

namespace quv::app {
namespace {

// The runner calls back from its own threads, also after the model is gone: each call must reach the model
// on the GUI thread or, once it is gone, do nothing.
TEST(SubagentCallbacks, FromManyThreadsAlsoAfterTheModelIsGone) {
  test::ModelFixture f;
  AppModel& model = f.make();
  model.setSelectedID("parent");
  auto [changed, taskEvent] = model.subagentCallbacks();
  SessionEvent event;
  event.type = SessionEvent::Kind::taskStarted;

  std::atomic<int> sent{0};
  std::atomic<bool> stop{false};
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, changed = changed, taskEvent = taskEvent] {
      while (!stop.load()) {
        changed();
        taskEvent("parent", event);
        taskEvent("other", event);
        ++sent;
      }
    });
  }
  // The calls reach the model on this thread.
  const auto reached = [&] {
    int liveRuns = 0;
    int transcript = 0;
    for (const auto& field : f.changed) {
      liveRuns += field.is(SessionsField::liveRuns) ? 1 : 0;
      transcript += field.is(SessionsField::transcript) ? 1 : 0;
    }
    return liveRuns > 50 && transcript > 50;
  };
  ASSERT_TRUE(test::pumpUntil([&] { return sent.load() > 400 && reached(); }));

  f.model.reset();  // the threads go on calling
  const int after = sent.load();
  ASSERT_TRUE(test::pumpUntil([&] { return sent.load() > after + 400; }));
  stop = true;
  threads.clear();
  test::pumpTurns(3);
}

}  // namespace
}  // namespace quv::app
