// The sign-in card over the real account topic and the TLS sign-in fake: its chips and server for each build,
// the error line, the button in each sign-in state, Return, and an imported organisation key file that
// changes chip, server and privacy link together.
#include "app/sheets/login_card_view.h"

#include <QtTest/QTest>

#include "org_key_files.h"
#include "support/app/recording_notifier.h"

namespace quv::app {
namespace {

// The two addresses differ in their host, so an expectation on either one shows whether the card
// took the personal or the organisation entry.
constexpr std::string_view personalPrivacy = "https://quv.example.test/privacy";
constexpr std::string_view orgPrivacy = "https://acme.example.test/privacy";

// Tests call build() first and open() second. build() only fills in the information dictionary and
// open() makes the model, so anything else the dictionary needs has to be put in between the two
// calls.
struct CardRig : AccountRig {
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::unique_ptr<LoginCardView> card;

  // Which servers the build has, and whether it is a development build.
  void build(bool organization, bool personal, bool dev) {
    // Both servers below get the same issuer and API address on the fakes. The cases can therefore
    // tell them apart by server id, chip and privacy link, but not by address.
    InfoDictionary info{{"QuvDesktopOIDCClientID", std::string(clientID)}};
    if (organization) {
      info["QuvDesktopOrgOIDCIssuer"] = oidc.issuer();
      info["QuvDesktopOrgAPIURL"] = service.apiURL();
    }
    if (personal) {
      info["QuvDesktopPersonalOIDCIssuer"] = oidc.issuer();
      info["QuvDesktopPersonalAPIURL"] = service.apiURL();
    }
    // Only a development build gets a version here. A release build is left without one, which
    // WithoutAVersionTheFooterSaysDev relies on.
    if (dev) info[std::string(BuildSettings::versionKey)] = "2.0.0-dev.1";
    // Both privacy entries are set whether or not the matching server exists, so a card with no
    // server can still be expected to link to the personal address.
    info[dev ? "QuvDesktopPrivacyURLDevPersonal" : "QuvDesktopPrivacyURLProdPersonal"] = std::string(personalPrivacy);
    info[dev ? "QuvDesktopPrivacyURLDevOrg" : "QuvDesktopPrivacyURLProdOrg"] = std::string(orgPrivacy);
    // The whole dictionary is replaced, so entries written earlier are lost. OrgKeyFiles writes
    // its public key into this dictionary when constructed and must therefore be created after
    // build().
    t->env.info = std::move(info);
  }
  LoginCardView& open() {
    make();
    card = std::make_unique<LoginCardView>(*model, *view);
    card->resize(600, 700);
    card->show();
    pumpTurns(2);
    return *card;
  }
  // The card goes first, while the view environment and the model it was built on still exist.
  ~CardRig() { card.reset(); }
  // Writes the state straight into the account topic, so no sign-in request is sent; nullopt
  // stands for no sign-in. The turns let the card follow the change before a test reads it.
  void set(std::optional<SignInState> state) {
    a().signIn = std::move(state);
    pumpTurns(2);
  }
  std::vector<std::string> chipTexts() const {
    std::vector<std::string> out;
    // The search is recursive and keeps child order, so every label under the chip row counts as a
    // chip and the expected lists depend on the order, as in "개인" before "개발".
    for (auto* label : card->chipRow()->findChildren<QLabel*>()) out.push_back(label->text().toStdString());
    return out;
  }
  // Visibility is asked relative to the card, so the answer does not depend on whether the window
  // itself is on screen.
  bool buttonShown() const { return card->button()->isVisibleTo(card.get()); }
};

TEST(LoginCardView, ChipsAndServerFollowTheBuild) {
  struct Case {
    const char* name;
    bool organization, personal, dev;
    std::vector<std::string> chips;
    std::optional<std::string> server;
    std::optional<std::string_view> privacy;
  };
  // With both servers present the organisation wins: one chip, its server and its privacy link,
  // and no trace of the personal one. Without a server the development chip still appears, and the
  // privacy link falls back to the personal address.
  const std::vector<Case> cases{
      {"organisation and personal", true, true, false, {"조직"}, "organization", orgPrivacy},
      {"personal only", false, true, false, {"개인"}, "personal", personalPrivacy},
      {"development build", false, true, true, {"개인", "개발"}, "personal", personalPrivacy},
      {"no server, development build", false, false, true, {"개발"}, std::nullopt, personalPrivacy},
      {"no server, release build", false, false, false, {}, std::nullopt, personalPrivacy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardRig rig;
    rig.build(c.organization, c.personal, c.dev);
    LoginCardView& card = rig.open();
    EXPECT_EQ(rig.chipTexts(), c.chips);
    // A missing server becomes nullopt, so one comparison covers both its absence and its id.
    EXPECT_EQ(card.server() ? std::optional(card.server()->id) : std::nullopt, c.server);
    EXPECT_EQ(rig.buttonShown(), c.server.has_value());
    EXPECT_EQ(card.noRealm()->isVisibleTo(&card), !c.server.has_value());
    // The text is compared in every case, including those where the label is hidden, so it has to
    // be set regardless of the server.
    EXPECT_EQ(card.noRealm()->text().toStdString(),
              "로그인할 환경을 찾지 못했습니다. 앱을 다시 설치하거나 관리자에게 문의하세요.");
    EXPECT_EQ(card.footer()->privacyAddress(), c.privacy ? std::optional(std::string(*c.privacy)) : std::nullopt);
    EXPECT_EQ(card.findChild<QLabel*>("subtitle")->text().toStdString(), "계속하려면 로그인하세요.");
    // Positions are mapped into the card's coordinates because a widget's own y() is relative to
    // its parent, and the two may have different parents.
    if (c.dev && !c.server) {
      // "개발" sits above the no-environment text.
      EXPECT_LT(card.chipRow()->mapTo(&card, QPoint()).y(), card.noRealm()->mapTo(&card, QPoint()).y());
    }
  }
}

TEST(LoginCardView, TheButtonAndTheErrorLineFollowTheSignIn) {
  struct Case {
    const char* name;
    std::optional<SignInState> state;
    std::string button;
    bool enabled;
    std::optional<std::string> line;
  };
  const DeviceAuthorization code{"dc", "WDJB-MJHT", "https://id.example.test/device", std::nullopt, 600, 5};
  // The last cases fix how the error line is cut. Empty lines are skipped, then the first
  // remaining line is trimmed and the rest dropped, so "\n  첫 줄만 보입니다  \n둘째 줄" gives "첫 줄만 보입니다".
  // A line of blanks still counts as the first one: "\n   \t\nnext" stops at "   \t", which trims
  // to nothing, so no line is shown and "next" is not used.
  const std::vector<Case> cases{
      {"none", std::nullopt, "로그인", true, std::nullopt},
      {"starting", SignInState::starting("개인"), "로그인하는 중입니다…", false, std::nullopt},
      {"code", SignInState::code(code, "개인"), "로그인", true, std::nullopt},
      {"failed", SignInState::failed("인터넷 연결을 확인하세요."), "로그인", true, "인터넷 연결을 확인하세요."},
      {"failed, empty message", SignInState::failed(""), "로그인", true, std::nullopt},
      {"failed, blank first line", SignInState::failed("\n   \t\nnext"), "로그인", true, std::nullopt},
      {"failed, long message", SignInState::failed("\n  첫 줄만 보입니다  \n둘째 줄\n셋째 줄"), "로그인", true,
       "첫 줄만 보입니다"},
  };
  // One card goes through all the states in order, so each case also checks that the previous one
  // leaves nothing behind. The empty message, for example, must hide the error line that the
  // failure before it showed.
  CardRig rig;
  rig.build(false, true, false);
  LoginCardView& card = rig.open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.set(c.state);
    EXPECT_EQ(card.button()->text().toStdString(), c.button);
    EXPECT_EQ(card.button()->isEnabled(), c.enabled);
    EXPECT_EQ(card.findChild<QWidget*>("signInProgress")->isVisibleTo(&card), !c.enabled);
    EXPECT_EQ(card.errorLine()->isVisibleTo(&card), c.line.has_value());
    if (c.line) {
      EXPECT_EQ(card.errorLine()->text().toStdString(), *c.line);
    }
  }
  // A long first line wraps onto two lines at most.
  rig.set(SignInState::failed(std::string(400, 'x')));
  // The 400 characters contain no space to wrap at. The limit is two line heights with 2 pixels to
  // spare.
  EXPECT_LE(card.errorLine()->height(), 2 * card.errorLine()->fontMetrics().lineSpacing() + 2);
}

TEST(LoginCardView, ReturnSignsInOnlyWhileTheButtonIsEnabled) {
  CardRig rig;
  rig.build(false, true, false);
  LoginCardView& card = rig.open();
  rig.set(SignInState::starting("개인"));
  card.setFocus();
  QTest::keyClick(&card, Qt::Key_Return);
  // Extra turns give a wrongly started sign-in time to reach the fake, so that the empty request
  // list means something.
  pumpTurns(5);
  EXPECT_TRUE(rig.oidc.requests(test::oidc_wire::discoveryRoute).empty());
  rig.set(std::nullopt);
  QTest::keyClick(&card, Qt::Key_Return);
  ASSERT_TRUE(rig.a().signIn->has_value());
  // No turns are pumped after the key press, so the starting state must be set while the key event
  // is handled. The first star reads the topic's value and the second the optional in it.
  EXPECT_EQ(**rig.a().signIn, SignInState::starting("개인"));
  // This sign-in has really begun, so it is cancelled before the rig is torn down.
  rig.a().cancelSignIn();
}

TEST(LoginCardView, AnImportedKeyMakesThePersonalCardAnOrganisationCard) {
  CardRig rig;
  rig.build(false, true, false);
  // The constructor adds the trusted public key to the dictionary, so it runs after build(), which
  // would overwrite it, and before open() makes the model.
  OrgKeyFiles files(rig);
  LoginCardView& card = rig.open();
  ASSERT_EQ(rig.chipTexts(), std::vector<std::string>{"개인"});
  EXPECT_EQ(card.footer()->privacyAddress(), std::string(personalPrivacy));
  // importOrgKey returns nullopt on success; a value would be the refusal.
  ASSERT_EQ(rig.a().importOrgKey(files.picked(files.file({.name = "에이크미"}))), std::nullopt);
  pumpTurns(2);
  EXPECT_EQ(rig.chipTexts(), std::vector<std::string>{"조직"});
  ASSERT_TRUE(card.server());
  EXPECT_EQ(card.server()->id, "organization");
  EXPECT_EQ(card.footer()->privacyAddress(), std::string(orgPrivacy));
  // The link opens through the desktop's opener.
  QTest::mouseClick(card.footer()->privacyLink(), Qt::LeftButton);
  EXPECT_EQ(rig.t->opener->urls, std::vector<std::string>{std::string(orgPrivacy)});
}

TEST(LoginCardView, TheFooterShowsTheVersionAndAPendingPrivacyEntry) {
  CardRig rig;
  rig.build(false, true, false);
  // The dictionary is changed before open(), so the model is made without a personal privacy
  // address and with a release version.
  rig.t->env.info->erase("QuvDesktopPrivacyURLProdPersonal");
  (*rig.t->env.info)[std::string(BuildSettings::versionKey)] = "3.1.4";
  LoginCardView& card = rig.open();
  EXPECT_EQ(card.footer()->version()->text().toStdString(), "버전 3.1.4");
  // Without an address the link gives way to a disabled entry, so the footer offers nothing that
  // could be clicked to open an empty address.
  EXPECT_FALSE(card.footer()->privacyLink()->isVisibleTo(&card));
  EXPECT_TRUE(card.footer()->privacyPending()->isVisibleTo(&card));
  EXPECT_FALSE(card.footer()->privacyPending()->isEnabled());
  EXPECT_EQ(card.footer()->privacyPending()->text().toStdString(), "개인정보 처리방침 준비 중");
}

TEST(LoginCardView, WithoutAVersionTheFooterSaysDev) {
  CardRig rig;
  rig.build(false, true, false);
  LoginCardView& card = rig.open();
  EXPECT_EQ(card.footer()->version()->text().toStdString(), "버전 0.0.0-dev");
}

}  // namespace
}  // namespace quv::app
