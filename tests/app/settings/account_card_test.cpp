// The account card and the account details sheet over the real account topic, seeded through its published
// members: the state's precedence, the sign-in buttons for 0, 1 and 2 servers, the pending account's buttons,
// the rows' cuts and elisions, the avatar's colours, and the details' rows on an injected clock.
#include "app/settings/account_card_view.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "app/controls/elided_label.h"
#include "app/settings/account_avatar.h"
#include "app/settings/account_details_sheet.h"
#include "engine/net/http_client.h"
#include "model_sheet_rig.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;

// Puts the account card and the details sheet over a real app model and changes what they show by
// assigning the account topic's members directly. Most tests follow one path: build a rig for a
// number of servers, open the widget, assign account, session or pending account, run the event
// loop, then read the child widgets by object name. The event loop turns matter, because the
// widgets are read only after they have had a chance to follow the new values. DetailsRig adds the
// sheet to the same rig, so both views are tested against the same kind of state.
struct CardRig : SheetRig {
  std::unique_ptr<AccountCardView> card;

  // The build's sign-in servers: 0, 1 (personal) or 2.
  explicit CardRig(int servers = 2, ColorScheme scheme = ColorScheme::light) {
    view = ViewEnv::fixed(scheme, std::make_unique<test::RecordingNotifier>());
    InfoDictionary info{{"QuvDesktopOIDCClientID", std::string("quv-desktop")}};
    // The thresholds nest: 1 sets only the personal entries and 2 sets both pairs. With 0 just the
    // client id remains, which is not enough for a sign-in button.
    if (servers >= 2) {
      info["QuvDesktopOrgOIDCIssuer"] = std::string("https://org-id.example.test");
      info["QuvDesktopOrgAPIURL"] = std::string("https://org-api.example.test");
    }
    if (servers >= 1) {
      info["QuvDesktopPersonalOIDCIssuer"] = std::string("https://id.example.test");
      info["QuvDesktopPersonalAPIURL"] = std::string("https://api.example.test");
    }
    // The dictionary has to be in the environment before make() builds the model, since the
    // servers are taken from it.
    t->env.info = info;
    make();
  }
  // The card is built on the model and view of the base rig, so it has to be gone before they are.
  ~CardRig() { card.reset(); }

  AccountCardView& open() {
    card = std::make_unique<AccountCardView>(*model, *view);
    card->resize(640, 90);
    card->show();
    pumpTurns(2);
    return *card;
  }
  // Builds an account object without signing in anywhere. Only the server's id and name vary; the
  // name is what the card's badge shows.
  std::shared_ptr<QuvAccount> accountFor(std::string id, std::string name) const {
    const SignInServer s{std::move(id), std::move(name), "https://id.example.test", "quv-desktop",
                         "https://api.example.test", std::nullopt};
    return std::make_shared<QuvAccount>(s, t->env.secrets, "1.0", std::make_shared<CurlHTTPClient>(5s), "test",
                                        t->clock);
  }
  // User and profile are independent, so a test can leave out either one to reach the fallbacks of
  // the rows. The default model "m1" comes back as a row of the details sheet.
  static QuvSession session(std::optional<QuvUserProfile> profile, std::optional<std::string> user) {
    QuvSession s;
    s.user = std::move(user);
    s.profile = std::move(profile);
    s.defaultModel = "m1";
    return s;
  }
  // Sets both halves, because an account without a session reads as loading and a session without
  // an account as signed out. A second call replaces the first sign-in, after which callers look
  // their widgets up again.
  void signIn(std::optional<QuvUserProfile> profile, std::optional<std::string> user = "kim@example.test") {
    account->account = accountFor("personal", "개인");
    account->session = session(std::move(profile), std::move(user));
    pumpTurns(2);
  }
  std::string text(const char* name) const {
    auto* elided = card->content()->findChild<ElidedLabel*>(name);
    if (elided) return elided->fullText().toStdString();
    auto* label = card->content()->findChild<QLabel*>(name);
    return label ? label->text().toStdString() : "<none>";
  }
  // Searches only the card's content. The details button lies outside it, which is why the list
  // can be empty with no servers although that button is shown.
  std::vector<std::pair<std::string, std::string>> buttons() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto* b : card->content()->findChildren<QPushButton*>()) {
      out.emplace_back(b->objectName().toStdString(), b->text().toStdString());
    }
    return out;
  }
};

