// Keys typed through the real input method (ibus with its Hangul engine, on the test's X display), for the
// tests labelled "xvfb-ime".
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtTest/QTest>

namespace quv::test {

// Runs a program while the event loop keeps turning, so the window sees the keys it sends.
inline void runWhileTurning(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  ASSERT_TRUE(process.waitForStarted(5000)) << program.toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
  ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
}

// Turns the Hangul engine on for the focused `input` (a MessageInput), in Latin mode whatever the engine's
// keys and whatever mode an earlier test left it in, and leaves the input empty. Under load the first keys
// can go nowhere while ibus and its engine are still coming up, so a Latin key is sent until one reaches the
// input; when it composes a jamo instead, Hangul was on, and the switch key (Shift+Space) ends that
// composition and turns Hangul off.
template <class Input>
void startHangulEngine(Input& input) {
  ASSERT_NO_FATAL_FAILURE(runWhileTurning("ibus", {"engine", "hangul"}));
  const auto reached = [&] { return input.composing() || !input.toPlainText().isEmpty(); };
  const auto empty = [&] { return !input.composing() && input.toPlainText().isEmpty(); };
  for (int attempt = 0; attempt < 6; ++attempt) {
    ASSERT_NO_FATAL_FAILURE(runWhileTurning("xdotool", {"key", "a"}));
    if (!QTest::qWaitFor(reached, 3000)) continue;
    QTest::qWait(500);  // a key of an earlier attempt may still be on its way
    const bool latin = !input.composing() && input.toPlainText().endsWith(u'a');
    if (!latin) {
      ASSERT_NO_FATAL_FAILURE(runWhileTurning("xdotool", {"key", "shift+space"}));
      ASSERT_TRUE(QTest::qWaitFor([&] { return !input.composing(); }, 3000));
    }
    input.clear();
    ASSERT_TRUE(QTest::qWaitFor(empty, 3000));
    if (latin) return;
  }
  FAIL() << "no Latin key reached the input through the input method";
}

// Whether the Hangul engine's settings make Escape one of its keys that turn Hangul off (as its defaults do):
// the syllable ends and the next key is Latin. Otherwise Escape only ends the syllable.
inline bool escapeTurnsHangulOff() {
  QProcess settings;
  settings.start("gsettings", {"get", "org.freedesktop.ibus.engine.hangul", "off-keys"});
  EXPECT_TRUE(settings.waitForFinished(10000));
  const QString keys = QString::fromUtf8(settings.readAllStandardOutput()).trimmed().remove(u'\'');
  return keys.split(u',').contains(QStringLiteral("Escape"));
}

}  // namespace quv::test
