// What the chat column of the program's window says about a run: the thinking row stops saying it is thinking
// once the answer streams, and a stopped run whose provider never gave its token counts shows "—" for them,
// also once the session is opened again.
#include <gtest/gtest.h>

#include <QtWidgets/QToolButton>

#include "app/chat/thinking_result_rows.h"
#include "program_window.h"

namespace quv::test {
namespace {

// The shown rows of `Row`'s type under the window, once at least one is shown.
template <typename Row>
std::vector<Row*> shownRows(ProgramWindow& w) {
  std::vector<Row*> rows;
  EXPECT_TRUE(pumpUntil([&] {
    rows.clear();
    for (Row* row : w.app->window().findChildren<Row*>()) {
      if (row->isVisible()) rows.push_back(row);
    }
    return !rows.empty();
  }));
  return rows;
}

TEST(ProgramRunTexts, TheThinkingRowStopsThinkingOnceTheAnswerStreams) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }, 30s));
  const std::string id = w.openNewSession();
  const WallTime at = w.t->clock->now();
  ASSERT_TRUE(w.m().editTranscript(id, [&](ChatTranscript& t) {
    t.apply(EngineEvent{EngineEvent::ThinkingDelta{"합계를 어떻게 구할지"}}, at);
  }));
  std::vector<app::ThinkingView*> rows = shownRows<app::ThinkingView>(w);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->title()->text().toStdString(), "생각하는 중…");

  ASSERT_TRUE(w.m().editTranscript(id, [&](ChatTranscript& t) {
    t.apply(EngineEvent{EngineEvent::TextDelta{"합계는 "}}, at + std::chrono::seconds(3));
  }));
  EXPECT_TRUE(pumpUntil([&] {
    rows = shownRows<app::ThinkingView>(w);
    return rows.size() == 1 && rows[0]->title()->text().toStdString() != "생각하는 중…";
  })) << rows[0]->title()->text().toStdString();
  EXPECT_TRUE(rows[0]->title()->text().startsWith(QStringLiteral("생각 과정"))) << rows[0]->title()->text().toStdString();
}

TEST(ProgramRunTexts, AStoppedRunWithoutCountsShowsADashForThem) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }, 30s));
  SessionEvent stopped;
  stopped.type = SessionEvent::Kind::result;
  stopped.uuid = "00000000-0000-0000-0000-000000000001";
  stopped.timestamp = w.t->clock->now();
  RunResult run;
  run.subtype = RunResult::Subtype::cancelled;
  run.numTurns = 1;
  stopped.result = run;
  const std::string id = w.openStoredSession({SessionEvent::message({Role::user, {TextBlock{"길게 써 줘"}}}),
                                                SessionEvent::message({Role::assistant, {TextBlock{"첫 문단은"}}}),
                                                stopped});
  ASSERT_EQ(*w.m().state().selectedID, id);
  const std::vector<app::ResultLine*> lines = shownRows<app::ResultLine>(w);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->figuresLabel()->text().toStdString(), "· 1턴 · 입력 — / 출력 — 토큰");
}

}  // namespace
}  // namespace quv::test
