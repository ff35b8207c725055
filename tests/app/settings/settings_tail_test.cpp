// The settings window's common tail and its frame over the real app model: the version and build details of
// the information map in the header, the updates and the about rows; the update rows of development and
// release builds; the privacy address of the signed-in server (and the disabled row without a usable one);
// the embedded licences and the placeholder for a resource that cannot be shown; the support entry and the
// window's Ctrl+Shift+U with a text field focused; the sign-out row only while signed in with a session.
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <fstream>

#include "app/settings/layered_settings.h"
#include "app/settings/setting_row_view.h"
#include "app/settings/settings_common_tail.h"
#include "app/settings/settings_frame.h"
#include "app/settings/settings_header.h"
#include "app/settings/settings_logout_row.h"
#include "app/settings/settings_window.h"
#include "app/settings/tokens_field.h"
#include "account_state_rig.h"
#include "model_sheet_rig.h"

namespace quv::app {
namespace {

// A missing argument leaves its key out of the map instead of storing an empty text, so a test can
// tell "no version" from a version. versionInfo(std::nullopt, "45") gives a map with
// CFBundleVersion alone.
InfoDictionary versionInfo(std::optional<std::string> version, std::optional<std::string> build = std::nullopt) {
  InfoDictionary info;
  if (version) info["CFBundleShortVersionString"] = *version;
  if (build) info["CFBundleVersion"] = *build;
  return info;
}

// Shows the tail by itself, without a frame around it. The tail is built on the rig's model and
// view and calls back into bugSheets, so it must go before all three.
struct TailRig : SheetRig {
  std::vector<bool> bugSheets;
  std::unique_ptr<SettingsCommonTail> tail;

  // Makes the model only if the test has not done so, which leaves room to set the information
  // map, the environment or files first. Whatever the model reads at its start has to be in place
  // before this call.
  SettingsCommonTail& makeTail(const QString& notices = SettingsCommonTail::noticesResource) {
    if (!model) make();
    // Each request for the bug sheet adds one entry. The stored value says nothing; only the
    // number of entries counts.
    tail = std::make_unique<SettingsCommonTail>(*model, *view, [this] { bugSheets.push_back(true); }, nullptr,
                                                notices);
    tail->resize(640, SettingsCommonTail::tailHeight);
    tail->show();
    pumpTurns(2);
    return *tail;
  }
  ~TailRig() { tail.reset(); }

