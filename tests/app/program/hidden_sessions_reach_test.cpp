// Sessions shown, left and shown again in the program's window: a session left for others keeps nothing of its
// transcript in memory, and shown again its rows are placed as at its first showing, and every showing again is
// drawn the same, folded the same, at the same scroll position. The shown session keeps whole only the turns
// drawn, and turns unfolded later are drawn whole from its spill; when that spill cannot be read back, only
// whole rows are drawn and the session is read again from its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtWidgets/QScrollBar>

#include "app/chat/chat_row.h"
#include "app/chat/chat_row_value.h"
#include "app/chat/transcript_view.h"
#include "program_window.h"
#include "support/spill_faults.h"

namespace quv::test {
namespace {

// A conversation of a few turns, each with thinking, an answer, a tool call and its long output.
std::string sessionOf(ProgramWindow& w, const std::string& folder, int turns) {
  const auto path = w.t->home.path() / folder;
  std::filesystem::create_directories(path);
  const Workspace workspace{SessionStore(w.t->env.paths.dataRoot)};
  const std::string id = workspace.newSession(path, "m1", PermissionMode::defaultMode)->id;
  for (int turn = 0; turn < turns; ++turn) {
    const std::string n = std::to_string(turn);
    const std::string call = "toolu_" + n;
    for (const SessionEvent& event : {
             SessionEvent::message({Role::user, {TextBlock{folder + " question " + n}}}),
             SessionEvent::message(
                 {Role::assistant,
                  {ThinkingBlock{"thinking about " + n, std::nullopt}, TextBlock{"**Answer** " + n + " for " + folder},
                   ToolUseBlock{call, "Bash", JSONObject{{"command", "ls " + n}}}}}),
             SessionEvent::message({Role::user, {ToolResultBlock{call, std::string(4000, 'a' + turn % 26), false}}}),
             SessionEvent::message({Role::assistant, {TextBlock{"done with " + n}}}),
         }) {
      EXPECT_TRUE(workspace.store().append(event, id));
    }
  }
  return id;
}

// What the transcript view draws: its rows in order with their places, the content's height, the scroll
// position, and the visible area as painted.
struct Drawn {
  std::vector<std::int64_t> rows;
  std::vector<std::optional<int>> tops;
  int height = 0;
  int scroll = 0;
  std::size_t flags = 0;
  QImage picture;
  friend bool operator==(const Drawn&, const Drawn&) = default;
};

Drawn drawn(app::TranscriptView& view) {
  Drawn got;
  got.rows = view.rowIds();
  for (const std::int64_t id : got.rows) got.tops.push_back(view.rowTop(id));
  got.height = view.contentHeight();
  got.scroll = view.verticalScrollBar()->value();
  got.flags = view.flagCount();
  got.picture = view.viewport()->grab().toImage();
  return got;
}

TEST(ProgramHiddenSessions, ASessionShownAgainIsDrawnAsBeforeAndKeptNothingWhileHidden) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }, 30s));
  const std::string a = sessionOf(w, "alpha", 12);
  const std::string b = sessionOf(w, "beta", 3);
  w.m().reloadSessions();
  const auto show = [&](const std::string& id) {
    if (*w.m().state().selectedID == id) return;
    w.m().openSession(id);
    ASSERT_TRUE(pumpUntil([&] { return !w.m().isOpening() && *w.m().state().selectedID == id; }));
  };
  // What the view draws once it has settled: the same twice in a row (the column may make its view anew).
  const auto settled = [&] {
    const auto now = [&] {
      auto* view = w.app->window().findChild<app::TranscriptView*>();
      EXPECT_NE(view, nullptr);
      return view != nullptr ? drawn(*view) : Drawn{};
    };
    Drawn last = now();
    for (int i = 0; i < 50; ++i) {
      pumpTurns(5);
      Drawn next = now();
      if (next == last) return next;
      last = std::move(next);
    }
    ADD_FAILURE() << "the view did not settle";
    return last;
  };

  show(a);
  const Drawn first = settled();
  ASSERT_FALSE(first.rows.empty());
  EXPECT_GT(first.scroll, 0);  // at the end of a long transcript
  std::optional<Drawn> firstAgain;
  for (int round = 0; round < 3; ++round) {
    show(b);
    const app::SessionHolding hidden = w.m().holding(a);
    EXPECT_EQ(hidden.memory, TranscriptHolding{});
    EXPECT_GT(hidden.spilledBytes, 12u * 4000u);
    show(a);
    const Drawn again = settled();
    // Switched to from a session drawn already (the column made anew at once, its transcript ready), it is
    // drawn as at its first showing, which waited for the read.
    EXPECT_EQ(again.rows, first.rows) << "round " << round;
    EXPECT_EQ(again.tops, first.tops) << "round " << round;
    EXPECT_EQ(again.height, first.height) << "round " << round;
    // Where the first showing stops scrolling depends on when its read lands (under load it has stopped a row
    // short of the end), so the scroll position and what it shows are compared among the showings again.
    if (!firstAgain) firstAgain = again;
    EXPECT_EQ(again.scroll, firstAgain->scroll) << "round " << round;
    EXPECT_EQ(again.flags, firstAgain->flags) << "round " << round;
    EXPECT_TRUE(again.picture == firstAgain->picture) << "round " << round;
  }
}

