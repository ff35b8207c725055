// The sign-in sheet over the real account topic, its state set as the sign-in publishes it: the texts and
// buttons of each state, Return and Escape, the copied code, the address the opener gets, the retry and the
// cancellation that closing sends (once, and never for a sign-in the model already ended).
#include "app/sheets/sign_in_sheet.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "app/settings/model_sheet_rig.h"

namespace quv::app {
namespace {

DeviceAuthorization authorization(std::optional<std::string> complete) {
  return DeviceAuthorization{"device-secret", "WDJB-MJHT", "https://id.example.test/device", std::move(complete), 600, 5};
}

struct SignInRig : SheetRig {
  std::unique_ptr<SignInSheet> sheet;
  int cancels = 0;
  int retries = 0;

  SignInRig() { make(); }
  ~SignInRig() { sheet.reset(); }
  SignInSheet& open(bool countRetries = true) {
    SignInSheet::Ops ops{.cancel = [this] {
                           ++cancels;
                           account->cancelSignIn();
                         }};
    if (countRetries) ops.retry = [this] { ++retries; };
    sheet = std::make_unique<SignInSheet>(*model, *view, nullptr, ops);
    sheet->show();
    pumpTurns(2);
    return *sheet;
  }
  void set(std::optional<SignInState> state) {
    account->signIn = std::move(state);
    pumpTurns(2);
  }
  // The visible labels' and buttons' texts in the content, top to bottom.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (QWidget* w : sheet->content()->findChildren<QWidget*>()) {
      if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) out.push_back(l->text().toStdString());
      if (auto* b = qobject_cast<QPushButton*>(w)) out.push_back("[" + b->text().toStdString() + "]");
    }
    return out;
  }
  QPushButton* button(const char* name) const { return sheet->content()->findChild<QPushButton*>(name); }
  QPushButton* defaultButton() const {
    for (auto* b : sheet->content()->findChildren<QPushButton*>()) {
      if (b->isDefault()) return b;
    }
    return nullptr;
  }
};

const std::string warning =
    "이 코드는 지금 이 앱에서 시작한 로그인에만 씁니다. 내가 시작한 로그인이 아니면 입력하지 말고, 이 코드를 다른 "
    "사람에게 알려 주지 마세요.";

TEST(SignInSheet, EachStateShowsItsTextsAndButtons) {
  struct Case {
    std::optional<SignInState> state;
    std::vector<std::string> texts;
    const char* byDefault;  // the Return button's name, or none
  };
  const std::vector<Case> cases{
      {SignInState::starting("개인"), {"개인 계정 로그인", "로그인 서버에 연결하는 중…", "[취소]"}, nullptr},
      {SignInState::starting("board (MCP 서버)"),
       {"board (MCP 서버) 계정 로그인", "로그인 서버에 연결하는 중…", "[취소]"},
       nullptr},
      {SignInState::code(authorization("https://id.example.test/device?user_code=WDJB-MJHT"), "조직"),
       {"조직 계정 로그인", "브라우저에서 아래 코드를 확인하고 로그인하세요.", "WDJB-MJHT", warning, "[브라우저 열기]",
        "[취소]"},
       "openBrowser"},
      {SignInState::failed("서버에 연결하지 못했습니다. 연결되면 자동으로 다시 시도합니다."),
       {"로그인하지 못했습니다", "서버에 연결하지 못했습니다. 연결되면 자동으로 다시 시도합니다.", "[다시 시도]", "[닫기]"},
       "retry"},
      {std::nullopt, {"[닫기]"}, nullptr},
  };
  SignInRig rig;
  rig.open();
  for (const Case& c : cases) {
    rig.set(c.state);
    EXPECT_EQ(rig.texts(), c.texts);
    QPushButton* byDefault = rig.defaultButton();
    EXPECT_EQ(byDefault ? byDefault->objectName().toStdString() : "", c.byDefault ? c.byDefault : "");
    EXPECT_EQ(rig.sheet->width(), SignInSheet::sheetWidth);
  }
  // The code's copy button says what it does.
  rig.set(SignInState::code(authorization(std::nullopt), "조직"));
  auto* copy = rig.sheet->content()->findChild<QToolButton*>("copyCode");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->toolTip(), "코드 복사");
  // Outside text is never read as markup.
  rig.set(SignInState::failed("<b>bold</b>"));
  EXPECT_EQ(rig.sheet->content()->findChild<QLabel*>("message")->textFormat(), Qt::PlainText);
}