  // Dereferences account, so the tests call it only once makeTail() has run and the model exists.
  void signIn(const std::string& server) { test_rig::signIn(*account, *t, server); }
};

// The build number goes to the about row alone, in brackets after the version; the header and the
// updates section leave it out. With no version in the map, or no map at all, 0.0.0-dev stands in,
// and a build number is still added to it: "0.0.0-dev (45)".
TEST(SettingsCommonTail, TheVersionOfTheInformationMapShowsInTheHeaderTheUpdatesAndAbout) {
  struct Case {
    std::optional<InfoDictionary> info;
    std::string version;  // as the header and the updates section show it
    std::string about;
  };
  const std::vector<Case> cases{
      {versionInfo("1.2.3", "45"), "1.2.3", "1.2.3 (45)"},
      {versionInfo("1.2.3"), "1.2.3", "1.2.3"},
      {std::nullopt, "0.0.0-dev", "0.0.0-dev"},
      {versionInfo(std::nullopt, "45"), "0.0.0-dev", "0.0.0-dev (45)"},
  };
  for (const Case& c : cases) {
    // A rig per case, since the information map has to be set before the model is made.
    TailRig rig;
    rig.t->env.info = c.info;
    rig.make();
    // Declared after the rig, so it is destroyed before the model and view it was built on. It
    // needs the model already, hence the explicit make() above; makeTail() then keeps that model.
    SettingsHeader header(*rig.model, *rig.view);
    SettingsCommonTail& tail = rig.makeTail();
    EXPECT_EQ(header.version()->text().toStdString(), "버전 " + c.version);
    EXPECT_EQ(tail.currentVersion()->text().toStdString(), "현재 버전: " + c.version);
    EXPECT_EQ(tail.aboutVersion()->text().toStdString(), c.about);
    // None of the four maps has a commit or a build date, so the detail line is not created at
    // all: a null pointer, not a hidden label. The height stays the same in each case.
    EXPECT_EQ(tail.detail(), nullptr) << c.about;
    EXPECT_EQ(tail.height(), SettingsCommonTail::tailHeight);
  }
}

// The counterpart of the null detail() in the test above: with a commit and a date in the map the
// line exists, joins the two as "commit <commit>, <date>", and can be selected with the mouse to
// be copied.
TEST(SettingsCommonTail, TheBuildDetailIsASelectableLineOnlyWhenTheBuildHasOne) {
  TailRig rig;
  InfoDictionary info = versionInfo("1.2.3", "45");
  info["QuvDesktopCommit"] = std::string("3f2a9c1");
  info["QuvDesktopBuildDate"] = std::string("2026-12-01");
  rig.t->env.info = info;
  SettingsCommonTail& tail = rig.makeTail();
  ASSERT_NE(tail.detail(), nullptr);
  EXPECT_EQ(tail.detail()->text().toStdString(), "commit 3f2a9c1, 2026-12-01");
  EXPECT_TRUE(tail.detail()->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(tail.detail()->isVisible());
}

// The "-dev.4" suffix is what brings the two automatic update rows. A plain version keeps the
// notice row alone, and so does the two-part "1.2", which must not be taken for a development
// build.
TEST(SettingsCommonTail, ADevelopmentBuildListsThreeUpdateRowsAReleaseOne) {
  struct Case {
    std::string version;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases{
      {"1.2.3-dev.4", {"ui.autoUpdateDownload", "ui.autoUpdateInstall", "ui.updateNotice"}},
      {"1.2.3", {"ui.updateNotice"}},
      {"1.2", {"ui.updateNotice"}},
  };
  for (const Case& c : cases) {
    TailRig rig;
    rig.t->env.info = versionInfo(c.version);
    SettingsCommonTail& tail = rig.makeTail();
    std::vector<std::string> rows;
    for (const SettingItem& item : tail.updateRows()->items()) {
      rows.push_back(item.id());
      // An item in the list is not enough: its row widget must be found under the same id.
      EXPECT_NE(tail.updateRows()->row(item.id()), nullptr);
    }
    EXPECT_EQ(rows, c.rows) << c.version;
    // The rows alone: no files, no footer.
    EXPECT_EQ(tail.updateRows()->userFile(), nullptr);
    // The updater's status view has its place, empty for now.
    EXPECT_TRUE(tail.updateSlot()->findChildren<QWidget*>().empty());
  }
}

TEST(SettingsCommonTail, ThePrivacyLinkFollowsTheSignInServer) {
  const std::string personal = "https://privacy.example.test/personal";
  const std::string organization = "https://privacy.example.test/organization";
  struct Case {
    const char* name;
    std::optional<std::string> server;  // none: signed out
    std::string personalText;
    // The address the click must hand to the opener. Without one the case expects the disabled row
    // in place of the link.
    std::optional<std::string> opened;  // none: the disabled row
  };
  const std::vector<Case> cases{
      {"organisation", "organization", personal, organization},
      {"personal", "personal", personal, personal},
      {"signed out", std::nullopt, personal, personal},
      {"an http address", "personal", "http://privacy.example.test/personal", std::nullopt},
  };
  for (const Case& c : cases) {
    TailRig rig;
    // A development build takes the development privacy addresses.
    rig.t->env.info = versionInfo("1.2.3-dev.4");
    // Both addresses are set in each case, so a link that picked the wrong server would open the
    // other address and fail the comparison. In the http case the organisation's address is
    // usable, yet it must not be taken as a substitute.
    rig.t->env.environment["QUV_PRIVACY_URL_DEV_PERSONAL"] = c.personalText;
    rig.t->env.environment["QUV_PRIVACY_URL_DEV_ORG"] = organization;
    SettingsCommonTail& tail = rig.makeTail();
    // The sign-in comes after the tail is built and shown, so the link has to follow the account
    // and not just read it once at construction.
    if (c.server) rig.signIn(*c.server);
    pumpTurns(2);
    if (c.opened) {
      ASSERT_TRUE(tail.privacyLink()->isVisible()) << c.name;
      EXPECT_FALSE(tail.privacyPending()->isVisible()) << c.name;
      EXPECT_EQ(tail.privacyLink()->text(), "개인정보 처리방침");
      QTest::mouseClick(tail.privacyLink(), Qt::LeftButton);
      // The rig is new for each case, so the opener's list starts empty and must hold exactly this
      // one address after one click.
      EXPECT_EQ(rig.t->opener->urls, std::vector<std::string>{*c.opened}) << c.name;
    } else {
      EXPECT_FALSE(tail.privacyLink()->isVisible()) << c.name;
      ASSERT_TRUE(tail.privacyPending()->isVisible()) << c.name;
      EXPECT_FALSE(tail.privacyPending()->isEnabled());
      auto* value = tail.privacyPending()->findChild<QLabel*>("privacyPendingValue");
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->text(), "준비 중");
      EXPECT_TRUE(rig.t->opener->urls.empty());
    }
  }
}

// The button toggles: the first click shows the notices at their fixed height, the second hides
// them again. The names looked for stand for the libraries whose notices must be in the embedded
// text.
TEST(SettingsCommonTail, TheLicencesOpenToTheEmbeddedNotices) {
  TailRig rig;
  SettingsCommonTail& tail = rig.makeTail();
  EXPECT_EQ(tail.licences()->text(), "오픈소스 라이선스");
  EXPECT_FALSE(tail.notices()->isVisible());
  QTest::mouseClick(tail.licences(), Qt::LeftButton);
  pumpTurns(1);
  ASSERT_TRUE(tail.notices()->isVisible());
  EXPECT_EQ(tail.notices()->height(), SettingsCommonTail::noticesHeight);
  const QString text = tail.notices()->toPlainText();
  for (const char* library : {"Qt 6", "QCoro", "simdjson", "{fmt}", "libcurl", "OpenSSL 3", "libvips", "libsecret",
                              "ICU", "GLib", "libvterm", "Bootstrap Icons"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(library))) << library;
  }
  EXPECT_TRUE(text.contains(QStringLiteral("Vrátil")));  // read as UTF-8
  QTest::mouseClick(tail.licences(), Qt::LeftButton);
  EXPECT_FALSE(tail.notices()->isVisible());
}

TEST(SettingsCommonTail, NoticesThatCannotBeShownGiveThePlaceholder) {
  TailRig rig;
  const auto latin1 = rig.t->home.path() / "notices-latin1.txt";
  // Single Latin-1 bytes are not valid UTF-8 here: a9 is a continuation byte with nothing before
  // it, and e9 opens a three-byte sequence that never follows. The space after \xa9 also ends the
  // escape; a "c" right behind it would be read as another hex digit. The temporary stream closes
  // at the semicolon, so the file is complete before it is read.
  std::ofstream(latin1, std::ios::binary) << "Copyright \xa9 caf\xe9";
  // A folder in place of the file: the path exists but gives no text.
  const auto unreadable = rig.t->home.path() / "notices-folder";
  std::filesystem::create_directories(unreadable);
  const auto good = rig.t->home.path() / "notices.txt";
  // The same words with two-byte UTF-8 sequences, c2 a9 and c3 a9. This shows that the placeholder
  // above comes from the encoding and not from the place of the file.
  std::ofstream(good, std::ios::binary) << "Copyright \xc2\xa9 caf\xc3\xa9";
  const QString placeholder = QStringLiteral("앱 묶음에서 실행할 때 보입니다.");
  EXPECT_EQ(SettingsCommonTail::noticesText(QString::fromStdString(latin1.string())), placeholder);
  EXPECT_EQ(SettingsCommonTail::noticesText(QString::fromStdString(unreadable.string())), placeholder);
  EXPECT_EQ(SettingsCommonTail::noticesText(QStringLiteral(":/quv/missing.txt")), placeholder);
  EXPECT_EQ(SettingsCommonTail::noticesText(QString::fromStdString(good.string())), QStringLiteral("Copyright © café"));

  // The same failure through the widget: the path reaches the notices view, which shows the
  // placeholder instead of staying empty.
  SettingsCommonTail& tail = rig.makeTail(QString::fromStdString(latin1.string()));
  tail.licences()->click();
  EXPECT_EQ(tail.notices()->toPlainText(), placeholder);
}

TEST(SettingsCommonTail, TheSupportRowOpensTheBugSheetFromTheSettings) {
  TailRig rig;
  SettingsCommonTail& tail = rig.makeTail();
  auto* title = tail.support()->findChild<QLabel*>("reportTitle");
  auto* detail = tail.support()->findChild<QLabel*>("reportDetail");
  ASSERT_TRUE(title && detail);
  EXPECT_EQ(title->text(), "신고·건의");
  EXPECT_EQ(detail->text(), "버그 신고나 개선 제안을 보냅니다. 앱 버전과 OS가 함께 전달됩니다.");
  // The whole row answers, its right end too.
  const QRect row = tail.support()->rect();
  // QRect::right() is the last pixel inside the row, so a row 600 wide has right() 599 and is
  // clicked at x 597. A row that answered only on its labels would miss this.
  QTest::mouseClick(tail.support(), Qt::LeftButton, {}, QPoint(row.right() - 2, row.center().y()));
  EXPECT_EQ(rig.bugSheets.size(), 1u);
}

// Shows the whole frame and keeps the argument of each bug sheet request, so a test can check both
// how many came and that they name the settings as their source. The frame must go before the
// model, the view and the list it calls into.
struct FrameRig : SheetRig {
  std::vector<bool> opened;
  std::unique_ptr<SettingsFrame> frame;

