// Transcript items and a transcript view over fixed services for the chat column's tests: the light
// appearance, the bundled icons, the system fonts, a manual clock and timing off.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtWidgets/QScrollBar>

#include <memory>
#include <string>
#include <vector>

#include "app/chat/transcript_view.h"
#include "app/platform/view_env.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"

namespace quv::app::test_rows {

// The caller picks the ids of these items. They should differ within one transcript, because rows
// are looked up by id.
inline ChatItem user(std::int64_t id, std::string text) { return ChatItem{id, ChatItem::User{std::move(text)}}; }
inline ChatItem answer(std::int64_t id, std::string text, bool streaming = false) {
  return ChatItem{id, ChatItem::Answer{std::move(text), streaming}};
}
inline ChatItem thinking(std::int64_t id, std::string text) { return ChatItem{id, ChatItem::Thinking{std::move(text)}}; }
inline ChatItem notice(std::int64_t id, std::string text) { return ChatItem{id, ChatItem::Notice{std::move(text)}}; }
inline ChatItem read(std::int64_t id, std::string path) {
  ToolCard card;
  // The call id is derived from the item id, so item 3 gets "toolu_3" and two reads with different
  // ids never share a call.
  card.id = "toolu_" + std::to_string(id);
  card.name = "Read";
  card.input = JSONObject{{"file_path", JSONValue(std::move(path))}};
  // A finished card with output, so the row has nothing left to wait for.
  card.status = ToolCard::Status::done;
  card.output = "1\tline";
  return ChatItem{id, ChatItem::Tool{std::move(card)}};
}

// `turns` user turns, each a question, a thinking block, two reads and an answer.
inline std::vector<ChatItem> conversation(int turns, std::int64_t firstID = 1) {
  std::vector<ChatItem> items;
  // Ids run on without gaps, five to a turn: with firstID 1, two turns take 1 to 10 and the second
  // question is 6. To append more turns, pass the next free id as firstID.
  std::int64_t id = firstID;
  for (int t = 0; t < turns; ++t) {
    items.push_back(user(id++, "질문 " + std::to_string(t)));
    items.push_back(thinking(id++, "생각 " + std::to_string(t)));
    items.push_back(read(id++, "src/a" + std::to_string(t) + ".cpp"));
    items.push_back(read(id++, "src/b" + std::to_string(t) + ".cpp"));
    // The second paragraph is 200 letters without a space, so the answer has a word that offers no
    // ordinary place to break.
    items.push_back(answer(id++, "답 " + std::to_string(t) + "\n\n" + std::string(200, 'x')));
  }
  return items;
}

// The order of the members matters: services is built from the view, opener, timers and clock, so
// they must be declared before it, and the transcript comes last so that it is destroyed before
// what it uses.
struct RowsFixture {
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  test::RecordingOpener opener;
  ManualClock clock{ManualClock::Sleeps::wait};
  MainTimers timers{clock};
  Timing timing{false};
  ChatRowServices services{
      .answer = AnswerServices{opener, timers, *view->icons},
      .appearance = *view->appearance,
      .fonts = view->fonts,
      .clock = clock,
      .chatFont = AnswerView::familyFont({}, 13, false),
      .answerFonts = {},
  };
  // Handed to the transcript at each present call. It starts empty, so no item has a time until a
  // test fills it in.
  std::map<std::int64_t, double> seconds;
  ChatRowContext row{.detailsExpanded = false, .cwd = "/home/ann/src", .sessionID = "s1"};
  std::optional<std::string> session = "s1";
  std::unique_ptr<TranscriptView> transcript;

  // Must run before present or bar, which use the transcript without a check. A second call
  // destroys the earlier view, and references to it end there.
  TranscriptView& make(QSize size = QSize(760, 600)) {
    transcript = std::make_unique<TranscriptView>(services, timing);
    transcript->resize(size);
    transcript->show();
    // Settling here gives the empty view its size before the first items arrive.
    settle();
    return *transcript;
  }
  void present(const std::vector<ChatItem>& items, bool running = false) {
    // Takes the row context and session from the members, so a test changes those first and then
    // presents again.
    transcript->present(items, seconds, running, row, session);
    settle();
  }
  static void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  QScrollBar* bar() const { return transcript->verticalScrollBar(); }
};

}  // namespace quv::app::test_rows
