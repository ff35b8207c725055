// A new user's first launch in the program's own window set-up over a fresh temporary home: the detail column
// shows the sign-in card (no placeholder anywhere in the window), its button runs the device sign-in against
// the TLS sign-in fake and the fake account service, with the sign-in sheet over the card, to a signed-in
// window with the session list, and once more at a real sign-in server; the code sheet shows the whole
// address to open elsewhere; without a sign-in server the card says so and offers no button, and a refused
// organisation key file's alert is wide enough for its title.
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include "app/sheets/login_card_view.h"
#include "engine/account/oidc_provider_peer.h"
#include "engine/net/http_client.h"
#include "app/sheets/sign_in_sheet.h"
#include "app/sidebar/session_list.h"
#include "app/sheets/org_key_files.h"
#include "program_window.h"

namespace quv::test {
namespace {

app::LoginCardView* shownCard(ProgramWindow& w) {
  return qobject_cast<app::LoginCardView*>(w.app->content().detail()->currentWidget());
}

std::vector<std::string> chips(const app::LoginCardView& card) {
  std::vector<std::string> out;
  for (auto* label : card.chipRow()->findChildren<QLabel*>()) out.push_back(label->text().toStdString());
  return out;
}

TEST(ProgramSignIn, ANewUserSignsInFromTheCardToTheSessionList) {
  ProgramWindow w;
  // The device code comes only once the test has seen the card start.
  Response device = oidc_wire::deviceAuthorization("dc-1", "WDJB-MJHT", "https://id.example.test/device", 600, 1);
  device.body.insert(device.body.begin(), Stall{"device"});
  w.oidc.answer(oidc_wire::deviceRoute, std::move(device));
  w.oidc.answer(oidc_wire::tokenRoute, oidc_wire::tokenError("authorization_pending"));
  w.oidc.answer(oidc_wire::tokenRoute, oidc_wire::token("at-1", "rt-1", std::nullopt));
  w.start();
  EXPECT_EQ(w.app->content().screen(), app::DetailScreen::signIn);
  app::LoginCardView* card = shownCard(w);
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->isVisible());
  EXPECT_EQ(placeholdersUnder(&w.app->window(), false), std::vector<std::string>{});
  EXPECT_EQ(chips(*card), (std::vector<std::string>{"개인", "개발"}));
  ASSERT_TRUE(card->server());
  EXPECT_EQ(card->server()->issuer, w.oidc.issuer());

  QTest::mouseClick(card->button(), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return w.app->presentations().current() != nullptr; }));
  EXPECT_EQ(card->button()->text().toStdString(), "로그인하는 중입니다…");
  EXPECT_FALSE(card->button()->isEnabled());
  auto* sheet = qobject_cast<app::SignInSheet*>(w.app->presentations().current());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->parentWidget(), &w.app->window());
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(w.app->content().screen(), app::DetailScreen::signIn);  // the card stays under the sheet

  w.oidc.server().release("device");
  ASSERT_TRUE(w.pumpStepping([&] { return w.signedIn() && w.app->presentations().current() == nullptr; }));
  pumpTurns(3);
  EXPECT_EQ(w.app->content().screen(), app::DetailScreen::empty);
  EXPECT_NE(w.app->window().findChild<app::SessionList*>(), nullptr);
  EXPECT_TRUE(w.app->window().findChild<app::SessionList*>()->isVisible());
  EXPECT_EQ(placeholdersUnder(&w.app->window(), false), std::vector<std::string>{});
  EXPECT_EQ(w.savedServer(), "personal");
}