TEST(SignInSheet, ReturnOpensTheBrowserOrRetriesAndEscapeCancels) {
  {
    SignInRig rig;
    rig.open();
    rig.set(SignInState::code(authorization("https://id.example.test/device?user_code=WDJB-MJHT"), "조직"));
    QTest::keyClick(rig.sheet.get(), Qt::Key_Return);
    rig.set(SignInState::code(authorization(std::nullopt), "조직"));
    QTest::keyClick(rig.sheet.get(), Qt::Key_Enter);
    EXPECT_EQ(rig.t->opener->urls, (std::vector<std::string>{"https://id.example.test/device?user_code=WDJB-MJHT",
                                                              "https://id.example.test/device"}));
    EXPECT_EQ(rig.cancels, 0);
    QTest::keyClick(rig.sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(rig.cancels, 1);
    EXPECT_FALSE(rig.account->signIn->has_value());
    EXPECT_FALSE(rig.sheet->isVisible());
  }
  {
    SignInRig rig;
    rig.open();
    rig.set(SignInState::failed("x"));
    QTest::keyClick(rig.sheet.get(), Qt::Key_Return);
    EXPECT_EQ(rig.retries, 1);
    EXPECT_TRUE(rig.sheet->isVisible());
    QTest::keyClick(rig.sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(rig.retries, 1);
    EXPECT_EQ(rig.cancels, 1);
  }
}

TEST(SignInSheet, CopyLeavesExactlyTheCodeOnTheClipboard) {
  SignInRig rig;
  rig.open();
  auto* held = new QMimeData;
  held->setHtml("<p>old</p>");
  held->setText("old");
  held->setData("application/x-other", "x");
  QGuiApplication::clipboard()->setMimeData(held);
  rig.set(SignInState::code(authorization(std::nullopt), "조직"));
  QTest::mouseClick(rig.sheet->content()->findChild<QToolButton*>("copyCode"), Qt::LeftButton);
  const QMimeData* now = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->text(), "WDJB-MJHT");
  EXPECT_FALSE(now->hasHtml());
  EXPECT_FALSE(now->hasFormat("application/x-other"));
  EXPECT_TRUE(rig.t->opener->urls.empty());
}

TEST(SignInSheet, RetryRunsTheStoredActionOnceAndNothingWithoutOne) {
  SignInRig rig;
  rig.open(false);
  std::vector<std::optional<SignInState>> states;
  QObject::connect(&rig.account->publisher, &Publisher::changed, [&](Field f) {
    if (f.is(AccountField::signIn)) states.push_back(*rig.account->signIn);
  });
  // Nothing stored yet: the retry does nothing.
  rig.set(SignInState::failed("x"));
  states.clear();
  QTest::mouseClick(rig.button("retry"), Qt::LeftButton);
  pumpTurns(2);
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(*rig.account->signIn, SignInState::failed("x"));
  // A sign-in that failed against a server nobody answers: the retry starts the same one again, once.
  const SignInServer nowhere{"personal", "개인", "https://127.0.0.1:9", "quv-desktop", "https://127.0.0.1:9", std::nullopt};
  rig.account->startSignIn(nowhere);
  // The sheet shows the failure a turn after the account publishes it, and a new button appears a turn after
  // that: Return goes to the default button the sheet shows.
  ASSERT_TRUE(pumpUntil([&] {
    QPushButton* byDefault = rig.defaultButton();
    return rig.account->signIn->has_value() && (*rig.account->signIn)->kind == SignInState::Kind::failed &&
           byDefault && byDefault->isVisible() && byDefault->objectName() == "retry";
  }));
  states.clear();
  QTest::keyClick(rig.sheet.get(), Qt::Key_Return);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front(), SignInState::starting("개인"));
  EXPECT_EQ(std::ranges::count(states, std::optional(SignInState::starting("개인"))), 1);
  ASSERT_TRUE(pumpUntil([&] { return rig.account->signIn->has_value() &&
                                     (*rig.account->signIn)->kind == SignInState::Kind::failed; }));
}

TEST(SignInSheet, ClosingCancelsOnceAndAnEndedSignInIsNotCancelled) {
  {
    SignInRig rig;
    rig.open();
    rig.set(SignInState::starting("개인"));
    rig.sheet->close();  // as the window manager closes it
    pumpTurns(2);
    EXPECT_EQ(rig.cancels, 1);
    EXPECT_FALSE(rig.account->signIn->has_value());
    rig.sheet->reject();  // a second close finds nothing to cancel
    EXPECT_EQ(rig.cancels, 1);
  }
  {
    SignInRig rig;
    rig.open();
    rig.set(SignInState::code(authorization(std::nullopt), "조직"));
    QTest::mouseClick(rig.button("cancel"), Qt::LeftButton);
    EXPECT_EQ(rig.cancels, 1);
  }
  {
    // The sign-in ended (signed in): the window closes the sheet, which cancels nothing.
    SignInRig rig;
    rig.open();
    rig.set(SignInState::code(authorization(std::nullopt), "조직"));
    rig.set(std::nullopt);
    rig.sheet->reject();
    EXPECT_EQ(rig.cancels, 0);
  }
}

}  // namespace
}  // namespace quv::app
