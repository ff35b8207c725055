#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <algorithm>

#include "app/composer/composer.h"
#include "app/composer/recording_composer_model.h"
#include "app/platform/view_env.h"
#include "support/app/recording_notifier.h"

namespace quv::app {
namespace {

// Runs a program while the event loop keeps turning, so the window sees the keys it sends.
void run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  ASSERT_TRUE(process.waitForStarted(5000)) << program.toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
  ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
}

TEST(HangulInput, OneReturnCommitsTheSyllablesAndSendsThemOnce) {
  auto view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  test::RecordingComposerModel model;
  ComposerDraft draft;
  Composer composer(model, draft, *view);
  composer.resize(640, 160);
  composer.show();
  composer.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&composer));
  composer.input().setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return composer.input().hasFocus(); }, 5000));
  run("ibus", {"engine", "hangul"});
  // The input method starts in Latin mode. Under load the first keys can go nowhere while ibus and its engine are
  // still coming up, so a Latin key is sent until one reaches the input, and then taken back.
  bool through = false;
  for (int attempt = 0; attempt < 6 && !through; ++attempt) {
    run("xdotool", {"key", "a"});
    through = QTest::qWaitFor([&] { return !draft.text.empty(); }, 3000);
  }
  ASSERT_TRUE(through) << "no key reached the input through the input method";
  QTest::qWait(500);  // a key of an earlier attempt may still be on its way
  composer.input().clear();
  ASSERT_TRUE(QTest::qWaitFor([&] { return draft.text.empty(); }, 3000)) << draft.text;
  QTest::qWait(300);
  model.calls.clear();

  run("xdotool", {"key", "shift+space"});
  run("xdotool", {"type", "--delay", "60", "gksrmf"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return composer.input().composing() || !draft.text.empty(); }, 5000));
  run("xdotool", {"key", "Return"});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::ranges::any_of(model.calls, [](const auto& call) { return call.starts_with("send "); }); },
      5000));
  QTest::qWait(300);

  const auto sends = std::ranges::count_if(model.calls, [](const auto& call) { return call.starts_with("send "); });
  EXPECT_EQ(sends, 1);
  EXPECT_EQ(model.calls.back(), "send 한글");
  EXPECT_EQ(draft.text, "");
  EXPECT_EQ(composer.input().text(), "");
}

}  // namespace
}  // namespace quv::app
