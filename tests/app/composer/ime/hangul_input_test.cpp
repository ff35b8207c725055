/*
 * Types Korean with key events from outside the process, through a running Hangul engine, and
 * checks that a single Return both commits the composed syllables and sends them once. The test
 * needs an X display, xdotool and the engine, and it waits on conditions because the keys arrive
 * asynchronously.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <algorithm>

#include "app/composer/composer.h"
#include "app/composer/recording_composer_model.h"
#include "app/platform/view_env.h"
#include "support/app/input_method_keys.h"
#include "support/app/recording_notifier.h"

namespace quv::app {
namespace {

void run(const QString& program, const QStringList& arguments) { test::runWhileTurning(program, arguments); }

TEST(HangulInput, OneReturnCommitsTheSyllablesAndSendsThemOnce) {
  auto view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  test::RecordingComposerModel model;
  ComposerDraft draft;
  Composer composer(model, draft, *view);
  composer.resize(640, 160);
  composer.show();
  composer.activateWindow();
  // xdotool gets no window to aim at, so its keys go to whichever one has the focus. The window
  // must be active and the input focused before the first key.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&composer));
  composer.input().setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return composer.input().hasFocus(); }, 5000));
  ASSERT_NO_FATAL_FAILURE(test::startHangulEngine(composer.input()));
  QTest::qWait(300);
  model.calls.clear();

  run("xdotool", {"key", "shift+space"});
  // On the two-set Korean layout g k s gives 한 and r m f gives 글.
  run("xdotool", {"type", "--delay", "60", "gksrmf"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return composer.input().composing() || !draft.text.empty(); }, 5000));
  run("xdotool", {"key", "Return"});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::ranges::any_of(model.calls, [](const auto& call) { return call.starts_with("send "); }); },
      5000));
  // Leaves time for a second send to arrive, which the count below would then show.
  QTest::qWait(300);

  const auto sends = std::ranges::count_if(model.calls, [](const auto& call) { return call.starts_with("send "); });
  EXPECT_EQ(sends, 1);
  EXPECT_EQ(model.calls.back(), "send 한글");
  EXPECT_EQ(draft.text, "");
  EXPECT_EQ(composer.input().text(), "");
}

}  // namespace
}  // namespace quv::app
