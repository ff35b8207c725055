/*
 * Checks that values tied to a publisher announce their changes by field, and that a coalescer
 * gathers such announcements into one refresh. Publishing is immediate, so those tests read their
 * records without pumping. The coalescer waits for the event loop, so its tests have to turn it
 * first.
 */
#include "app/model/runtime/published.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/model/runtime/refresh_coalescer.h"
#include "support/app/event_loop.h"

namespace quv::app {
namespace {

// Two topics, each with its own field enum, as model topics declare them.
enum class RunField { count, title, log };
enum class AccountField { count };

struct RunTopic {
  // Declared first because the fields below are initialised with it.
  Publisher publisher;
  Published<int> count{publisher, RunField::count};
  Published<std::string> title{publisher, RunField::title};
  Published<std::vector<std::string>> log{publisher, RunField::log};
};

// Counts copies, to show an in-place change copies nothing.
struct Heavy {
  static inline int copies = 0;
  std::vector<int> items;
  Heavy() = default;
  // Only the copy operations count; the defaulted moves leave the counter alone.
  Heavy(const Heavy& o) : items(o.items) { ++copies; }
  Heavy& operator=(const Heavy& o) {
    items = o.items;
    ++copies;
    return *this;
  }
  Heavy(Heavy&&) = default;
  Heavy& operator=(Heavy&&) = default;
};

TEST(Published, EachChangeEmitsOneChangedNamingTopicAndField) {
  RunTopic topic;
  std::vector<Field> seen;
  QObject::connect(&topic.publisher, &Publisher::changed, [&](Field f) { seen.push_back(f); });
  topic.count = 1;
  topic.count = 1;  // a plain assignment always tells
  EXPECT_FALSE(topic.title.setIfChanged(""));  // the same value: nothing
  EXPECT_TRUE(topic.title.setIfChanged("run"));
  topic.log.modify([](auto& lines) { lines.push_back("a"); });
  // Two assignments to count, one title change and one log change; the title set to its present
  // value adds nothing.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen[0].is(RunField::count));
  EXPECT_TRUE(seen[2].is(RunField::title));
  EXPECT_TRUE(seen[3].is(RunField::log));
  EXPECT_EQ(*topic.log, (std::vector<std::string>{"a"}));
  // The same number in another topic's enum is another field.
  EXPECT_NE(Field::of(RunField::count), Field::of(AccountField::count));
  EXPECT_FALSE(seen[0].is(AccountField::count));
}

TEST(Published, ModifyChangesInPlaceWithoutACopy) {
  Publisher publisher;
  Published<Heavy> heavy{publisher, RunField::log};
  int emitted = 0;
  QObject::connect(&publisher, &Publisher::changed, [&](Field) { ++emitted; });
  // The counter is static and shared by all instances, so it starts afresh here.
  Heavy::copies = 0;
  heavy.modify([](Heavy& h) {
    for (int i = 0; i < 100; ++i) h.items.push_back(i);
  });
  EXPECT_EQ(Heavy::copies, 0);
  // The hundred insertions happen within one modify(), so they are told as one change.
  EXPECT_EQ(emitted, 1);
  EXPECT_EQ(heavy->items.size(), 100u);
}

TEST(RefreshCoalescer, ThousandsOfChangesInOneTurnGiveOneRefreshNextTurn) {
  RunTopic topic;
  RefreshCoalescer view;
  view.watch(topic.publisher);
  std::vector<std::vector<Field>> refreshes;
  QObject::connect(&view, &RefreshCoalescer::refresh, [&](const std::vector<Field>& f) { refreshes.push_back(f); });
  for (int i = 0; i < 1000; ++i) topic.count = i;
  topic.title = "t";
  EXPECT_TRUE(refreshes.empty());  // nothing within the turn
  test::pumpTurns(3);
  ASSERT_EQ(refreshes.size(), 1u);
  // The 1001 changes shrink to two entries, since a field is listed once however often it changed.
  EXPECT_EQ(refreshes[0], (std::vector<Field>{Field::of(RunField::count), Field::of(RunField::title)}));
  EXPECT_EQ(*topic.count, 999);
  topic.count = 5;  // a later turn refreshes again
  test::pumpTurns(3);
  EXPECT_EQ(refreshes.size(), 2u);
}

}  // namespace
}  // namespace quv::app
