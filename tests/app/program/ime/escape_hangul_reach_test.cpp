// Escape typed through ibus-hangul into the program's composer while a run goes on: during a Hangul
// composition it only ends the composition (the syllable stays in the input, once, and the run goes on); the
// next Escape stops the run. So too while the pieces of an answer keep arriving during the composition: the key
// after the Escape never goes on with the syllable it ended. With the engine's own settings Escape also turns
// Hangul off, so that key is Latin; with an engine whose Escape only ends a composition, it begins a syllable of
// its own. The same cases run with ibus in its synchronous mode, in which the key reaches the input before the
// input method's own end of the composition (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <memory>

#include "app/chat/answer_view.h"
#include "app/composer/message_input.h"
#include "core/settings/app_preferences.h"
#include "served_window.h"
#include "support/app/input_method_keys.h"
#include "support/fake_anthropic.h"

namespace quv::test {
namespace {

void run(const QString& program, const QStringList& arguments) { runWhileTurning(program, arguments); }

// The served window with a new session shown and active, its composer's input found.
struct HangulWindow : ServedWindow {
  app::MessageInput* input = nullptr;

  void show() {
    ServedWindow::show();
    app->window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app->window()));
    input = app->window().findChild<app::MessageInput*>(QStringLiteral("messageInput"));
    ASSERT_NE(input, nullptr);
  }
  // Sends a prompt that `answer` answers, then turns the Hangul engine on for the input while the run goes on.
  void runAndStartHangul(const Response& answer) {
    models.answer(answer);
    ASSERT_NO_FATAL_FAILURE(send(QStringLiteral("hello")));
    ASSERT_TRUE(pumpUntil([&] { return m().isRunning() && models.calls() >= 1; }));
    input->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasFocus(); }, 5000));
    ASSERT_NO_FATAL_FAILURE(startHangulEngine(*input));
  }
};

TEST(ProgramEscapeHangul, EscapeEndsTheCompositionAndOnlyTheNextOneStopsTheRun) {
  HangulWindow w;
  ASSERT_NO_FATAL_FAILURE(w.show());
  app::MessageInput* input = w.input;
  // A run whose answer never comes.
  ASSERT_NO_FATAL_FAILURE(w.runAndStartHangul(FakeAnthropicStream().messageStart(10).response(fake_stream::Ending::stall)));

  run("xdotool", {"key", "shift+space"});
  run("xdotool", {"type", "--delay", "60", "gks"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return input->composing(); }, 5000)) << input->toPlainText().toStdString();
  run("xdotool", {"key", "Escape"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !input->composing(); }, 5000));
  QTest::qWait(500);  // whatever the input method hands on after the composition has arrived
  EXPECT_TRUE(w.m().isRunning());
  EXPECT_EQ(input->toPlainText().toStdString(), "한");

  run("xdotool", {"key", "Escape"});
  EXPECT_TRUE(pumpUntil([&] { return !w.m().isRunning(); }));
  EXPECT_EQ(input->toPlainText().toStdString(), "한");
  w.models.server.release();
}

// An answer that streams while the test types: its start, then the text block and its pieces as the test feeds
// them.
struct StreamingAnswer {
  std::shared_ptr<BodyFeed> feed = std::make_shared<BodyFeed>();
  int pieces = 0;

  Response response() const {
    Response answer = FakeAnthropicStream().messageStart(10).response(fake_stream::Ending::stall);
    answer.body.back() = Feed{feed};
    return answer;
  }
  void piece() {
    if (pieces == 0) feed->push(FakeAnthropicStream().blockStart(0, R"({"type":"text","text":""})").events().front());
    ++pieces;
    // Now and then a code block opens or closes, or a list begins: the answer is laid out again.
    const char* tail = pieces % 5 == 0 ? "\n\n```python\nx = 1\n" : pieces % 5 == 2 ? "\n```\n\n- 목록 " : " ";
    const std::string text = "조각" + std::to_string(pieces) + tail;
    feed->push(FakeAnthropicStream()
                   .delta(0, R"({"type":"text_delta","text":)" + fake_stream::jsonText(text) + "}")
                   .events()
                   .front());
  }
};

TEST(ProgramEscapeHangul, WhilePiecesOfTheAnswerArriveEscapeEndsTheCompositionAndTheNextKeyBeginsAnew) {
  HangulWindow w;
  ASSERT_NO_FATAL_FAILURE(w.show());
  app::MessageInput* input = w.input;
  // The terminal and the browser open beside the chat, as the user had them.
  w.t->env.preferences->setBoolean(app_preferences::terminalVisibleKey, true);
  w.t->env.preferences->setBoolean(app_preferences::browserVisibleKey, true);
  pumpTurns(5);
  StreamingAnswer answer;
  ASSERT_NO_FATAL_FAILURE(w.runAndStartHangul(answer.response()));

  // A piece of the answer every few milliseconds once the composition has begun, while the keys are typed.
  QTimer pieces;
  pieces.setInterval(10);
  QObject::connect(&pieces, &QTimer::timeout, [&] { answer.piece(); });
  // A few more pieces were drawn in the transcript since `before` had been fed.
  const auto arrivedSince = [&](int before) {
    const QString drawn = QStringLiteral("조각") + QString::number(before + 3);
    return pumpUntil([&] {
      const auto views = w.app->window().findChildren<app::AnswerView*>();
      return std::ranges::any_of(views, [&](app::AnswerView* view) { return view->document()->toPlainText().contains(drawn); });
    });
  };

  run("xdotool", {"key", "shift+space"});
  run("xdotool", {"type", "--delay", "60", "gks"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return input->composing(); }, 5000)) << input->toPlainText().toStdString();
  pieces.start();
  ASSERT_TRUE(arrivedSince(answer.pieces));
  run("xdotool", {"key", "Escape"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !input->composing(); }, 5000));
  ASSERT_TRUE(arrivedSince(answer.pieces));
  EXPECT_TRUE(w.m().isRunning());
  EXPECT_EQ(input->toPlainText().toStdString(), "한");

  // The next key does not go on with the syllable Escape ended: Latin once Escape has turned Hangul off, else
  // the start of a syllable of its own.
  const QString next = escapeTurnsHangulOff() ? QStringLiteral("k") : QStringLiteral("ㅏ");
  run("xdotool", {"key", "k"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return input->composing() || input->toPlainText() != QStringLiteral("한"); }, 5000));
  ASSERT_TRUE(arrivedSince(answer.pieces));
  EXPECT_TRUE(w.m().isRunning());
  pieces.stop();
  if (input->composing()) {
    run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !input->composing(); }, 5000));
  }
  EXPECT_EQ(input->toPlainText().toStdString(), (QStringLiteral("한") + next).toStdString())
      << "the Escape left the composition open";
  EXPECT_TRUE(w.m().isRunning());
  w.m().stop();
  EXPECT_TRUE(pumpUntil([&] { return !w.m().isRunning(); }));
  answer.feed->end();
}

}  // namespace
}  // namespace quv::test