TEST(AccountCard, TheStateFollowsSessionAccountPendingAndServers) {
  struct Case {
    bool session, pending, account;
    int servers;
    AccountCardState state;
  };
  // The precedence runs from the top: session and account together win even over a pending
  // account, a pending account wins over an account alone, and an account alone means loading.
  // Otherwise the servers decide, also for a session without an account: 2 servers give signedOut,
  // 0 give noServers.
  const std::vector<Case> cases{
      {true, false, true, 2, AccountCardState::signedIn},   {true, true, true, 2, AccountCardState::signedIn},
      {false, true, true, 2, AccountCardState::pending},    {false, true, false, 0, AccountCardState::pending},
      {false, false, true, 2, AccountCardState::loading},   {true, false, false, 2, AccountCardState::signedOut},
      {true, false, false, 0, AccountCardState::noServers}, {false, false, false, 1, AccountCardState::signedOut},
      {false, false, false, 0, AccountCardState::noServers},
  };
  for (const Case& c : cases) {
    CardRig rig(c.servers);
    // The card is opened before the state is set, so each case also checks that an open card
    // follows the change.
    rig.open();
    if (c.account) rig.account->account = rig.accountFor("personal", "개인");
    if (c.session) rig.account->session = CardRig::session(std::nullopt, "kim");
    if (c.pending) rig.account->pendingAccount = rig.accountFor("personal", "개인");
    pumpTurns(2);
    // The streamed values name the failing case: "0112" is no session, a pending account, an
    // account and 2 servers.
    EXPECT_EQ(rig.card->state(), c.state) << c.session << c.pending << c.account << c.servers;
    // The details button is there in every state.
    EXPECT_EQ(rig.card->detailsButton()->text(), "계정 정보");
    EXPECT_TRUE(rig.card->detailsButton()->isVisible());
  }
}

TEST(AccountCard, SignedOutOffersOneButtonPerServerInOrder) {
  {
    CardRig rig(0);
    rig.open();
    EXPECT_EQ(rig.text("noServers"), "로그인할 환경을 찾지 못했습니다. 앱을 다시 설치하거나 관리자에게 문의하세요.");
    EXPECT_TRUE(rig.buttons().empty());
  }
  {
    CardRig rig(1);
    rig.open();
    EXPECT_EQ(rig.text("signedOut"), "로그인하지 않았습니다.");
    EXPECT_EQ(rig.buttons(), (std::vector<std::pair<std::string, std::string>>{{"signIn:personal", "로그인"}}));
  }
  CardRig rig(2);
  rig.open();
  // With two servers each label carries its server's name to tell them apart; with one, the plain
  // word is enough.
  EXPECT_EQ(rig.buttons(), (std::vector<std::pair<std::string, std::string>>{{"signIn:organization", "조직 로그인"},
                                                                             {"signIn:personal", "개인 로그인"}}));
  // A button starts the sign-in against its server.
  QTest::mouseClick(rig.card->content()->findChild<QPushButton*>("signIn:personal"), Qt::LeftButton);
  // signIn is an observed optional, so the first dereference reaches the optional and the second
  // its value. The value has to be there before the next line reads it.
  ASSERT_TRUE(rig.account->signIn->has_value());
  EXPECT_EQ(**rig.account->signIn, SignInState::starting("개인"));
  // Ends the attempt that the click started, so that it does not run on into the rig's teardown.
  rig.account->cancelSignIn();
}

TEST(AccountCard, PendingRecheckIsDisabledWhileOneRunsAndSignOutStaysEnabled) {
  CardRig rig;
  rig.open();
  rig.account->pendingAccount = rig.accountFor("personal", "개인");
  rig.account->pendingChecking = true;
  pumpTurns(2);
  ASSERT_EQ(rig.card->state(), AccountCardState::pending);
  EXPECT_EQ(rig.text("pendingTitle"), "승인 대기 중입니다 — 관리자 승인 뒤 사용할 수 있습니다.");
  auto* recheck = rig.card->content()->findChild<QPushButton*>("recheck");
  auto* signOut = rig.card->content()->findChild<QPushButton*>("pendingSignOut");
  ASSERT_TRUE(recheck && signOut);
  EXPECT_EQ(recheck->text(), "다시 확인");
  EXPECT_EQ(signOut->text(), "로그아웃");
  EXPECT_FALSE(recheck->isEnabled());
  EXPECT_TRUE(signOut->isEnabled());
  rig.account->pendingChecking = false;
  pumpTurns(2);
  // Found anew instead of through the earlier pointer, since a change of the topic may rebuild the
  // content and destroy the old buttons.
  EXPECT_TRUE(rig.card->content()->findChild<QPushButton*>("recheck")->isEnabled());
  // Signing the pending account out leaves the card signed out.
  QTest::mouseClick(rig.card->content()->findChild<QPushButton*>("pendingSignOut"), Qt::LeftButton);
  pumpTurns(3);
  EXPECT_EQ(rig.card->state(), AccountCardState::signedOut);
}

