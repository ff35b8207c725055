// The account card and the sign-in sheet end to end: a real OIDC provider (oidc-provider from npm, over
// https) as the personal sign-in server and the fake account service. The card's button starts the sign-in,
// the sheet shows the provider's code, approving it moves the card through loading to the signed-in rows
// with the name of the ID token (account and session come together, so
// the loading line of a restore does not show here); a denied code fails, and the retry gets a new code.
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "app/controls/elided_label.h"
#include "app/model/account_rig.h"
#include "app/platform/view_env.h"
#include "app/settings/account_card_view.h"
#include "app/sheets/sign_in_sheet.h"
#include "engine/account/oidc_provider_peer.h"
#include "support/app/recording_notifier.h"

namespace quv::app {
namespace {

struct PeerRig : AccountRig {
  test::OIDCProviderPeer peer{ca(), std::string(clientID)};
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::unique_ptr<AccountCardView> card;
  std::unique_ptr<SignInSheet> sheet;

  PeerRig() {
    (*t->env.info)["QuvDesktopPersonalOIDCIssuer"] = peer.issuer();
    make();
    card = std::make_unique<AccountCardView>(*model, *view);
    card->show();
    sheet = std::make_unique<SignInSheet>(*model, *view);
    sheet->show();
    pumpTurns(2);
  }
  ~PeerRig() {
    sheet.reset();
    card.reset();
  }
  std::string sheetText(const char* name) const {
    auto* label = sheet->content()->findChild<QLabel*>(name);
    return label ? label->text().toStdString() : "<none>";
  }
  bool hasCode() const { return a().signIn->has_value() && (*a().signIn)->authorization.has_value(); }
  AccountModels& a() const { return *topic; }
  bool decide(const std::string& action) const {
    auto answer = CurlHTTPClient(5s).send(
        http::post(peer.decisionURL(), {{"user_code", sheetText("userCode")}, {"action", action}}));
    return answer && answer->response.status == 200;
  }
};

TEST(AccountCardSignInPeer, TheCardsButtonSignsInThroughTheSheet) {
  if (!test::OIDCProviderPeer::available()) GTEST_SKIP() << "node or oidc-provider is missing (scripts/test-peers)";
  PeerRig rig;
  ASSERT_EQ(rig.card->state(), AccountCardState::signedOut);
  QTest::mouseClick(rig.card->content()->findChild<QPushButton*>(AccountCardView::signInName("personal")),
                    Qt::LeftButton);
  EXPECT_EQ(rig.sheetText("headline"), "개인 계정 로그인");
  EXPECT_EQ(rig.sheetText("progressLabel"), "로그인 서버에 연결하는 중…");
  ASSERT_TRUE(rig.pumpStepping([&] { return rig.hasCode(); }));
  pumpTurns(2);
  EXPECT_EQ(rig.sheetText("userCode"), (*rig.a().signIn)->authorization->userCode);
  ASSERT_TRUE(rig.decide("approve"));
  std::vector<AccountCardState> seen;
  ASSERT_TRUE(rig.pumpStepping([&] {
    if (seen.empty() || seen.back() != rig.card->state()) seen.push_back(rig.card->state());
    return rig.card->state() == AccountCardState::signedIn;
  }));
  // The account and its session arrive in one step: nothing between signed out and signed in.
  EXPECT_EQ(seen, (std::vector<AccountCardState>{AccountCardState::signedOut, AccountCardState::signedIn}));
  EXPECT_EQ(rig.card->content()->findChild<ElidedLabel*>("name")->fullText(), "김민준");
  EXPECT_TRUE(pumpUntil([&] { return !rig.a().signIn->has_value(); }));
}

TEST(AccountCardSignInPeer, ADeniedCodeFailsAndTheRetryGetsANewCode) {
  if (!test::OIDCProviderPeer::available()) GTEST_SKIP() << "node or oidc-provider is missing (scripts/test-peers)";
  PeerRig rig;
  QTest::mouseClick(rig.card->content()->findChild<QPushButton*>(AccountCardView::signInName("personal")),
                    Qt::LeftButton);
  ASSERT_TRUE(rig.pumpStepping([&] { return rig.hasCode(); }));
  pumpTurns(2);
  const std::string first = rig.sheetText("userCode");
  ASSERT_TRUE(rig.decide("deny"));
  ASSERT_TRUE(rig.pumpStepping(
      [&] { return rig.a().signIn->has_value() && (*rig.a().signIn)->kind == SignInState::Kind::failed; }));
  pumpTurns(2);
  EXPECT_EQ(rig.sheetText("headline"), "로그인하지 못했습니다");
  EXPECT_EQ(rig.sheetText("message"), (*rig.a().signIn)->text);
  auto* retry = rig.sheet->content()->findChild<QPushButton*>("retry");
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->text(), "다시 시도");
  QTest::mouseClick(retry, Qt::LeftButton);
  ASSERT_TRUE(rig.pumpStepping([&] { return rig.hasCode(); }));
  pumpTurns(2);
  EXPECT_NE(rig.sheetText("userCode"), first);
  EXPECT_EQ(rig.card->state(), AccountCardState::signedOut);
  rig.a().cancelSignIn();
}

}  // namespace
}  // namespace quv::app
