// The bug report form inside the sheet: the check before sending, the counts and the secret warning as the
// user types, the confirmation, and the send to the fake board with its success, failure and cancel.
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTableView>
#include <QtWidgets/QPushButton>

#include "app/sheets/bug_capture.h"
#include "app/sheets/bug_report_form.h"
#include "bug_rig.h"

namespace quv::app {
namespace {

// Repeats whole pieces, so a character of several bytes is never cut.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string png(int width, int height, QColor colour = Qt::red) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Sets the text without trimming it, so the tests can hand the form blanks and line breaks as they
// are.
void fill(BugReportForm& form, const std::string& title, const std::string& body) {
  form.titleField()->setText(QString::fromStdString(title));
  form.bodyField()->setPlainText(QString::fromStdString(body));
}

// Send first runs the check. A failure shows an error on the sheet and opens no confirmation; a
// pass opens the confirmation with no error. Each case expects exactly one of the two.
TEST(BugReportForm, TheCheckBeforeTheConfirmation) {
  struct Case {
    const char* name;
    std::string title;
    std::string body;
    std::optional<std::string> error;  // nothing: the confirmation opens
  };
  // The limits are tested on both sides: 200 passes and 201 fails for the title, 16384 passes and
  // 16385 fails for the body. The title's limit counts characters, not bytes, because 200 times 가
  // is 600 bytes in UTF-8 and still passes. Text made only of blanks counts as empty.
  const std::vector<Case> cases{
      {"200 Hangul characters", repeated("가", 200), "body", std::nullopt},
      {"201 Hangul characters", repeated("가", 201), "body",
       BugError{BugError::Kind::titleTooLong, 201, ""}.describe()},
      {"a body of 16384", "title", repeated("a", 16384), std::nullopt},
      {"a body of 16385", "title", repeated("a", 16385), BugError{BugError::Kind::bodyTooLong, 16385, ""}.describe()},
      {"a line break in the title", "two\nlines", "body", "제목을 한 줄로 쓰세요"},
      {"a blank title", "   ", "body", "제목을 한 줄로 쓰세요"},
      {"a blank body", "title", " \n ", "내용이 비었습니다. 증상, 재현 순서, 기대한 동작을 쓰세요"},
  };
  BugRig rig;
  BugSheet& sheet = rig.open(true);
  ASSERT_TRUE(rig.idle());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case on a new report. The form is fetched again afterwards, so no reference from
    // the case before is used.
    sheet.newReport();
    BugReportForm& form = *sheet.form();
    fill(form, c.title, c.body);
    form.sendButton()->click();
    if (c.error) {
      EXPECT_EQ(sheet.error(), c.error);
      EXPECT_EQ(form.confirmBox(), nullptr);
    } else {
      EXPECT_EQ(sheet.error(), std::nullopt);
      ASSERT_NE(form.confirmBox(), nullptr);
      // Back closes the confirmation within the click, so the next check needs no wait.
      form.confirmBox()->findChild<QPushButton*>(QStringLiteral("backButton"))->click();
      EXPECT_EQ(form.confirmBox(), nullptr);
    }
  }
}

// Typing key by key shows that the counts and the warning are worked out again on each edit, and
// that the warning looks at the title and the body together.
TEST(BugReportForm, CountsAndTheWarningFollowEachEdit) {
  BugRig rig;
  BugSheet& sheet = rig.open(true);
  BugReportForm& form = *sheet.form();
  EXPECT_EQ(form.countsLabel()->text().toStdString(), "제목 0/200 · 내용 0/16384");
  // isVisibleTo asks whether the label would show if the form did, so the answer does not depend
  // on the windows around it.
  EXPECT_FALSE(form.warning()->isVisibleTo(&form));
  QTest::keyClicks(form.bodyField(), QStringLiteral("password="));
  EXPECT_TRUE(form.warning()->isVisibleTo(&form));
  EXPECT_EQ(form.warning()->text().toStdString(), "비밀정보처럼 보입니다: 비밀번호");
  QTest::keyClicks(form.titleField(), QStringLiteral("  sk-abcdefghijkl  "));
  // The title was typed second, yet its kind of secret is named first.
  EXPECT_EQ(form.warning()->text().toStdString(), "비밀정보처럼 보입니다: API 키, 비밀번호") << "in the table's order";
  // The title counts 15 without its four outer spaces: three characters for "sk-" and twelve
  // letters. The body's "password=" makes 9.
  EXPECT_EQ(form.countsLabel()->text().toStdString(), "제목 15/200 · 내용 9/16384") << "trimmed";
  form.bodyField()->clear();
  form.titleField()->clear();
  EXPECT_FALSE(form.warning()->isVisibleTo(&form));
  EXPECT_EQ(form.kindBox()->count(), 2);
  EXPECT_EQ(form.kindBox()->itemData(0).toString(), "bug");
  EXPECT_EQ(form.kindBox()->itemData(1).toString(), "improvement");
  EXPECT_EQ(form.productBox()->currentData().toString().toStdString(), BugTools::products().front().value);
}

// Builds the message from drafts alone, with no form or sheet. The body is counted in characters:
// "Steps 가나" is 8, though it takes 12 bytes.
TEST(BugReportForm, TheConfirmationMessage) {
  const BugTools::Choice& product = BugTools::products().at(1);
  BugDraft plain{"bug", product.value, "It broke", "Steps 가나", {}};
  EXPECT_EQ(BugReportForm::confirmation(plain, "1.4.0"),
            "종류 버그 · 분류 " + product.label + " · 앱 버전 1.4.0\n제목: It broke\n내용 8자");
  // A product that is not in the table appears under its raw value. The images add their number
  // and a reminder to look them over, and the secret warning comes last.
  BugDraft shots{"improvement", "NOPE", "Idea", "password= x", {BugImage{"image/png", "a"}, BugImage{"image/png", "b"}}};
  EXPECT_EQ(BugReportForm::confirmation(shots, "1.4.0"),
            "종류 제안 · 분류 NOPE · 앱 버전 1.4.0\n제목: Idea\n내용 11자"
            " · 화면 캡처 2장\n캡처에 비밀정보나 다른 사람 개인정보가 보이지 않는지 확인하세요."
            "\n\n⚠ 비밀정보처럼 보입니다: 비밀번호. 확실하지 않으면 돌아가 지우세요.");
}

// Fills every field with something other than its default, so that anything lost on the way back
// from the confirmation would be noticed.
TEST(BugReportForm, BackKeepsEveryFieldAndSendFilesTheReport) {
  BugRig rig;
  BugSheet& sheet = rig.open(false);
  ASSERT_TRUE(rig.idle());
  sheet.newButton()->click();
  BugReportForm& form = *sheet.form();
  form.kindBox()->setCurrentIndex(1);
  form.productBox()->setCurrentIndex(2);
  // The blanks around the title and the body separate two rules: the form keeps them as typed,
  // while the report sent to the server is trimmed.
  fill(form, "  It broke  ", "\n password= hunter2 \n");
  form.add(bug_capture::image(png(40, 30)));
  form.add(bug_capture::image(png(30, 40, Qt::blue)));
  ASSERT_EQ(form.images().size(), 2u);
  form.sendButton()->click();
  ASSERT_NE(form.confirmBox(), nullptr);
  EXPECT_EQ(form.confirmBox()->text().toStdString(), "이 버그를 신고할까요?");
  EXPECT_TRUE(form.confirmBox()->informativeText().toStdString().ends_with(
      "\n\n⚠ 비밀정보처럼 보입니다: 비밀번호. 확실하지 않으면 돌아가 지우세요."));
  // Escape has to act like the back button. It closes the box through the event loop, so the test
  // waits for it to go, and no report may have been sent by then.
  QTest::keyClick(form.confirmBox(), Qt::Key_Escape);
  ASSERT_TRUE(test::pumpUntil([&] { return form.confirmBox() == nullptr; }));
  EXPECT_EQ(form.kindBox()->currentIndex(), 1);
  EXPECT_EQ(form.productBox()->currentIndex(), 2);
  EXPECT_EQ(form.titleField()->text().toStdString(), "  It broke  ");
  EXPECT_EQ(form.images().size(), 2u);
  EXPECT_TRUE(rig.server.bugCalls("bug_report").empty());

  form.sendButton()->click();
  ASSERT_NE(form.confirmBox(), nullptr);
  form.confirmBox()->findChild<QPushButton*>(QStringLiteral("sendNowButton"))->click();
  // The sheet is busy as soon as the click returns, before the event loop has had a turn.
  EXPECT_TRUE(sheet.busy());
  // A successful send is what leaves the form, so the end of writing marks the server's answer.
  ASSERT_TRUE(test::pumpUntil([&] { return !sheet.writing(); }));
  const auto calls = rig.server.bugCalls("bug_report");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(*calls[0].find("kind")->asString(), "improvement");
  EXPECT_EQ(*calls[0].find("product")->asString(), BugTools::products().at(2).value);
  EXPECT_EQ(*calls[0].find("title")->asString(), "It broke");
  EXPECT_EQ(*calls[0].find("body")->asString(), "password= hunter2");
  EXPECT_EQ(calls[0].find("images")->asArray()->size(), 2u);
  // Version and system come from the app model; the user does not fill them in.
  EXPECT_EQ(*calls[0].find("version")->asString(), rig.model->version());
  EXPECT_EQ(*calls[0].find("os")->asString(), AppModel::osLine());
  EXPECT_EQ(rig.shown("noteLine"), "제안을 신고했습니다. 접수됐습니다 (접수, 첨부 2장)");
  // Waits for the list to load after the send, because the new report shows up only there.
  ASSERT_TRUE(rig.idle());
  EXPECT_EQ(sheet.items()->size(), 1u) << "the list was loaded again";
  sheet.table()->selectRow(0);
  EXPECT_EQ(rig.shown("noteLine"), "<hidden>") << "a selected row shows its own note";
}

// The first send meets a scripted error and the second succeeds. The same form pointer is used
// throughout, since a failure must leave the form and its text in place.
TEST(BugReportForm, AFailedSendKeepsTheFormAndCancelDuringASendStillFiles) {
  BugRig rig;
  BugSheet& sheet = rig.open(true);
  ASSERT_TRUE(rig.idle());
  // This answer is used up by the first report, so the second one gets the fake server's ordinary
  // reply.
  rig.server.scriptBug("bug_report", {R"({"error":"board_down","message":"down"})", true});
  BugReportForm* form = sheet.form();
  fill(*form, "Title", "Body");
  form->sendButton()->click();
  form->confirmBox()->findChild<QPushButton*>(QStringLiteral("sendNowButton"))->click();
  ASSERT_TRUE(rig.idle());
  EXPECT_TRUE(sheet.writing());
  ASSERT_TRUE(sheet.error().has_value());
  EXPECT_TRUE(sheet.error()->starts_with("보내지 못했습니다: ")) << *sheet.error();
  EXPECT_EQ(form->titleField()->text().toStdString(), "Title");
  EXPECT_TRUE(form->sendButton()->isEnabled());

  form->sendButton()->click();
  EXPECT_EQ(sheet.error(), std::nullopt) << "a passing check clears the error";
  form->confirmBox()->findChild<QPushButton*>(QStringLiteral("sendNowButton"))->click();
  // Send is disabled while a report is under way, so a second click cannot file it twice. Cancel
  // stays enabled so the user need not wait.
  EXPECT_FALSE(form->sendButton()->isEnabled());
  EXPECT_TRUE(form->cancelButton()->isEnabled());
  // Cancel gives up the form, not the request already sent. The form pointer is not used after
  // this point.
  form->cancelButton()->click();
  EXPECT_FALSE(sheet.writing()) << "Cancel returns to the list at once";
  // Two calls in total: the one that failed and the one that went on after Cancel.
  ASSERT_TRUE(test::pumpUntil([&] { return rig.server.bugCalls("bug_report").size() == 2; }));
  // The list may be absent while it loads, so it is checked before its size is read.
  ASSERT_TRUE(test::pumpUntil([&] { return sheet.items() && sheet.items()->size() == 1; }))
      << "the report arrived and the list shows it";
}

}  // namespace
}  // namespace quv::app