TEST(AccountCard, RowsFillGapsWithDashesAndCutLongValues) {
  CardRig rig;
  rig.open();
  // No profile: the session's user as name and login id.
  rig.signIn(std::nullopt, "kim");
  EXPECT_EQ(rig.text("name"), "kim");
  EXPECT_EQ(rig.text("loginID"), "kim");
  EXPECT_EQ(rig.text("email"), "—");
  EXPECT_EQ(rig.text("badge"), "개인");
  // The initial is the name's first letter in upper case, so "kim" gives "K". With no name the
  // avatar shows the same dash as the rows.
  EXPECT_EQ(rig.card->content()->findChild<AccountAvatar*>()->initials(), "K");
  EXPECT_EQ(rig.card->content()->findChild<QWidget*>("name")->accessibleName(), "이름 kim");
  EXPECT_EQ(rig.card->content()->findChild<QWidget*>("badge")->accessibleName(), "소속 개인");
  // Neither profile nor user.
  rig.signIn(std::nullopt, std::nullopt);
  for (const char* row : {"name", "loginID", "email"}) EXPECT_EQ(rig.text(row), "—") << row;
  EXPECT_EQ(rig.card->content()->findChild<AccountAvatar*>()->initials(), "—");
  // A 41-character Hangul name and a 61-character e-mail are cut by the rows, then elided to the width.
  std::string name;
  // Each syllable takes three bytes in UTF-8, so the name has 41 characters but 123 bytes. The cut
  // has to count characters: 40 bytes would end inside the fourteenth syllable.
  for (int i = 0; i < 41; ++i) name += "가";
  // 48 letters and the 13 characters of the domain part make 61, one over the row's limit, so the
  // cut drops just the last "t".
  const std::string email = std::string(48, 'a') + "@example.test";
  ASSERT_EQ(email.size(), 61u);
  QuvUserProfile profile;
  profile.displayName = name;
  profile.username = "kim";
  profile.email = email;
  rig.signIn(profile);
  std::string cutName;
  for (int i = 0; i < 40; ++i) cutName += "가";
  EXPECT_EQ(rig.text("name"), cutName + "…");
  EXPECT_EQ(rig.text("email"), email.substr(0, 60) + "…");
  // Narrowing the card brings in the second shortening, by width. It changes text() but not
  // fullText(), so the two can be compared.
  rig.card->resize(360, 90);
  pumpTurns(2);
  auto* shown = rig.card->content()->findChild<ElidedLabel*>("name");
  EXPECT_TRUE(shown->text().endsWith(QStringLiteral("…")));
  EXPECT_LT(shown->text().size(), shown->fullText().size());
  auto* mail = rig.card->content()->findChild<ElidedLabel*>("email");
  EXPECT_TRUE(mail->text().startsWith(QStringLiteral("aaa")));
  // Cut in the middle: the start and the end of the row's text stay.
  EXPECT_EQ(mail->text().count(QStringLiteral("…")), 2);
  EXPECT_TRUE(mail->text().endsWith(QStringLiteral("…")));
}

TEST(AccountCard, TheAvatarIsADarkCircleInLightAndALightOneInDark) {
  for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    CardRig rig(2, scheme);
    rig.open();
    rig.signIn(std::nullopt, "kim");
    auto* avatar = rig.card->content()->findChild<AccountAvatar*>();
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->size(), QSize(44, 44));
    const QImage image = avatar->grab().toImage();
    // Fractions of the image keep the point right at any pixel ratio. At 44 pixels it is (5, 22),
    // 17 from the centre and so inside the radius of 22, but left of the letter.
    const QColor circle = image.pixelColor(image.width() / 8, image.height() / 2);
    const bool dark = scheme == ColorScheme::dark;
    EXPECT_EQ(circle, QColor(dark ? 0xEEF1F4 : 0x14171A)) << circle.name().toStdString();
    // Somewhere in the middle the initial is drawn in the other colour.
    bool letter = false;
    const QColor ink(dark ? 0x0F1215 : 0xFAFBFC);
    for (int y = 0; y < image.height(); ++y) {
      // Smoothed edges blend the two colours, so the exact match needs only one fully inked pixel
      // anywhere in the image.
      for (int x = 0; x < image.width(); ++x) letter = letter || image.pixelColor(x, y) == ink;
    }
    EXPECT_TRUE(letter);
  }
}