// A user with no browser on this desktop reads the address off the sheet, or copies it, and signs in
// elsewhere: the address the browser button opens shows beside the code, selectable, with its own copy button.
TEST(ProgramSignIn, TheCodeSheetShowsTheAddressToOpenElsewhere) {
  ProgramWindow w;
  // An address longer than the sheet is wide.
  const std::string verification = "https://id.example.test/realms/quv-personal/protocol/openid-connect/auth/device";
  w.oidc.answer(oidc_wire::deviceRoute, oidc_wire::deviceAuthorization("dc-1", "WDJB-MJHT", verification, 600, 1));
  Response pending = oidc_wire::tokenError("authorization_pending");
  pending.body.insert(pending.body.begin(), Stall{"token"});
  w.oidc.answer(oidc_wire::tokenRoute, std::move(pending));
  w.start();
  app::LoginCardView* card = shownCard(w);
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card->button(), Qt::LeftButton);
  // A row added to a shown sheet shows once the event loop comes round to it.
  ASSERT_TRUE(pumpUntil([&] {
    auto* sheet = qobject_cast<app::SignInSheet*>(w.app->presentations().current());
    if (sheet == nullptr) return false;
    auto* shown = sheet->content()->findChild<QTextEdit*>(QStringLiteral("verificationAddress"));
    auto* copy = sheet->content()->findChild<QToolButton*>(QStringLiteral("copyAddress"));
    return shown != nullptr && copy != nullptr && shown->isVisibleTo(sheet) && copy->isVisibleTo(sheet);
  }));
  auto* sheet = qobject_cast<app::SignInSheet*>(w.app->presentations().current());
  auto* address = sheet->content()->findChild<QTextEdit*>(QStringLiteral("verificationAddress"));
  // The address the browser button opens: the complete one, with the code in it.
  const std::string opened = verification + "?user_code=WDJB-MJHT";
  EXPECT_EQ(address->toPlainText().toStdString(), opened);
  EXPECT_TRUE(address->isVisibleTo(sheet));
  EXPECT_TRUE(address->isReadOnly());
  address->selectAll();
  EXPECT_EQ(address->textCursor().selectedText(), address->toPlainText());
  auto* copy = sheet->content()->findChild<QToolButton*>(QStringLiteral("copyAddress"));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->isVisibleTo(sheet));
  // The whole address shows: its lines inside the field, none of it scrolled away or under the copy button,
  // and the field inside the sheet.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  pumpTurns(2);
  const QRect field(address->mapTo(sheet, QPoint(0, 0)), address->size());
  const QRect button(copy->mapTo(sheet, QPoint(0, 0)), copy->size());
  EXPECT_FALSE(field.intersects(button)) << "the address runs under the copy button";
  EXPECT_TRUE(sheet->rect().contains(field));
  EXPECT_LE(address->document()->size().height(), address->viewport()->height()) << "lines cut below";
  EXPECT_LE(address->document()->idealWidth(), address->viewport()->width()) << "a line runs beyond the field";
  EXPECT_EQ(address->verticalScrollBar()->value(), 0);
  EXPECT_EQ(address->horizontalScrollBar()->maximum(), 0);
  QFontMetrics metrics(address->font());
  EXPECT_GT(metrics.horizontalAdvance(address->toPlainText()), address->viewport()->width()) << "the address is short";
  EXPECT_EQ(copy->toolTip().toStdString(), "주소 복사");
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), opened);
  // The code keeps its own copy button.
  auto* copyCode = sheet->content()->findChild<QToolButton*>(QStringLiteral("copyCode"));
  ASSERT_NE(copyCode, nullptr);
  QTest::mouseClick(copyCode, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "WDJB-MJHT");
  w.oidc.server().release("token");
  sheet->reject();
  pumpTurns(3);
}

