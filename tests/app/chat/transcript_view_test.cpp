#include "app/chat/transcript_view.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "app/chat/answer_view.h"
#include "app/chat/chat_item_rows.h"
#include "app/chat/doc_text.h"
#include "app/chat/thinking_result_rows.h"
#include "app/chat/tool_card_view.h"
#include "app/chat/tool_group_view.h"
#include "app/style/quv_button.h"
#include "chat_rows_fixture.h"
#include "support/transcript_changes.h"

namespace quv::app {
namespace {

using namespace test_rows;

std::vector<ChatItem> userTurns(int turns, std::vector<ChatItem> before = {}) {
  std::vector<ChatItem> items = std::move(before);
  std::int64_t id = 100;
  for (int t = 0; t < turns; ++t) {
    items.push_back(user(id++, "질문 " + std::to_string(t)));
    items.push_back(answer(id++, "답 " + std::to_string(t)));
  }
  return items;
}

bool isUser(const TranscriptView& view, std::int64_t id, const std::vector<ChatItem>& items) {
  for (const ChatItem& item : items) {
    if (item.id == id) return std::holds_alternative<ChatItem::User>(item.kind);
  }
  return false;
}

TEST(TranscriptView, TheTurnWindowUnfoldsTwentyTurnsAtATimeAndKeepsTheReadRowAtTheTop) {
  RowsFixture f;
  TranscriptView& view = f.make();
  const auto items = userTurns(45);
  f.present(items);
  QuvButton* earlier = view.earlierButton();
  ASSERT_TRUE(earlier->isVisible());
  EXPECT_EQ(earlier->text().toStdString(), "이전 대화 25개 더 보기");
  EXPECT_EQ(earlier->toolTip().toStdString(), "접어 둔 이전 대화를 20개씩 펼칩니다");
  EXPECT_EQ(view.rowIds().size(), 40u);
  EXPECT_TRUE(isUser(view, view.rowIds().front(), items));

  // The view presents again on the button's request; the row that was first is then at the top.
  QObject::connect(&view, &TranscriptView::turnsChanged, &view, [&] { f.present(items); });
  const std::int64_t remembered = view.rowIds().front();
  QTest::mouseClick(earlier, Qt::LeftButton);
  f.settle();
  EXPECT_EQ(earlier->text().toStdString(), "이전 대화 5개 더 보기");
  EXPECT_TRUE(isUser(view, view.rowIds().front(), items));
  EXPECT_EQ(view.rowTop(remembered), f.bar()->value());

  view.showEarlier();
  f.settle();
  EXPECT_FALSE(earlier->isVisible());
  EXPECT_EQ(view.rowIds().size(), items.size());
  EXPECT_EQ(view.shownTurns(), 60);
}

TEST(TranscriptView, TwentyTurnsAfterNoticesShowZeroAndAClickRevealsThem) {
  RowsFixture f;
  TranscriptView& view = f.make();
  const auto items = userTurns(20, {notice(1, "앞의 알림"), notice(2, "또 하나")});
  f.present(items);
  ASSERT_TRUE(view.earlierButton()->isVisible());
  EXPECT_EQ(view.earlierButton()->text().toStdString(), "이전 대화 0개 더 보기");
  EXPECT_EQ(view.rowIds().front(), 100);
  QObject::connect(&view, &TranscriptView::turnsChanged, &view, [&] { f.present(items); });
  view.showEarlier();
  f.settle();
  EXPECT_FALSE(view.earlierButton()->isVisible());
  EXPECT_EQ(view.rowIds().front(), 1);
}

TEST(TranscriptView, OnlyRowsNearTheViewAreWidgetsAndFoldFlagsGoWithTheirRows) {
  RowsFixture f;
  TranscriptView& view = f.make(QSize(760, 400));
  auto items = conversation(20);
  f.present(items);
  EXPECT_LT(view.widgetCount(), view.rowIds().size() / 2);
  // At the end: the last row is a widget, the first is not.
  EXPECT_NE(view.rowWidget(items.back().id), nullptr);
  EXPECT_EQ(view.rowWidget(items.front().id), nullptr);

  // Unfold the last thinking block by hand, then let it scroll far away and back: it is still unfolded.
  const std::int64_t thinkingID = items[items.size() - 4].id;
  auto* block = qobject_cast<ThinkingView*>(view.rowWidget(thinkingID));
  ASSERT_NE(block, nullptr);
  QTest::mouseClick(block->title(), Qt::LeftButton);
  EXPECT_TRUE(block->unfolded());
  f.bar()->setValue(0);
  f.settle();
  EXPECT_EQ(view.rowWidget(thinkingID), nullptr);
  view.jumpToEnd();
  f.settle();
  block = qobject_cast<ThinkingView*>(view.rowWidget(thinkingID));
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(block->unfolded());

  // A session whose rows are gone keeps no flags.
  const std::size_t flags = view.flagCount();
  EXPECT_GT(flags, 0u);
  f.session = "s2";
  f.present(conversation(1));
  EXPECT_LE(view.flagCount(), 5u);
}

// A streaming answer's row is handed what each update adds; a text that changed otherwise, or stopped
// streaming, is shown whole. Each time the row shows what a view given the whole text shows.
TEST(TranscriptView, AStreamingAnswerRowShowsWhatItsTextBecomes) {
  RowsFixture f;
  TranscriptView& view = f.make(QSize(760, 400));
  const auto shows = [&](const std::string& text, bool streaming) {
    auto* row = qobject_cast<AnswerRow*>(view.rowWidget(2));
    ASSERT_NE(row, nullptr);
    AnswerView whole(f.services.answer);
    whole.setAnswer(text, streaming);
    EXPECT_EQ(row->answer()->blocks(), whole.blocks()) << text;
    EXPECT_EQ(row->answer()->document()->toPlainText(), whole.document()->toPlainText()) << text;
  };
  const std::string text = "Some **bold** text and `code`\n\n```py\nprint(1)\n```\n\n- one\n- two *it*\nend";
  for (std::size_t n = 2; n < text.size() + 2; n += 2) {
    const std::string prefix = text.substr(0, std::min(n, text.size()));
    f.present({user(1, "질문"), answer(2, prefix, true)}, true);
    shows(prefix, true);
  }
  // The same row's text changes before its end (a retried stream), then grows again.
  const std::string changed = text.substr(0, text.size() - 3) + "END of it";
  f.present({user(1, "질문"), answer(2, changed, true)}, true);
  shows(changed, true);
  f.present({user(1, "질문"), answer(2, changed + " more", true)}, true);
  shows(changed + " more", true);
  // A shorter text, then the finished one.
  f.present({user(1, "질문"), answer(2, "# Other", true)}, true);
  shows("# Other", true);
  f.present({user(1, "질문"), answer(2, text, false)});
  shows(text, false);
}

// A row widget that scrolled away shows another row of its kind: it takes that row's folds and no copy mark,
// and the row it showed before keeps its own folds when it comes back.
TEST(TranscriptView, AReusedRowWidgetTakesTheNewRowsStateAndKeepsNoneOfTheOld) {
  RowsFixture f;
  TranscriptView& view = f.make(QSize(760, 400));
  std::vector<ChatItem> items{user(1, "질문")};
  std::int64_t id = 2;
  for (int k = 0; k < 30; ++k) {
    const std::string n = std::to_string(k);
    items.push_back(thinking(id++, "생각 " + n));
    items.push_back(read(id++, "src/a" + n + ".cpp"));
    items.push_back(read(id++, "src/b" + n + ".cpp"));  // with the one before: a block of calls
    items.push_back(answer(id++, "답 " + n + "\n\n```\ncode " + n + "\n```"));
    ChatItem edit = read(id++, "src/c" + n + ".cpp");
    std::get<ChatItem::Tool>(edit.kind).card.name = "Edit";  // a call no block takes: a card of its own
    items.push_back(std::move(edit));
    items.push_back(notice(id++, "알림 " + n));
  }
  f.present(items);

  // The newest row of each kind gets the user's state: unfolded, output in full, code copied.
  ThinkingView* thinkingRow = nullptr;
  ToolGroupView* groupRow = nullptr;
  ToolCardRow* cardRow = nullptr;
  AnswerRow* answerRow = nullptr;
  const std::vector<std::int64_t> ids = view.rowIds();
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    ChatRow* row = view.rowWidget(*it);
    if (row == nullptr) continue;
    if (auto* t = qobject_cast<ThinkingView*>(row); t && !thinkingRow) thinkingRow = t;
    if (auto* g = qobject_cast<ToolGroupView*>(row); g && !groupRow) groupRow = g;
    if (auto* c = qobject_cast<ToolCardRow*>(row); c && !cardRow) cardRow = c;
    if (auto* a = qobject_cast<AnswerRow*>(row); a && !answerRow) answerRow = a;
  }
  ASSERT_TRUE(thinkingRow && groupRow && cardRow && answerRow);
  const auto idOf = [&](const ChatRow* widget) -> std::int64_t {
    for (std::int64_t row : view.rowIds()) {
      if (view.rowWidget(row) == widget) return row;
    }
    return 0;
  };
  const std::vector<std::pair<ChatRow*, std::int64_t>> touched{
      {thinkingRow, idOf(thinkingRow)}, {groupRow, idOf(groupRow)}, {cardRow, idOf(cardRow)}, {answerRow, idOf(answerRow)}};
  QTest::mouseClick(thinkingRow->title(), Qt::LeftButton);
  groupRow->header()->click();
  cardRow->card()->chevron()->click();
  ASSERT_NE(answerRow->answer()->copyButton(1), nullptr);
  answerRow->answer()->copyButton(1)->click();
  f.settle();
  ASSERT_TRUE(thinkingRow->unfolded());
  ASSERT_FALSE(groupRow->itemRows().empty());
  ASSERT_TRUE(cardRow->card()->full());
  ASSERT_EQ(answerRow->answer()->copyButton(1)->text().toStdString(), "복사됨");

