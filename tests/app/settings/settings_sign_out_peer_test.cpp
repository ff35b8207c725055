// Signing out from the settings window end to end: signed in through a real OIDC provider (oidc-provider from
// npm, over https) and the fake account service, the window's sign-out row refuses while a session runs and
// comes back by itself when the run ends; Escape on the question signs nothing out; a confirmed sign-out
// goes ahead over a run started while the question was open (and cancels it), once however often the answer
// is activated, reads "로그아웃하는 중…" until the session goes, and then the window drops the row. The
// provider then refuses the old refresh token: the sign-out revoked it.
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "account_state_rig.h"
#include "app/model/account_rig.h"
#include "app/platform/view_env.h"
#include "app/settings/settings_frame.h"
#include "app/settings/settings_logout_row.h"
#include "engine/account/oidc_client.h"
#include "engine/account/oidc_provider_peer.h"
#include "support/app/recording_notifier.h"

namespace quv::app {
namespace {

struct SignOutPeerRig : AccountRig {
  test::OIDCProviderPeer peer{ca(), std::string(clientID)};
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::unique_ptr<SettingsFrame> frame;

  SignOutPeerRig() {
    (*t->env.info)["QuvDesktopPersonalOIDCIssuer"] = peer.issuer();
    make();
    frame = std::make_unique<SettingsFrame>(*model, *view, [](bool) {});
    frame->resize(720, 760);
    frame->show();
    pumpTurns(2);
  }
  ~SignOutPeerRig() { frame.reset(); }

  // Signs in at the provider as the sign-in sheet would, approving the code at once.
  bool signIn() {
    const auto& personal = model->state().buildSettings.personal;
    if (!personal) return false;
    a().startSignIn(*personal);
    if (!pumpStepping([&] { return a().signIn->has_value() && (*a().signIn)->authorization.has_value(); })) {
      return false;
    }
    const std::string code = (*a().signIn)->authorization->userCode;
    auto answer = CurlHTTPClient(5s).send(http::post(peer.decisionURL(), {{"user_code", code}, {"action", "approve"}}));
    if (!answer || answer->response.status != 200) return false;
    if (!pumpStepping([&] { return a().hasAccount() && a().session->has_value(); })) return false;
    pumpTurns(3);
    return frame->logoutRow() != nullptr;
  }
  // The token the account holds now.
  std::optional<SignInToken> storedToken() const {
    auto stored = (*topic->account)->storedToken();
    return stored ? *stored : std::nullopt;
  }
  std::shared_ptr<SessionRun> startRun(const std::string& id) { return test_rig::startRun(*model, *t, id); }
  void endRun(const std::string& id) { test_rig::endRun(*model, id); }
  std::vector<std::string> signOutLines() const {
    std::vector<std::string> found;
    for (const std::string& line : t->log->lines()) {
      if (line.find("quv sign-out: ") != std::string::npos) found.push_back(line);
    }
    return found;
  }
};

TEST(SettingsSignOutPeer, ARunRefusesTheSignOutAndEscapeSignsNothingOut) {
  if (!test::OIDCProviderPeer::available()) GTEST_SKIP() << "node or oidc-provider is missing (scripts/test-peers)";
  SignOutPeerRig rig;
  ASSERT_TRUE(rig.signIn());
  SettingsLogoutRow* row = rig.frame->logoutRow();
  EXPECT_TRUE(row->button()->isEnabled());
  rig.startRun("s1");
  EXPECT_FALSE(row->button()->isEnabled());
  ASSERT_TRUE(row->blocked()->isVisible());
  EXPECT_EQ(row->blocked()->text(), "세션이 실행 중이면 로그아웃할 수 없습니다.");
  rig.endRun("s1");
  EXPECT_TRUE(row->button()->isEnabled());
  EXPECT_FALSE(row->blocked()->isVisible());

  QTest::mouseClick(row->button(), Qt::LeftButton);
  ASSERT_NE(row->confirmation(), nullptr);
  EXPECT_TRUE(row->asking());
  QTest::keyClick(row->confirmation(), Qt::Key_Escape);
  pumpTurns(2);
  EXPECT_FALSE(row->asking());
  EXPECT_EQ(row->confirmation(), nullptr);
  EXPECT_TRUE(rig.a().hasAccount());
  EXPECT_TRUE(rig.a().session->has_value());
  EXPECT_EQ(rig.frame->logoutRow(), row);
  EXPECT_TRUE(rig.signOutLines().empty());
}

TEST(SettingsSignOutPeer, AConfirmedSignOutGoesOnceOverANewRunAndRevokesTheToken) {
  if (!test::OIDCProviderPeer::available()) GTEST_SKIP() << "node or oidc-provider is missing (scripts/test-peers)";
  SignOutPeerRig rig;
  ASSERT_TRUE(rig.signIn());
  SettingsLogoutRow* row = rig.frame->logoutRow();
  const std::optional<SignInToken> token = rig.storedToken();
  ASSERT_TRUE(token && token->refreshToken);
  QTest::mouseClick(row->button(), Qt::LeftButton);
  // The refusal is checked when the button is pressed: a run that starts now does not stop the answer.
  const auto run = rig.startRun("s1");
  QAbstractButton* yes = row->confirmButton();
  ASSERT_NE(yes, nullptr);
  yes->click();
  yes->click();
  // Signed out here at once; the row reads busy until the session's absence reaches it, then goes.
  EXPECT_FALSE(rig.a().hasAccount());
  EXPECT_TRUE(run->task->stop_requested());
  ASSERT_NE(rig.frame->logoutRow(), nullptr);
  EXPECT_EQ(row->button()->text(), "로그아웃하는 중…");
  EXPECT_FALSE(row->button()->isEnabled());
  ASSERT_TRUE(pumpUntil([&] { return rig.frame->logoutRow() == nullptr; }));

  // The service part runs once, on the model's dispatch chain, and the provider answered both calls.
  ASSERT_TRUE(pumpUntil([&] { return !rig.signOutLines().empty(); }, 20s));
  pumpTurns(5);
  EXPECT_EQ(rig.signOutLines(), std::vector<std::string>{"quv sign-out: revoke_ok,end_session_ok"});
  const OIDCClient oidc(*rig.model->state().buildSettings.personal, std::make_shared<CurlHTTPClient>(5s),
                        std::make_shared<ManualClock>());
  auto discovery = oidc.discover();
  ASSERT_TRUE(discovery) << discovery.error().describe();
  auto renewed = oidc.refresh(*token, *discovery);
  ASSERT_TRUE(renewed) << renewed.error().describe();
  EXPECT_EQ(*renewed, std::nullopt);
}

}  // namespace
}  // namespace quv::app
