/*
 * Edits a session's live transcript through the model and follows what becomes visible. For the
 * selected session the edit goes to the published transcript and announces a change; for another
 * session it goes to the copy in its run record, silently, and without such a copy it is dropped.
 * Run records are put straight into the shared `runs` map, so the tests need no engine. The last
 * test covers the record itself: its starting values, and how `syncShownRun` copies the selected
 * session's run into the published fields.
 */
#include <gtest/gtest.h>

#include "../model_fixture.h"
#include "app/model/app_model.h"

namespace quv::app {
namespace {

using test::ModelFixture;

// Returns the same object that the map holds, so a test sees the model's changes and can make its
// own. `hidden` as nullopt means a run without a transcript copy, which differs from an empty
// transcript.
std::shared_ptr<SessionRun> addRun(ModelFixture& f, const std::string& id, std::optional<ChatTranscript> hidden) {
  auto run = std::make_shared<SessionRun>(id, f.t->clock->now());
  run->hidden = std::move(hidden);
  f.s().runs.modify([&](auto& runs) { runs[id] = run; });
  return run;
}

// "shown" has no run record and its edit still lands, because selection alone decides. "itemless"
// and "bare" differ only in having an empty transcript or none: the first takes the edit, the
// second drops it.
TEST(TranscriptEdit, GoesToTheLiveTranscriptOrIsDropped) {
  ModelFixture f;
  AppModel& model = f.make();
  model.setSelectedID("shown");
  ChatTranscript kept(*f.t->clock);
  kept.addNotice("earlier");
  const auto hidden = addRun(f, "hidden", kept);
  const auto itemless = addRun(f, "itemless", ChatTranscript(*f.t->clock));
  const auto bare = addRun(f, "bare", std::nullopt);

  const struct {
    const char* id;
    bool lands;
    bool shown;
    std::function<std::size_t()> items;  // the live transcript's item count after the edit
  } cases[] = {
      {"shown", true, true, [&] { return f.s().transcript->items().size(); }},
      {"hidden", true, false, [&] { return hidden->hidden->items().size(); }},
      {"itemless", true, false, [&] { return itemless->hidden->items().size(); }},
      {"bare", false, false, [&] { return std::size_t{bare->hidden ? 99u : 0u}; }},
      {"neither", false, false, [] { return std::size_t{0}; }},
  };
  // The expected count is the one from here plus one if the edit lands, so "hidden" goes from 1 to
  // 2 and "itemless" from 0 to 1. For "bare" the count would be 99 if a transcript had been made
  // for it.
  const std::map<std::string, std::size_t> before{{"shown", 0}, {"hidden", 1}, {"itemless", 0}, {"bare", 0},
                                                  {"neither", 0}};
  for (const auto& c : cases) {
    f.changed.clear();
    const auto edits = f.s().chatEdits;
    int calls = 0;
    const bool landed = model.editTranscript(c.id, [&](ChatTranscript& t) {
      ++calls;
      t.addNotice("새 줄");
    });
    EXPECT_EQ(landed, c.lands) << c.id;
    // A dropped edit must not call the function at all, as it may have side effects of its own.
    EXPECT_EQ(calls, c.lands ? 1 : 0) << c.id;
    EXPECT_EQ(c.items(), before.at(c.id) + (c.lands ? 1 : 0)) << c.id;
    // Only the shown transcript moves the edit counter and sends one change; hidden edits must not
    // cause a redraw.
    EXPECT_EQ(f.s().chatEdits, edits + (c.shown ? 1 : 0)) << c.id;
    EXPECT_EQ(f.changed.size(), c.shown ? 1u : 0u) << c.id;
    if (c.shown) {
      EXPECT_TRUE(f.changed.front().is(SessionsField::transcript));
    }
  }
  // An edit that ends the run drops its copy with the record.
  model.editTranscript("hidden", [&](ChatTranscript&) { f.s().runs.modify([](auto& runs) { runs.erase("hidden"); }); });
  EXPECT_FALSE(f.s().runs->contains("hidden"));
  // The test's own pointer keeps the record alive after it has left the map, which is how it can
  // see that the transcript was not put back into it.
  EXPECT_EQ(hidden->hidden, std::nullopt);
}

TEST(TranscriptEdit, ChangesOneItemOfALongTranscriptWithoutCopyingIt) {
  ModelFixture f;
  AppModel& model = f.make();
  // 9,998 notices plus the shell's two items make 10,000.
  const auto longTranscript = [&] {
    ChatTranscript t(*f.t->clock);
    for (int i = 0; i < 9'998; ++i) t.addNotice("줄 " + std::to_string(i));
    t.addShell("ls", std::nullopt, false);  // a user item and a running card
    return t;
  };
  const auto finish = [](ChatTranscript& t) { t.finishShell("a\nb", false); };

  model.setSelectedID("shown");
  f.s().transcript = longTranscript();
  // The address of the item storage serves as the proof: a copied transcript would have its items
  // elsewhere. The last card is kept by value, since the edit changes it in place.
  const ChatItem* storage = f.s().transcript->items().data();
  const ChatItem card = f.s().transcript->items().back();
  ASSERT_EQ(f.s().transcript->items().size(), 10'000u);
  ASSERT_TRUE(model.editTranscript("shown", finish));
  EXPECT_EQ(f.s().transcript->items().data(), storage);
  EXPECT_NE(f.s().transcript->items().back(), card);

  const auto run = addRun(f, "hidden", longTranscript());
  storage = run->hidden->items().data();
  ASSERT_TRUE(model.editTranscript("hidden", finish));
  EXPECT_EQ(run->hidden->items().data(), storage);
  EXPECT_NE(run->hidden->items().back(), card);
  EXPECT_EQ(run->hidden->items().size(), 10'000u);
}

// A run counts as running as soon as its record exists for the selected session, before its first
// event.
TEST(SessionRun, ANewRecordAndTheShownRun) {
  ModelFixture f;
  AppModel& model = f.make();
  EXPECT_FALSE(model.isRunning());  // nothing selected
  model.setSelectedID("a");
  EXPECT_FALSE(model.isRunning());  // selected, no record

  const auto a = addRun(f, "a", std::nullopt);
  EXPECT_TRUE(model.isRunning());  // before any event
  EXPECT_TRUE(model.canQueue());
  EXPECT_EQ(a->id, "a");
  EXPECT_EQ(a->turn, 1);
  EXPECT_EQ(a->maxTurns, 0);
  EXPECT_EQ(a->start, f.t->clock->now());
  EXPECT_FALSE(a->task);
  EXPECT_TRUE(a->queue->snapshot().empty());
  EXPECT_EQ(a->approvals->pending(), std::nullopt);
  EXPECT_EQ(a->shownApproval, std::nullopt);

  // Two runs are kept apart.
  const auto b = addRun(f, "b", ChatTranscript(*f.t->clock));
  // Queue, turn and transcript are changed on b only; a's values must stay at their start, so the
  // records share none of these.
  b->queue->append("b 다음");
  b->turn = 4;
  model.editTranscript("b", [](ChatTranscript& t) { t.addNotice("b only"); });
  EXPECT_TRUE(a->queue->snapshot().empty());
  EXPECT_EQ(a->hidden, std::nullopt);
  EXPECT_EQ(a->turn, 1);

  // These changes are made on the record directly and reach the published fields only through
  // `syncShownRun`.
  a->maxTurns = 30;
  a->turn = 2;
  a->queue->append("다음 질문");
  a->shownApproval = ToolApprovalRequest{.toolUseID = "t1", .toolName = "Bash", .reason = "shell"};
  f.changed.clear();
  model.syncShownRun();
  EXPECT_EQ(*f.s().runTurn, 2);
  EXPECT_EQ(*f.s().runMaxTurns, 30);
  EXPECT_EQ(*f.s().runStart, a->start);
  EXPECT_EQ(*f.s().pendingApproval, a->shownApproval);
  EXPECT_EQ(*f.s().queued, std::vector<std::string>{"다음 질문"});
  EXPECT_EQ(f.count(SessionsField::pendingApproval), 1);
  // The same approval again is not published again.
  model.syncShownRun();
  EXPECT_EQ(f.count(SessionsField::pendingApproval), 1);

  // With no record for the selected session, the sync must clear the fields; otherwise the
  // previous run's turn, approval and queue would stay on screen.
  model.setSelectedID("idle");
  model.syncShownRun();
  EXPECT_EQ(*f.s().runTurn, 0);
  EXPECT_EQ(*f.s().runMaxTurns, 0);
  EXPECT_EQ(*f.s().runStart, std::nullopt);
  EXPECT_EQ(*f.s().pendingApproval, std::nullopt);
  EXPECT_TRUE(f.s().queued->empty());
  EXPECT_FALSE(model.isRunning());
}

}  // namespace
}  // namespace quv::app