  // At the top the same widgets show other rows, each in that row's state.
  const std::size_t built = view.rowsBuilt();
  f.bar()->setValue(0);
  f.settle();
  EXPECT_GT(view.rowsReused(), 0u);
  for (const auto& [widget, was] : touched) {
    const std::int64_t now = idOf(widget);
    EXPECT_NE(now, 0) << widget->metaObject()->className() << " was not reused";
    EXPECT_NE(now, was);
  }
  std::size_t drawn = 0;
  for (std::int64_t row : view.rowIds()) {
    ChatRow* widget = view.rowWidget(row);
    if (widget == nullptr) continue;
    ++drawn;
    EXPECT_TRUE(widget->isVisible()) << row;
    if (auto* t = qobject_cast<ThinkingView*>(widget)) {
      EXPECT_FALSE(t->unfolded()) << row;
      EXPECT_FALSE(t->content()->isVisibleTo(t)) << row;
    }
    if (auto* g = qobject_cast<ToolGroupView*>(widget)) {
      EXPECT_FALSE(g->unfolded()) << row;
      EXPECT_TRUE(g->itemRows().empty()) << row;
    }
    if (auto* c = qobject_cast<ToolCardRow*>(widget)) {
      EXPECT_FALSE(c->card()->full()) << row;
    }
    if (auto* a = qobject_cast<AnswerRow*>(widget)) {
      ASSERT_NE(a->answer()->copyButton(1), nullptr) << row;
      EXPECT_EQ(a->answer()->copyButton(1)->text().toStdString(), "복사") << row;
      EXPECT_EQ(a->answer()->copyButton(0), nullptr) << row;
    }
  }
  EXPECT_GT(drawn, 0u);
  EXPECT_LT(view.rowsBuilt() - built, drawn);  // most came from parked widgets
  // Each drawn row's height is its widget's own at the row width.
  for (std::int64_t row : view.rowIds()) {
    if (ChatRow* widget = view.rowWidget(row)) {
      EXPECT_EQ(widget->height(), widget->rowHeight(widget->width())) << row;
    }
  }

