/*
 * Checks the dialog that asks before yolo mode is switched on: its texts, icon and button order,
 * and which keys and clicks close it with which answer. The answer reads as cancel until a button
 * is clicked, so leaving with Escape counts as a refusal.
 */
#include "app/controls/yolo_alert.h"

#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

#include <string>

namespace quv::app {
namespace {

using Answer = YoloAlert::Answer;

TEST(YoloAlert, ShowsTheWarningWithThreeAnswersInOrderAndTheCriticalIcon) {
  YoloAlert alert;
  EXPECT_EQ(alert.windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(alert.findChild<QLabel*>("yoloAlert.message")->text().toStdString(), "yolo mode로 바꿀까요?");
  EXPECT_EQ(alert.findChild<QLabel*>("yoloAlert.informative")->text().toStdString(),
            "모든 도구를 묻지 않고 실행합니다. 파일 삭제와 명령 실행도 확인 없이, 격리 없이 실행됩니다. "
            "따로 격리된 환경에서만 쓰세요.");
  EXPECT_FALSE(alert.findChild<QLabel*>("yoloAlert.icon")->pixmap().isNull());
  // Children are listed in the order they were added, so the indices below check the order of the
  // buttons.
  const auto buttons = alert.findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 3);
  EXPECT_EQ(buttons[0]->text().toStdString(), "아니오, 취소");
  EXPECT_EQ(buttons[1]->text().toStdString(), "예, 위험을 이해했습니다");
  EXPECT_EQ(buttons[2]->text().toStdString(), "예, 다음부터 묻지 않기");
}

TEST(YoloAlert, ReturnAnswersNothingAndEscapeCancels) {
  YoloAlert alert;
  // open() returns at once, unlike exec(), so the test can send keys itself.
  alert.open();
  ASSERT_TRUE(alert.isVisible());
  // Return on the dialog and on each focused button: still open, nothing chosen.
  QTest::keyClick(&alert, Qt::Key_Return);
  QTest::keyClick(&alert, Qt::Key_Enter);
  for (auto answer : {Answer::cancel, Answer::once, Answer::always}) {
    // Focus is moved first, since Return on a focused button is where a dialog could take it for a
    // click.
    alert.button(answer)->setFocus();
    QTest::keyClick(alert.button(answer), Qt::Key_Return);
  }
  EXPECT_TRUE(alert.isVisible());
  EXPECT_EQ(alert.answer(), Answer::cancel);
  QTest::keyClick(&alert, Qt::Key_Escape);
  EXPECT_FALSE(alert.isVisible());
  EXPECT_EQ(alert.result(), QDialog::Rejected);
  EXPECT_EQ(alert.answer(), Answer::cancel);
}

TEST(YoloAlert, EachButtonGivesItsAnswer) {
  for (auto answer : {Answer::cancel, Answer::once, Answer::always}) {
    // A new alert for each answer, as a click closes the dialog and settles its answer.
    YoloAlert alert;
    alert.open();
    QTest::mouseClick(alert.button(answer), Qt::LeftButton);
    EXPECT_FALSE(alert.isVisible());
    EXPECT_EQ(alert.answer(), answer);
  }
}

}  // namespace
}  // namespace quv::app