// The same through a real sign-in server: oidc-provider from npm, over https.
TEST(ProgramSignIn, TheCardSignsInAtARealSignInServer) {
  if (!OIDCProviderPeer::available()) GTEST_SKIP() << "node or oidc-provider is missing (scripts/test-peers)";
  OIDCProviderPeer peer(app::ca(), std::string(app::clientID));
  ProgramWindow w;
  w.t->env.environment["QUV_DESKTOP_PERSONAL_OIDC_ISSUER"] = peer.issuer();
  w.start();
  app::LoginCardView* card = shownCard(w);
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->server());
  EXPECT_EQ(card->server()->issuer, peer.issuer());
  QTest::mouseClick(card->button(), Qt::LeftButton);
  card->refresh();  // as it draws in the coming turn, before the server has answered
  EXPECT_EQ(card->button()->text().toStdString(), "로그인하는 중입니다…");
  EXPECT_FALSE(card->button()->isEnabled());
  ASSERT_TRUE(pumpUntil([&] { return qobject_cast<app::SignInSheet*>(w.app->presentations().current()) != nullptr; }));
  const auto code = [&]() -> std::optional<std::string> {
    const auto& state = *w.accountTopic().signIn;
    if (!state || !state->authorization) return std::nullopt;
    return state->authorization->userCode;
  };
  ASSERT_TRUE(w.pumpStepping([&] { return code().has_value(); }));
  auto answer = CurlHTTPClient(5s).send(http::post(peer.decisionURL(), {{"user_code", *code()}, {"action", "approve"}}));
  ASSERT_TRUE(answer && answer->response.status == 200);
  ASSERT_TRUE(w.pumpStepping([&] { return w.signedIn() && w.app->presentations().current() == nullptr; }));
  pumpTurns(3);
  EXPECT_EQ(w.app->content().screen(), app::DetailScreen::empty);
  EXPECT_TRUE(w.app->window().findChild<app::SessionList*>()->isVisible());
  EXPECT_EQ(placeholdersUnder(&w.app->window(), false), std::vector<std::string>{});
}

TEST(ProgramSignIn, WithoutASignInServerTheCardSaysSoAndOffersNoButton) {
  ProgramWindow w(false);
  w.start();
  app::LoginCardView* card = shownCard(w);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(placeholdersUnder(&w.app->window(), false), std::vector<std::string>{});
  EXPECT_EQ(chips(*card), std::vector<std::string>{"개발"});
  EXPECT_FALSE(card->server());
  EXPECT_FALSE(card->button()->isVisible());
  EXPECT_TRUE(card->noRealm()->isVisible());
}

// A build whose organisation server comes from the key file: signed out, with no sign-in environment, the
// card offers the key file's import, which gives it the organisation's server; a refused file says why, as
// the account card's section does, and changes nothing.
TEST(ProgramSignIn, WithoutASignInServerTheCardImportsTheOrganisationKeyFile) {
  ProgramWindow w(false);
  app::OrgKeyFiles files(w);
  w.start();
  app::LoginCardView* card = shownCard(w);
  ASSERT_NE(card, nullptr);
  QPushButton* import = card->importOrgKeyButton();
  ASSERT_NE(import, nullptr);
  EXPECT_TRUE(import->isVisible());
  EXPECT_EQ(import->text().toStdString(), "조직 키 파일 가져오기…");

  std::optional<std::filesystem::path> chosen = files.picked(files.file({.name = "에이크미"}, false), "unsigned.json");
  card->orgKeyImport()->setPicker([&](QWidget*) { return chosen; });
  QTest::mouseClick(import, Qt::LeftButton);
  pumpTurns(2);
  QMessageBox* alert = card->orgKeyImport()->failureAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text().toStdString(), "조직 키 파일을 가져오지 못했습니다");
  EXPECT_EQ(alert->windowTitle(), alert->text());
  // Wide enough for a window manager's title bar to show its whole title: the title in bold, a point larger
  // than the text, beside the bar's buttons (close, maximise, minimise) and its padding.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
  pumpTurns(2);
  QFont titleFont = QApplication::font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
  const int barButtons = 3 * 24 + 2 * 12;
  EXPECT_GE(alert->width(), QFontMetrics(titleFont).horizontalAdvance(alert->windowTitle()) + barButtons)
      << "the title bar cuts the title";
  EXPECT_FALSE(card->server());
  alert->close();
  pumpTurns(2);

  chosen = files.picked(files.file({.name = "에이크미"}), "org.json");
  QTest::mouseClick(import, Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return card->server().has_value(); }));
  pumpTurns(2);
  EXPECT_EQ(card->server()->id, "organization");
  EXPECT_EQ(card->server()->issuer, w.oidc.issuer());
  EXPECT_EQ(chips(*card), (std::vector<std::string>{"조직", "개발"}));
  EXPECT_TRUE(card->button()->isVisible());
  EXPECT_FALSE(card->noRealm()->isVisible());
  EXPECT_FALSE(import->isVisible());
  EXPECT_TRUE(std::filesystem::exists(files.stored()));
}

}  // namespace
}  // namespace quv::test