  // Back at the end the rows the user changed keep their folds.
  view.jumpToEnd();
  f.settle();
  for (const auto& [widget, was] : touched) ASSERT_NE(view.rowWidget(was), nullptr) << was;
  auto* thinkingAgain = qobject_cast<ThinkingView*>(view.rowWidget(touched[0].second));
  auto* groupAgain = qobject_cast<ToolGroupView*>(view.rowWidget(touched[1].second));
  auto* cardAgain = qobject_cast<ToolCardRow*>(view.rowWidget(touched[2].second));
  ASSERT_TRUE(thinkingAgain && groupAgain && cardAgain);
  EXPECT_TRUE(thinkingAgain->unfolded());
  EXPECT_EQ(thinkingAgain->content()->toPlainText().toStdString(), "생각 29");
  EXPECT_TRUE(groupAgain->unfolded());
  EXPECT_EQ(groupAgain->itemRows().size(), 2u);
  EXPECT_TRUE(cardAgain->card()->full());

  // A new session parks every row; the parked widgets hold no flags of the rows that went.
  f.session = "s2";
  f.present(conversation(2, 9000));
  EXPECT_LE(view.flagCount(), 10u);
}

// Paging through a long transcript, in both directions: the rows that leave hand their widgets to the rows that
// come near. After every page each drawn row is shown where its row lies, at its own height, and no other row
// widget is left showing; a row that holds the focus is not handed on with it.
TEST(TranscriptView, PagingHandsWidgetsOnAndLeavesNoStrayRowShowing) {
  RowsFixture f;
  TranscriptView& view = f.make(QSize(760, 400));
  std::vector<ChatItem> items = conversation(60);
  for (std::size_t i = 0; i < items.size(); i += 7) {
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(i), notice(10'000 + static_cast<std::int64_t>(i), "알림"));
  }
  f.present(items);
  const auto check = [&](const char* where, int page) {
    std::size_t drawn = 0;
    for (std::int64_t id : view.rowIds()) {
      ChatRow* row = view.rowWidget(id);
      if (row == nullptr) continue;
      ++drawn;
      ASSERT_TRUE(row->isVisible()) << where << page << " row " << id;
      ASSERT_EQ(row->y(), view.rowTop(id)) << where << page << " row " << id;
      ASSERT_EQ(row->height(), row->rowHeight(row->width())) << where << page << " row " << id;
    }
    std::size_t shown = 0;
    for (ChatRow* row : view.widget()->findChildren<ChatRow*>(Qt::FindDirectChildrenOnly)) shown += row->isVisible();
    ASSERT_EQ(shown, drawn) << where << page;
  };
  QScrollBar* bar = f.bar();
  for (int page = 0; bar->value() > 0; ++page) {
    bar->setValue(bar->value() - bar->pageStep());
    check("up ", page);
  }
  EXPECT_GT(view.rowsReused(), view.rowsBuilt());
  // Back down: the rows measured on the way up are placed at their heights at once.
  for (int page = 0; bar->value() < bar->maximum(); ++page) {
    bar->setValue(bar->value() + bar->pageStep());
    check("down ", page);
  }

  // The text the user is in is not handed to another row with the focus in it: the focus moves on.
  QApplication::setActiveWindow(&view);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  auto* question = qobject_cast<UserRow*>(view.rowWidget(items[items.size() - 5].id));
  ASSERT_NE(question, nullptr);
  question->text()->setFocus();
  ASSERT_TRUE(question->text()->hasFocus());
  bar->setValue(0);
  f.settle();
  EXPECT_EQ(view.rowWidget(items[items.size() - 5].id), nullptr);
  EXPECT_FALSE(question->isAncestorOf(QApplication::focusWidget()));
}

TEST(TranscriptView, TheFirstVisibleRowStaysPutWhenRowsAboveItChangeHeight) {
  RowsFixture f;
  TranscriptView& view = f.make(QSize(760, 400));
  auto items = conversation(20);
  f.present(items);
  f.bar()->setValue(f.bar()->maximum() / 2);
  f.settle();
  std::int64_t first = 0;
  for (std::int64_t id : view.rowIds()) {
    if (*view.rowTop(id) + 1 > f.bar()->value()) {
      first = id;
      break;
    }
  }
  ASSERT_GT(first, 10);
  const int onScreen = *view.rowTop(first) - f.bar()->value();
  // An answer far above grows by many lines, and one near the top of the view is drawn anew.
  items[4] = answer(items[4].id, std::string(20000, 'z'));
  f.present(items);
  EXPECT_EQ(*view.rowTop(first) - f.bar()->value(), onScreen);
  EXPECT_TRUE(view.jumpButton()->isVisible());
}

TEST(TranscriptView, FollowsTheEndUntilTheUserScrollsUpThenOffersTheJump) {
  RowsFixture f;
  TranscriptView& view = f.make(QSize(760, 400));
  auto items = conversation(10);
  f.present(items);
  QScrollBar* bar = f.bar();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_FALSE(view.jumpButton()->isVisible());

  // Within 24 px of the end still counts as the end.
  bar->setValue(bar->maximum() - 20);
  f.settle();
  EXPECT_FALSE(view.jumpButton()->isVisible());

  // Scrolled up: "↓ 최신으로"; new output keeps the value and marks it.
  bar->setValue(bar->maximum() - 300);
  f.settle();
  ASSERT_TRUE(view.jumpButton()->isVisible());
  EXPECT_EQ(view.jumpButton()->text().toStdString(), "↓ 최신으로");
  EXPECT_EQ(view.jumpButton()->toolTip().toStdString(), "대화 맨 아래로 갑니다");
  const int reading = bar->value();
  items.back() = answer(items.back().id, std::get<ChatItem::Answer>(items.back().kind).text + " 더", true);
  f.present(items);
  EXPECT_EQ(bar->value(), reading);
  EXPECT_EQ(view.jumpButton()->text().toStdString(), "↓ 새 출력 · 최신으로");
  // The capsule sits 10 px above the bottom, centred.
  const QRect capsule = view.jumpButton()->geometry();
  EXPECT_EQ(view.viewport()->geometry().bottom() - capsule.bottom(), TranscriptView::kJumpAbove);
  EXPECT_LE(std::abs(capsule.center().x() - view.viewport()->geometry().center().x()), 1);

  // Back within 24 px of the end: the capsule goes and the mark clears.
  bar->setValue(bar->maximum() - 10);
  f.settle();
  EXPECT_FALSE(view.jumpButton()->isVisible());
  EXPECT_FALSE(view.follow().newWhileScrolled);

  // At the end, new output scrolls along once the content has grown.
  bar->setValue(bar->maximum());
  items.push_back(answer(900, std::string(3000, 'y')));
  f.present(items);
  EXPECT_EQ(bar->value(), bar->maximum());

  // Scrolled up, a click on the capsule goes to the end.
  bar->setValue(0);
  f.settle();
  QTest::mouseClick(view.jumpButton(), Qt::LeftButton);
  f.settle();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_FALSE(view.jumpButton()->isVisible());
}

TEST(TranscriptView, ASwitchLandsAtTheEndWithTwentyTurns) {
  RowsFixture f;
  TranscriptView& view = f.make(QSize(760, 400));
  QObject::connect(&view, &TranscriptView::turnsChanged, &view, [&] { f.present(conversation(30)); });
  f.present(conversation(30));
  view.showEarlier();
  f.settle();
  f.bar()->setValue(0);
  f.settle();
  ASSERT_TRUE(view.jumpButton()->isVisible());
  f.session = "other";
  f.present(conversation(30, 5000));
  EXPECT_EQ(view.shownTurns(), 20);
  EXPECT_EQ(f.bar()->value(), f.bar()->maximum());
  EXPECT_FALSE(view.jumpButton()->isVisible());
}

TEST(TranscriptView, ADeltaUpdatesOneRowAndExpandAllOnlyThinkingAndGroups) {
  RowsFixture f;
  TranscriptView& view = f.make(QSize(760, 4000));  // every row drawn
  auto items = conversation(3);
  items.push_back(answer(999, "스트리밍", true));
  f.present(items, true);
  ASSERT_EQ(view.widgetCount(), view.rowIds().size());
  const std::size_t built = view.rowsBuilt();

  f.present(items, true);
  EXPECT_EQ(view.rowUpdates(), 0u);

  items.back() = answer(999, "스트리밍 중", true);
  f.present(items, true);
  EXPECT_EQ(view.rowUpdates(), 1u);

  // Expand-all: three thinking blocks and three groups of reads.
  f.row.detailsExpanded = true;
  f.present(items, true);
  EXPECT_EQ(view.rowUpdates(), 1u + 6u);
  EXPECT_EQ(view.rowsBuilt(), built);
}

}  // namespace
}  // namespace quv::app

