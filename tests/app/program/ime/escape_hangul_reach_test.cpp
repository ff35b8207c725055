// Escape typed through ibus-hangul into the program's composer while a run goes on: during a Hangul
// composition it only ends the composition (the syllable stays in the input and the run goes on); the next
// Escape stops the run.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "app/composer/message_input.h"
#include "messages_server.h"
#include "program_window.h"
#include "support/app/input_method_keys.h"
#include "support/fake_anthropic.h"

namespace quv::test {
namespace {

void run(const QString& program, const QStringList& arguments) { runWhileTurning(program, arguments); }

TEST(ProgramEscapeHangul, EscapeEndsTheCompositionAndOnlyTheNextOneStopsTheRun) {
  ProgramWindow w(true, true);
  MessagesServer models;
  w.service.setEndpoints({{"anthropic", std::nullopt, models.server.baseURL(), {"m1"}, "account-key"}});
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn() && !w.accountTopic().models().empty(); }, 30s));
  w.openNewSession("proj");
  w.app->window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.app->window()));
  auto* input = w.app->window().findChild<app::MessageInput*>(QStringLiteral("messageInput"));
  ASSERT_NE(input, nullptr);

  // A run whose answer never comes.
  models.answer(FakeAnthropicStream().messageStart(10).response(fake_stream::Ending::stall));
  ASSERT_NO_FATAL_FAILURE(w.send(QStringLiteral("hello")));
  ASSERT_TRUE(pumpUntil([&] { return w.m().isRunning() && models.calls() >= 1; }));
  input->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasFocus(); }, 5000));

  ASSERT_NO_FATAL_FAILURE(
      startHangulEngine([&] { return !input->toPlainText().isEmpty(); }, [&] { input->clear(); }));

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
  models.server.release();
}

}  // namespace
}  // namespace quv::test
