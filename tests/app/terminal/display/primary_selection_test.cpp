// The terminal view and the X11 primary selection: selecting sets it, a middle click pastes it.
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>

#include <string>

#include "app/terminal/terminal_view.h"
#include "support/app/event_loop.h"

namespace quv::app {
namespace {

TEST(TerminalViewOnX11, SelectingSetsThePrimarySelectionAndAMiddleClickPastesIt) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  ASSERT_TRUE(clipboard->supportsSelection());
  TerminalView view;
  std::string sent;
  QObject::connect(&view, &TerminalView::typed, [&](const QByteArray& bytes) { sent += bytes.toStdString(); });
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.feed("echo \xed\x95\x9c\xea\xb8\x80 done   \r\n");
  const QSizeF cell = view.cellSize();
  auto at = [&](int column) { return QPoint(static_cast<int>(column * cell.width() + 1), static_cast<int>(cell.height() / 2)); };
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(5));
  QMouseEvent move(QEvent::MouseMove, at(20), view.viewport()->mapToGlobal(at(20)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &move);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(20));
  const QString expected = QStringLiteral("한글 done");
  ASSERT_TRUE(test::pumpUntil([&] { return clipboard->text(QClipboard::Selection) == expected; }));

  // A program that reports the mouse gets the click instead; with Shift the view still selects.
  view.feed("\x1b[?1000h");
  sent.clear();
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(2));
  EXPECT_EQ(sent.substr(0, 3), "\x1b[M");
  view.feed("\x1b[?1000l");

  sent.clear();
  QTest::mouseClick(view.viewport(), Qt::MiddleButton, Qt::NoModifier, at(2));
  EXPECT_EQ(sent, expected.toStdString());
}

}  // namespace
}  // namespace quv::app