namespace quv::app {
namespace {

using namespace test_rows;

std::vector<std::int64_t> segmentIds(const std::vector<ChatItem>& items, bool running) {
  std::vector<std::int64_t> ids;
  for (const ChatSegment& segment : chat_display::segments(items, running)) ids.push_back(segment.id());
  return ids;
}

// Rows made again only from the changed block on match a grouping of the whole transcript, step by step, and
// each row holds the segment of that grouping (the view keeps where segments lie, not copies of them).
TEST(TranscriptView, UpdatedRowsMatchTheWholeTranscriptsGroupingAfterEveryChange) {
  RowsFixture f;
  TranscriptView& view = f.make();
  std::vector<ChatItem> items = conversation(3);
  const auto check = [&](bool running, const char* step) {
    f.present(items, running);
    EXPECT_EQ(view.rowIds(), segmentIds(items, running)) << step;
    for (const ChatSegment& segment : chat_display::segments(items, running)) {
      const ChatRowValue* value = view.rowValue(segment.id());
      ASSERT_NE(value, nullptr) << step;
      EXPECT_TRUE(value->segment == segment) << step << ": row " << segment.id();
    }
  };
  check(false, "start");
  items.push_back(thinking(500, "더 생각"));
  check(true, "thinking after an answer");
  items.push_back(read(501, "x.cpp"));
  check(true, "a read after it joins a live block");
  items.push_back(read(502, "y.cpp"));
  check(true, "another read");
  items.push_back(answer(503, "끝"));
  check(false, "an answer ends the block");
  items.erase(items.begin() + 2);  // a read in the first turn goes
  check(false, "a change in the middle");
  items[1] = notice(items[1].id, "바뀜");
  check(false, "an item changes its kind");
  items.resize(4);
  check(false, "shorter");
}

}  // namespace
}  // namespace quv::app