  FrameRig() {
    make();
    frame = std::make_unique<SettingsFrame>(*model, *view, [this](bool fromSettings) { opened.push_back(fromSettings); });
    frame->resize(720, 760);
    frame->show();
    pumpTurns(2);
  }
  ~FrameRig() { frame.reset(); }
};

TEST(SettingsFrame, CtrlShiftUReachesTheBugSheetWithATextFieldFocused) {
  FrameRig rig;
  // The layout gives the field a parent inside the frame, so the frame deletes it and the test
  // must not.
  auto* field = new TokensField(std::nullopt, QStringLiteral("없음"), [](std::optional<std::int64_t>) {});
  rig.frame->tabs()->layout()->addWidget(field);
  // A widget gets the keyboard focus only in an active window, so activation is requested and
  // waited for before setFocus(); otherwise hasFocus() below could fail.
  QApplication::setActiveWindow(rig.frame.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(rig.frame.get()));
  field->setFocus();
  pumpTurns(1);
  ASSERT_TRUE(field->hasFocus());
  // The key goes to the field itself, which has the first chance to take it. The shortcut must
  // still reach the window, and the field must stay empty.
  QTest::keyClick(field, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(rig.opened, std::vector<bool>{true});
  EXPECT_EQ(field->text(), "");
  QTest::mouseClick(rig.frame->tail()->support(), Qt::LeftButton);
  // The support row reports the same source as the shortcut. The extra parentheses keep the comma
  // between the braces from splitting the macro's arguments.
  EXPECT_EQ(rig.opened, (std::vector<bool>{true, true}));
}

// The row needs both parts and comes and goes with them while the frame is open. Each part is
// taken away alone, with the row brought back in between, so neither check can pass because of the
// other.
TEST(SettingsFrame, TheSignOutRowShowsOnlyWithAnAccountAndASession) {
  FrameRig rig;
  EXPECT_EQ(rig.frame->logoutRow(), nullptr);
  test_rig::signIn(*rig.account, *rig.t, "personal");
  ASSERT_NE(rig.frame->logoutRow(), nullptr);
  EXPECT_TRUE(rig.frame->logoutRow()->isVisible());
  // An account without a session, then a session without an account: no row.
  const QuvSession session = **rig.account->session;
  rig.account->session = std::nullopt;
  pumpTurns(2);
  EXPECT_EQ(rig.frame->logoutRow(), nullptr);
  rig.account->session = session;
  pumpTurns(2);
  EXPECT_NE(rig.frame->logoutRow(), nullptr);
  // Only the account goes here; the session restored above is still set.
  rig.account->account = nullptr;
  pumpTurns(2);
  EXPECT_EQ(rig.frame->logoutRow(), nullptr);
}

TEST(SettingsWindow, AnAttachedAppFillsTheWindow) {
  SheetRig rig;
  rig.make();
  std::vector<bool> opened;
  // The window's state is static and outlives a test, and this callback refers to the local list.
  // The test therefore resets the window before it returns, on both of its rounds.
  SettingsWindow::attach(*rig.model, *rig.view, [&](bool fromSettings) { opened.push_back(fromSettings); });
  SettingsWindow::open(*rig.t->env.preferences);
  ASSERT_NE(SettingsWindow::frame(), nullptr);
  EXPECT_NE(SettingsWindow::frame()->header(), nullptr);
  SettingsWindow::frame()->tail()->support()->click();
  EXPECT_EQ(opened, std::vector<bool>{true});
  SettingsWindow::reset();
  EXPECT_EQ(SettingsWindow::frame(), nullptr);
  // Without an attached app the window is empty.
  SettingsWindow::open(*rig.t->env.preferences);
  EXPECT_EQ(SettingsWindow::frame(), nullptr);
  SettingsWindow::reset();
}

}  // namespace
}  // namespace quv::app