struct DetailsRig : CardRig {
  std::unique_ptr<AccountDetailsSheet> sheet;
  ~DetailsRig() { sheet.reset(); }
  AccountDetailsSheet& openSheet() {
    // Without a parent widget the unique_ptr is the sheet's only owner. The fixed time zone keeps
    // the expiry row the same on every machine.
    sheet = std::make_unique<AccountDetailsSheet>(*model, *view, nullptr, "Asia/Seoul");
    sheet->show();
    pumpTurns(2);
    return *sheet;
  }
  std::vector<std::pair<std::string, std::string>> rows() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [label, value] : sheet->shownRows()) out.emplace_back(label.toStdString(), value.toStdString());
    return out;
  }
};

TEST(AccountDetails, RowsFollowTheSessionTheModelsAndTheClock) {
  DetailsRig rig;
  QuvSession session = CardRig::session(std::nullopt, "kim");
  // An expiry equal to the current time is the boundary case, and it already counts as expired.
  session.expiresAt = rig.t->clock->now();
  rig.account->account = rig.accountFor("personal", "개인");
  rig.account->session = session;
  std::vector<QuvModel> twelve;
  for (int i = 0; i < 12; ++i) {
    QuvModel m;
    m.id = "m" + std::to_string(i);
    twelve.push_back(m);
  }
  rig.account->modelList = twelve;
  rig.openSheet();
  EXPECT_EQ(rig.sheet->size(), QSize(520, 480));
  using Rows = std::vector<std::pair<std::string, std::string>>;
  // Unlike the card, the sheet does not put the user in place of a missing name: "kim" shows only
  // as the login id and the name stays a dash.
  EXPECT_EQ(rig.rows(), (Rows{{"이름", "—"},
                              {"아이디", "kim"},
                              {"이메일", "—"},
                              {"계정 종류", "개인 계정"},
                              {"모델 키 만료", "만료됨 (다음 요청 때 새로 받음)"},
                              {"기본 모델", "m1"},
                              {"쓸 수 있는 모델", "12개"}}));
  // The values can be selected; they are plain text.
  auto* value = rig.sheet->rows()->findChild<QLabel*>("아이디");
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(value->textFormat(), Qt::PlainText);
  // A minute later than now: the time in Seoul (1800000000 s is 2027-01-15 08:00 UTC).
  session.expiresAt = rig.t->clock->now() + 1min;
  // The local session is a copy, so its new expiry reaches the sheet only through this assignment.
  rig.account->session = session;
  rig.account->modelList = std::vector<QuvModel>{};
  pumpTurns(2);
  const Rows rows = rig.rows();
  ASSERT_EQ(rows.size(), 7u);
  // The clock stands at 08:00 UTC and Seoul is nine hours ahead, so one minute more gives 17:01.
  EXPECT_EQ(rows[4].second, "2027-01-15 17:01 (만료 전에 자동으로 새로 받음)");
  EXPECT_EQ(rows[6].second, "없음");
  // The organisation key section comes after the rows, and Escape closes.
  EXPECT_NE(rig.sheet->orgKeySlot(), nullptr);
  EXPECT_EQ(rig.sheet->closeButton()->text(), "닫기");
  // Escape only hides the sheet; the rig still owns it, so it can be asked for its visibility
  // afterwards.
  QTest::keyClick(rig.sheet.get(), Qt::Key_Escape);
  EXPECT_FALSE(rig.sheet->isVisible());
}

TEST(AccountDetails, SignedOutShowsOnlyTheOrganisationKeySectionAndClose) {
  DetailsRig rig;
  rig.openSheet();
  EXPECT_EQ(rig.sheet->rows(), nullptr);
  EXPECT_TRUE(rig.rows().empty());
  EXPECT_TRUE(rig.sheet->orgKeySlot()->isVisible());
  EXPECT_TRUE(rig.sheet->closeButton()->isVisible());
  // Signing in while it is open brings the rows.
  rig.signIn(std::nullopt, "kim");
  EXPECT_EQ(rig.rows().size(), 7u);
  // And a sign-out takes them away again.
  rig.account->session = std::nullopt;
  pumpTurns(2);
  EXPECT_EQ(rig.sheet->rows(), nullptr);
}

TEST(AccountCard, TheDetailsButtonOpensTheSheet) {
  CardRig rig;
  rig.open();
  QTest::mouseClick(rig.card->detailsButton(), Qt::LeftButton);
  ASSERT_NE(rig.card->detailsSheet(), nullptr);
  EXPECT_TRUE(rig.card->detailsSheet()->isVisible());
  rig.card->detailsSheet()->reject();
  // The card gives up the sheet only some event loop turns after the reject, so the test polls the
  // accessor and keeps no pointer to the sheet.
  EXPECT_TRUE(pumpUntil([&] { return rig.card->detailsSheet() == nullptr; }));
}

}  // namespace
}  // namespace quv::app