namespace quv::app {
namespace {

// Shown with the transcript's change mark, the view takes the items from there on as changed: after every
// road that changes the transcript its rows are those of a view that compares everything, with the same rows
// updated, and so are those of a view given the mark only every other time.
TEST(TranscriptView, RowsShownFromTheChangeMarkMatchAWholeComparisonAfterEveryChange) {
  test_rows::RowsFixture marked;
  test_rows::RowsFixture whole;
  test_rows::RowsFixture sometimes;
  TranscriptView& hinted = marked.make(QSize(760, 4000));  // every row drawn: an update shows in the count
  TranscriptView& plain = whole.make(QSize(760, 4000));
  TranscriptView& mixed = sometimes.make(QSize(760, 4000));
  ChatTranscript transcript;
  bool marks = false;
  for (const test::TranscriptChange& change : test::transcriptChanges()) {
    change.apply(transcript);
    const std::size_t from = transcript.takeChangedFrom();
    marks = !marks;
    hinted.present(transcript.items(), transcript.thinkingSeconds(), true, marked.row, marked.session, from);
    plain.present(transcript.items(), transcript.thinkingSeconds(), true, whole.row, whole.session);
    mixed.present(transcript.items(), transcript.thinkingSeconds(), true, sometimes.row, sometimes.session,
                  marks ? std::optional<std::size_t>(from) : std::nullopt);
    test_rows::RowsFixture::settle();
    for (const TranscriptView* view : {&hinted, &mixed}) {
      EXPECT_EQ(view->rowIds(), plain.rowIds()) << change.name;
      EXPECT_EQ(view->rowUpdates(), plain.rowUpdates()) << change.name;
      EXPECT_EQ(view->rowsBuilt(), plain.rowsBuilt()) << change.name;
      EXPECT_EQ(view->contentHeight(), plain.contentHeight()) << change.name;
    }
  }
  EXPECT_GT(plain.rowUpdates(), 10u) << "rows were changed in place along the way";
}

}  // namespace
}  // namespace quv::app
