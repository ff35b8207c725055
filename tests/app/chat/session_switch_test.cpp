// Switching the column to a session with a very long answer (1 MB): the rows of the session left stay on screen
// until those of the new one are drawn, so no frame on the way paints an empty column.
#include <gtest/gtest.h>

#include <QtCore/QEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <filesystem>
#include <fstream>

#include "app/chat/chat_row.h"
#include "app/chat/chat_view.h"
#include "app/chat/transcript_view.h"
#include "app/model/app_model.h"
#include "core/workspace/workspace.h"
#include "engine/session/session_store.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"

namespace quv::app {
namespace {

// How many rows each paint inside the transcript's viewport found on screen.
struct PaintLog final : QObject {
  TranscriptView* view;
  std::vector<int> rowsShown;
  // The filter sits on the application, not on the viewport, so paints of widgets nested inside
  // the viewport are seen as well.
  explicit PaintLog(TranscriptView* v) : view(v) { qApp->installEventFilter(this); }
  ~PaintLog() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* painted = qobject_cast<QWidget*>(watched);
    // Returning false passes the event on to its receiver, so the log watches without changing
    // what is painted.
    if (event->type() != QEvent::Paint || painted == nullptr) return false;
    QWidget* area = view->viewport();
    if (painted != area && !area->isAncestorOf(painted)) return false;
    int rows = 0;
    for (const ChatRow* row : area->findChildren<ChatRow*>()) {
      // The row's rectangle is mapped into viewport coordinates first; a visible row scrolled
      // outside the viewport does not count.
      if (row->isVisible() && QRect(row->mapTo(area, QPoint()), row->size()).intersects(area->rect())) ++rows;
    }
    rowsShown.push_back(rows);
    return false;
  }
};

TEST(SessionSwitch, ALongAnswerNeverLeavesTheColumnEmpty) {
  auto t = test::makeTestEnv();
  t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json";
  auto view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  const auto folder = t->home.path() / "project";
  std::filesystem::create_directories(folder);
  SessionStore store(t->env.paths.dataRoot);
  // Creates a session in the store and appends one user and one assistant message to its
  // transcript file, which gives the two items counted at the end.
  const auto add = [&](const std::string& answer) {
    const SessionMeta meta = *store.create(folder.string(), "model", "default", t->clock->now());
    std::ofstream out(*store.transcriptPath(meta.id), std::ios::app);
    out << *SessionStore::encodeLine(SessionEvent::message({Role::user, {TextBlock{"say it"}}}));
    out << *SessionStore::encodeLine(SessionEvent::message({Role::assistant, {TextBlock{answer}}}));
    return meta.id;
  };
  const std::string small = add("short");
  std::string words;
  while (words.size() < (1u << 20)) words += "lorem ipsum dolor sit amet, consectetur **bold** `code` words\n";
  const std::string large = add(words);

  AppModel model(t->env);
  ChatView chat(model, *view, {});
  chat.resize(900, 700);
  chat.show();
  const auto waitRead = [&] {
    // Polls for at most 2000 × 5 ms, about ten seconds, then gives the view some event rounds to
    // take in what was read.
    for (int i = 0; i < 2000 && model.isOpening(); ++i) QTest::qWait(5);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  };
  model.setSelectedID(small);
  waitRead();
  auto* transcript = chat.findChild<TranscriptView*>();
  ASSERT_NE(transcript, nullptr);
  // Logging starts after the small session is on screen, so the empty column at start-up is not
  // recorded.
  PaintLog log(transcript);
  model.setSelectedID(large);
  waitRead();
  // Leaves time for paints that arrive after the read has finished.
  QTest::qWait(20);
  // With an empty log the loop below would pass without checking a single paint.
  ASSERT_FALSE(log.rowsShown.empty());
  for (std::size_t i = 0; i < log.rowsShown.size(); ++i) EXPECT_GT(log.rowsShown[i], 0) << "paint " << i;
  EXPECT_EQ(chat.overlay(), ChatView::Overlay::none);
  EXPECT_EQ(model.state().transcript->items().size(), 2u);
}

}  // namespace
}  // namespace quv::app