// Every item the view's drawn rows were made from, by id.
std::map<std::int64_t, ChatItem> drawnItems(app::TranscriptView& view) {
  std::map<std::int64_t, ChatItem> items;
  for (const std::int64_t id : view.rowIds()) {
    const app::ChatRowValue* value = view.rowValue(id);
    if (value == nullptr) continue;
    if (const ChatItem* item = value->segment.item()) items.emplace(item->id, *item);
    if (const ToolGroup* group = value->segment.group()) {
      for (const ChatItem& item : group->items) items.emplace(item.id, item);
    }
  }
  return items;
}

// Every row the view draws is made from the whole items, as stored.
void expectDrawnWhole(app::TranscriptView* view, const ChatTranscript& stored) {
  ASSERT_NE(view, nullptr);
  const std::map<std::int64_t, ChatItem> items = drawnItems(*view);
  EXPECT_FALSE(items.empty());
  for (const auto& [id, item] : items) {
    const auto found = std::ranges::find(stored.items(), id, &ChatItem::id);
    ASSERT_NE(found, stored.items().end());
    EXPECT_EQ(item, *found) << id;
  }
}

// Opens a session and lets the window draw it.
void showSettled(ProgramWindow& w, const std::string& id) {
  w.m().openSession(id);
  ASSERT_TRUE(pumpUntil([&] { return !w.m().isOpening() && *w.m().state().selectedID == id; }));
  pumpTurns(20);
}

TEST(ProgramHiddenSessions, TheShownSessionKeepsWhatIsDrawnAndDrawsEarlierTurnsWholeFromItsSpill) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }, 30s));
  const std::string a = sessionOf(w, "alpha", 45);
  const std::string b = sessionOf(w, "beta", 3);
  w.m().reloadSessions();
  const ChatTranscript stored = Workspace(SessionStore(w.t->env.paths.dataRoot)).transcript(a);
  const auto show = [&](const std::string& id) { showSettled(w, id); };
  const auto view = [&] { return w.app->window().findChild<app::TranscriptView*>(); };
  const auto heavyBefore = [&] {
    const TranscriptHolding before = w.m().shownHolding().before;
    return before.toolOutputBytes + before.thinkingBytes + before.imageBytes;
  };

  show(a);
  ASSERT_NE(view(), nullptr);
  const std::vector<std::int64_t> firstRows = view()->rowIds();
  expectDrawnWhole(view(), stored);
  EXPECT_EQ(heavyBefore(), 0u);
  const std::size_t lentFirst = w.m().shownHolding().lent;
  EXPECT_GT(lentFirst, 0u);
  EXPECT_EQ(*w.m().state().transcript, stored);

  // Scrolled to the top and twenty turns more unfolded: drawn whole, read back from the spill.
  view()->verticalScrollBar()->setValue(0);
  pumpTurns(5);
  view()->showEarlier();
  pumpTurns(20);
  EXPECT_GT(view()->rowIds().size(), firstRows.size());
  expectDrawnWhole(view(), stored);
  EXPECT_LT(w.m().shownHolding().lent, lentFirst);
  EXPECT_EQ(heavyBefore(), 0u);
  EXPECT_EQ(*w.m().state().transcript, stored);

  // Left and shown again: drawn as at its first showing, the earlier turns lent again.
  show(b);
  show(a);
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->rowIds(), firstRows);
  expectDrawnWhole(view(), stored);
  EXPECT_EQ(w.m().shownHolding().lent, lentFirst);
  EXPECT_EQ(*w.m().state().transcript, stored);
}

TEST(ProgramHiddenSessions, EarlierTurnsWhoseSpillIsLostStayFoldedUntilTheSessionIsReadAgainFromItsFile) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }, 30s));
  const std::string a = sessionOf(w, "alpha", 45);
  w.m().reloadSessions();
  const ChatTranscript stored = Workspace(SessionStore(w.t->env.paths.dataRoot)).transcript(a);
  showSettled(w, a);
  const auto view = [&] { return w.app->window().findChild<app::TranscriptView*>(); };
  ASSERT_NE(view(), nullptr);
  const std::vector<std::int64_t> firstRows = view()->rowIds();
  ASSERT_GT(cutSpillsIn(w.t->env.paths.dataRoot), 0);

  // Unfolding twenty turns more cannot read them back: the rows drawn stay the whole ones, also while the file
  // is read again.
  view()->verticalScrollBar()->setValue(0);
  pumpTurns(5);
  const std::string token = w.m().state().openToken;
  view()->showEarlier();
  QCoreApplication::processEvents();
  EXPECT_EQ(view()->rowIds(), firstRows);
  expectDrawnWhole(view(), stored);
  ASSERT_TRUE(pumpUntil([&] { return w.m().state().openToken != token && !w.m().isOpening(); }));
  pumpTurns(20);
  EXPECT_EQ(view()->rowIds(), firstRows);
  expectDrawnWhole(view(), stored);
  EXPECT_EQ(*w.m().state().transcript, stored);

  // Read again, its new spill gives the earlier turns back.
  view()->showEarlier();
  pumpTurns(20);
  EXPECT_GT(view()->rowIds().size(), firstRows.size());
  expectDrawnWhole(view(), stored);
  EXPECT_EQ(*w.m().state().transcript, stored);
}

}  // namespace
}  // namespace quv::test
