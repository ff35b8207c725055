// Keys typed through the real input method (ibus with its Hangul engine, on the test's X display), for the
// tests labelled "xvfb-ime".
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtTest/QTest>

#include <functional>

namespace quv::test {

// Runs a program while the event loop keeps turning, so the window sees the keys it sends.
inline void runWhileTurning(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  ASSERT_TRUE(process.waitForStarted(5000)) << program.toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
  ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
}

// Turns the Hangul engine on for the focused input, in Latin mode (an earlier test may have left Hangul on),
// and leaves the input empty. Under load the first keys can go nowhere while ibus and its engine are still
// coming up, so a Latin key is sent until one reaches the input (`typed` turns true), and then taken back
// (`clear`, until `typed` is false).
inline void startHangulEngine(const std::function<bool()>& typed, const std::function<void()>& clear) {
  ASSERT_NO_FATAL_FAILURE(runWhileTurning("ibus", {"engine", "hangul"}));
  ASSERT_NO_FATAL_FAILURE(runWhileTurning("xdotool", {"key", "Hangul"}));
  bool through = false;
  for (int attempt = 0; attempt < 6 && !through; ++attempt) {
    ASSERT_NO_FATAL_FAILURE(runWhileTurning("xdotool", {"key", "a"}));
    through = QTest::qWaitFor(typed, 3000);
  }
  ASSERT_TRUE(through) << "no key reached the input through the input method";
  QTest::qWait(500);  // a key of an earlier attempt may still be on its way
  clear();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !typed(); }, 3000));
}

}  // namespace quv::test
