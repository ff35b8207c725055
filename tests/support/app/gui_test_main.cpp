// The main of the views' tests: every test runs on the main thread of a QApplication. Ordinary view tests draw
// offscreen (on the screens a file named in QUV_TEST_SCREENS sets, when given); the tests that need a real
// display (built with QUV_TEST_NEEDS_DISPLAY, labelled "xvfb") run on the X display that
// tests/support/with-display gives them.
#include <QtCore/QByteArray>
#include <QtWidgets/QApplication>

#include <cstdio>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
#ifdef QUV_TEST_NEEDS_DISPLAY
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fputs("no X display: run this test through tests/support/with-display (or ctest)\n", stderr);
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
#else
  // QUV_TEST_SCREENS names a file that sets the offscreen platform's screens.
  const QByteArray screens = qgetenv("QUV_TEST_SCREENS");
  qputenv("QT_QPA_PLATFORM", screens.isEmpty() ? QByteArray("offscreen") : "offscreen:configfile=" + screens);
  // Drawing offscreen needs no GL: without this the offscreen platform opens GLX on the X display a test may
  // have, and Mesa's software driver, unloaded at exit, leaves a leak the leak checker cannot name.
  qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
#endif
  QApplication app(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
