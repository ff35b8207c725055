// The usage page over the real app model, signed in through the sign-in fakes to a personal and to an
// organisation server, or signed out: the quv-service switch's state, enabling and writes, the Langfuse switch
// over a boolean and over an object it empties, the route line, the problem section, the content rows' writes
// and the lock a managed or local "telemetry" puts on the quv-service switch.
#include "app/settings/usage_settings.h"

#include <gtest/gtest.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

#include "app/settings/key_path_row.h"
#include "core/settings/folder_trust.h"
#include "app/settings/layer_badge.h"
#include "app/settings/saved_text.h"
#include "app/settings/service_page_kit.h"
#include "app/settings/settings_form.h"
#include "app/settings/tokens_field.h"
#include "service_page_rig.h"

namespace quv::app {
namespace {

using Rig = ServicePageRig<UsageSettings>;

// The route line as the page words it, for comparison with UTF-8 literals.
std::string route(const UsageSettings& page) { return page.routeLine()->text().toStdString(); }

// With a personal account the switch is on unless "telemetry" is false. An object or an unreadable
// value turns it off and disables it. An organisation gets a label instead of the switch, and the
// route goes to quv-api even with "telemetry": false. Signed out, nothing is sent and neither is
// shown.
TEST(UsagePage, TheQuvServiceSwitchFollowsTheSignInAndTheTelemetryValue) {
  struct Case {
    const char* server;  // "" signed out
    const char* settings;
    bool organization, switchShown, on, enabled, signedOut;
    // Null where the case makes no statement about the route line.
    const char* route;
  };
  const Case cases[] = {
      {"personal", "{}", false, true, true, true, false, "지금: quv-api로 보냄"},
      {"personal", R"({"telemetry": false})", false, true, false, true, false, "지금: 보내지 않음"},
      {"personal", R"({"telemetry": {"enabled": true}})", false, true, false, false, false, nullptr},
      {"personal", R"({"telemetry": "x"})", false, true, false, false, false, nullptr},
      {"organization", R"({"telemetry": false})", true, false, false, false, false, "지금: quv-api로 보냄"},
      {"", "{}", false, false, false, false, true, "지금: 보내지 않음"},
  };
  for (const Case& c : cases) {
    Rig rig;
    // Sign-in and settings file are both in place before the page opens, so the first state shown
    // is the one checked.
    if (*c.server) rig.keepSignIn(c.server);
    rig.writeSettings(c.settings);
    UsageSettings& page = rig.open();
    const std::string what = std::string(c.server) + " " + c.settings;
    EXPECT_EQ(page.organizationLabel()->isVisible(), c.organization) << what;
    EXPECT_EQ(page.relaySwitch()->isVisible(), c.switchShown) << what;
    EXPECT_EQ(page.personalLabel()->isVisible(), c.switchShown) << what;
    EXPECT_EQ(page.signedOutLabel()->isVisible(), c.signedOut) << what;
    // The state of the switch is compared only where it is shown; for the other cases on and
    // enabled mean nothing.
    if (c.switchShown) {
      EXPECT_EQ(page.relaySwitch()->isChecked(), c.on) << what;
      EXPECT_EQ(page.relaySwitch()->isEnabled(), c.enabled) << what;
      // The value comes from the user's own file, so there is no layer badge and no lock line, not
      // even where the switch is disabled. Disabled and locked are separate states.
      EXPECT_FALSE(page.relayRow()->badge()->isVisible()) << what;
      EXPECT_FALSE(page.relayRow()->lockLine()->isVisible()) << what;
    }
    if (c.route) EXPECT_EQ(route(page), c.route) << what;
  }
}

// On is the default and is stored as no key at all. Switching off writes false; switching on again
// removes the key instead of writing true, which brings the file back to "{}".
TEST(UsagePage, ThePersonalSwitchWritesFalseAndRemovesTheKeyAgain) {
  Rig rig;
  rig.keepSignIn("personal");
  UsageSettings& page = rig.open();
  QTest::mouseClick(page.relaySwitch(), Qt::LeftButton);
  pumpTurns(2);
  EXPECT_EQ(rig.file(), R"({"telemetry":false})");
  EXPECT_TRUE(page.relaySwitch()->isEnabled());
  EXPECT_FALSE(page.relaySwitch()->isChecked());
  // A boolean false has no Langfuse part, so that switch reads off as well.
  EXPECT_FALSE(page.enabledSwitch()->isChecked());
  EXPECT_EQ(route(page), "지금: 보내지 않음");
  QTest::mouseClick(page.relaySwitch(), Qt::LeftButton);
  pumpTurns(2);
  EXPECT_EQ(rig.file(), "{}");
  EXPECT_EQ(route(page), "지금: quv-api로 보냄");
}

// Both switches share the one "telemetry" key, so turning Langfuse on replaces a false with an
// object, and that object then disables the quv-service switch.
TEST(UsagePage, TheLangfuseSwitchReplacesFalseAndItsEmptiedObjectGoes) {
  {
    // The braces end the first rig before the second one is made.
    Rig rig;
    rig.keepSignIn("personal");
    rig.writeSettings(R"({"telemetry": false})");
    UsageSettings& page = rig.open();
    QTest::mouseClick(page.enabledSwitch(), Qt::LeftButton);
    pumpTurns(2);
    EXPECT_EQ(rig.file(), R"({"telemetry":{"enabled":true}})");
    EXPECT_FALSE(page.relaySwitch()->isEnabled());
  }
  Rig rig;
  rig.keepSignIn("personal");
  rig.writeSettings(R"({"telemetry": {"enabled": true}})");
  UsageSettings& page = rig.open();
  EXPECT_FALSE(page.relaySwitch()->isEnabled());
  // Removing "enabled" leaves an empty object, which goes together with its key. The file is then
  // "{}", and the quv-service switch falls back to its default, on and usable.
  QTest::mouseClick(page.enabledSwitch(), Qt::LeftButton);
  pumpTurns(2);
  EXPECT_EQ(rig.file(), "{}");
  EXPECT_TRUE(page.relaySwitch()->isEnabled());
  EXPECT_TRUE(page.relaySwitch()->isChecked());
  EXPECT_EQ(route(page), "지금: quv-api로 보냄");
}

// Unlike false, a plain true is no valid value. The problem section takes the place of the
// Langfuse, key and content sections, while the records section with the route line stays.
TEST(UsagePage, ATelemetryValueThatCannotBeReadShowsTheProblemUnderTheRouteLine) {
  Rig rig;
  rig.writeSettings(R"({"telemetry": true})");
  UsageSettings& page = rig.open();
  EXPECT_TRUE(page.recordsSection()->isVisible());
  EXPECT_TRUE(page.problemSection()->isVisible());
  EXPECT_FALSE(page.problemSection()->problem().isEmpty());
  EXPECT_FALSE(page.langfuseSection()->isVisible());
  EXPECT_FALSE(page.keysSection()->isVisible());
  EXPECT_FALSE(page.contentSection()->isVisible());
  // Both positions are mapped to the page, as the two widgets need not have the same parent.
  EXPECT_GT(page.problemSection()->mapTo(&page, QPoint(0, 0)).y(), page.routeLine()->mapTo(&page, QPoint(0, 0)).y());
}

// Going back to a default removes the key and then each parent left empty: after
// redact_tool_output goes, "langfuse" and "telemetry" go too and "{}" remains.
TEST(UsagePage, TheContentRowsWriteOnlyWhatDiffersFromTheDefault) {
  Rig rig;
  UsageSettings& page = rig.open();
  // Redaction is on by default, so the first click is the one that writes, and it writes false.
  EXPECT_TRUE(page.redactSwitch()->isChecked());
  QTest::mouseClick(page.redactSwitch(), Qt::LeftButton);
  pumpTurns(2);
  EXPECT_EQ(rig.file(), R"({"telemetry":{"langfuse":{"redact_tool_output":false}}})");
  QTest::mouseClick(page.redactSwitch(), Qt::LeftButton);
  pumpTurns(2);
  EXPECT_EQ(rig.file(), "{}");

  page.identityPicker()->setCurrentIndex(1);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex(), so the test
  // sends the signal itself after moving the index.
  emit page.identityPicker()->activated(1);
  pumpTurns(2);
  EXPECT_EQ(rig.file(), R"({"telemetry":{"langfuse":{"identity":"hash"}}})");
  EXPECT_EQ(page.identityPicker()->currentText().toStdString(), "SHA-256 해시 (hash)");
  page.identityPicker()->setCurrentIndex(0);
  emit page.identityPicker()->activated(0);
  pumpTurns(2);
  EXPECT_EQ(rig.file(), "{}");

  QTest::mouseClick(page.sendPromptsSwitch(), Qt::LeftButton);
  pumpTurns(2);
  EXPECT_EQ(rig.file(), R"({"telemetry":{"langfuse":{"send_prompts":true}}})");
  EXPECT_EQ(page.maxOutputField()->placeholderText().toStdString(), "2000");
  // The comma is a thousands separator: "4,000" is stored as the number 4000. In the file the key
  // comes before send_prompts, although it was written later.
  Rig::type(page.maxOutputField(), QStringLiteral("4,000"));
  EXPECT_EQ(rig.file(), R"({"telemetry":{"langfuse":{"max_output_chars":4000,"send_prompts":true}}})");

  // The default address typed is written; emptied, the key goes and the placeholder shows the default.
  EXPECT_EQ(page.hostField()->placeholderText().toStdString(), "http://localhost:3000");
  Rig::type(page.hostField(), QStringLiteral("http://localhost:3000"));
  EXPECT_NE(rig.file().find(R"("host":"http://localhost:3000")"), std::string::npos) << rig.file();
  Rig::type(page.hostField(), QString());
  // The name must not appear anywhere in the file; an empty text stored under the key would fail
  // here too.
  EXPECT_EQ(rig.file().find("host"), std::string::npos) << rig.file();
  EXPECT_EQ(page.hostField()->text().toStdString(), "");

  const int before = page.keyRevision();
  // The spaces around the name are cut before it is stored. One finished entry raises the key
  // revision by exactly one.
  Rig::type(page.publicKeyEnvField(), QStringLiteral(" MY_PK "));
  EXPECT_NE(rig.file().find(R"("public_key_env":"MY_PK")"), std::string::npos) << rig.file();
  EXPECT_EQ(page.keyRevision(), before + 1);
}

// A layer above the user's settings makes the switch unusable and the lock line names that layer.
// The Langfuse rows are judged one by one, by whether the layer sets that very member.
TEST(UsagePage, ATelemetryKeyFromTheManagedOrLocalLayerLocksTheQuvServiceSwitch) {
  {
    Rig rig;
    rig.keepSignIn("personal");
    rig.writeManaged(R"({"telemetry": false})");
    UsageSettings& page = rig.open();
    EXPECT_FALSE(page.relaySwitch()->isChecked());
    EXPECT_FALSE(page.relaySwitch()->isEnabled());
    EXPECT_TRUE(page.relayRow()->lockLine()->isVisible());
    EXPECT_EQ(page.relayRow()->lockLine()->text().toStdString(), "관리자 설정(managed)이 정한 값이라 바꿀 수 없습니다");
    // A boolean holds no member: the Langfuse rows stay the user's.
    EXPECT_FALSE(page.row("telemetry.enabled")->locked());
  }
  Rig rig;
  rig.keepSignIn("personal");
  // The second half uses a project folder whose local file sets "telemetry" to an object. It sets
  // identity but not send_prompts, so of these two rows only the identity row is locked and
  // carries the local badge.
  const auto folder = rig.t->home.path() / "proj";
  std::filesystem::create_directories(folder / ".quv");
  std::ofstream(folder / ".quv" / "config.local.json")
      << R"({"telemetry": {"enabled": false, "langfuse": {"identity": "none"}}})";
  // The folder is remembered before make(), so the model starts with it already on record.
  ASSERT_TRUE(FolderTrust(rig.t->env.paths.dataRoot, rig.t->env.home).remember(folder.string()));
  rig.make();
  // The local layer belongs to a project, so a session in that folder has to be on show before the
  // page opens.
  rig.showSession("proj", "m1");
  UsageSettings& page = rig.open();
  EXPECT_FALSE(page.relaySwitch()->isEnabled());
  EXPECT_EQ(page.relayRow()->lockLine()->text().toStdString(),
            "프로젝트 로컬 설정(.quv/config.local.json)이 이 값을 정해서 사용자 설정을 바꿔도 적용되지 않습니다");
  EXPECT_TRUE(page.row("telemetry.langfuse.identity")->locked());
  EXPECT_EQ(page.row("telemetry.langfuse.identity")->badge()->layer(), SettingsLayer::local);
  EXPECT_FALSE(page.row("telemetry.langfuse.send_prompts")->locked());
}

}  // namespace
}  // namespace quv::app
