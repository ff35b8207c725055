// The web-search and usage pages' keys in a real GNOME Keyring on a private session bus (the secret stores'
// own test session): a saved key is the keyring item secret-tool finds, trimmed; the source lines read the
// environment variable first, then the keyring, then (web search only) the settings file; and the route line
// names a loopback Langfuse once both keys are in the keyring.
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "app/settings/saved_text.h"
#include "app/settings/secret_key_row.h"
#include "app/settings/usage_settings.h"
#include "app/settings/web_search_settings.h"
#include "engine/account/keychain_secret_store.h"
#include "engine/account/secret_service_session.h"
#include "service_page_rig.h"
#include "support/command_output.h"

namespace quv::app {
namespace {

// Looks at stored keys from two sides: through the row on the page, and through a secret-tool
// process that reads the keyring without the app. A test puts the keyring store into the rig, sets
// variables and the settings file, and opens the page last, because opening builds the model that
// captures the environment. One service name is shared by the tests, so an item outlives the rig
// that saved it, and the tests that save keys forget them before they end.
const std::string service = "quv.test.settings.keys";

// A missing item gives an empty string, since the error output is dropped, so comparing with ""
// checks that a key is gone.
std::string lookup(const std::string& name) {
  return test::commandOutput("secret-tool lookup service '" + service + "' account '" + name + "' 2>/dev/null");
}

// Must run before rig.open(), which builds the model from this environment if there is none yet.
template <class Page>
void useKeyring(ServicePageRig<Page>& rig) {
  rig.t->env.secrets = std::make_shared<KeychainSecretStore>(service);
}

// The keys are typed after whatever the field holds, which works for a repeated save because a
// saved key leaves the field empty. The turn at the end lets the page redraw.
void save(SecretKeyRow* row, const QString& key) {
  QTest::keyClicks(row->field(), key);
  QTest::mouseClick(row->saveButton(), Qt::LeftButton);
  pumpTurns(1);
}

// Stands first in a test body: it declares a variable there, and the skip returns from the
// function it is used in. The caller adds the closing semicolon.
#define NEED_KEYRING()                                                                    \
  test::SecretServiceSession& keyring = test::SecretServiceSession::shared();            \
  if (!keyring.problem().empty()) GTEST_SKIP() << "no Secret Service: " << keyring.problem()

TEST(SettingsKeyring, ABraveKeyIsStoredTrimmedAndTheEnvironmentComesFirst) {
  NEED_KEYRING();
  {
    ServicePageRig<WebSearchSettings> rig;
    useKeyring(rig);
    rig.writeSettings(R"({"web_search": {"provider": "brave"}})");
    WebSearchSettings& page = rig.open();
    SecretKeyRow* key = page.keyRow();
    EXPECT_EQ(key->source()->text().toStdString(), "없음");
    save(key, QStringLiteral("  k1  "));
    EXPECT_EQ(lookup("websearch-brave"), "k1");
    EXPECT_EQ(key->source()->text().toStdString(), "키링");
    EXPECT_TRUE(key->forgetButton()->isVisible());
    EXPECT_EQ(key->field()->text(), QString()) << "a saved key leaves the field";
    EXPECT_FALSE(page.failureLabel()->isVisible());
    // The revision goes up by one with a save, here from 0 to 1.
    EXPECT_EQ(page.keyRevision(), 1);
    // The key must not leak into the settings file, which names just the provider.
    EXPECT_EQ(rig.readSettings().find("k1"), std::string::npos);
  }
  {
    // A new rig and model, but the same keyring: the item "k1" saved in the block above is still
    // there and is what the forget button refers to.
    ServicePageRig<WebSearchSettings> rig;
    useKeyring(rig);
    rig.t->env.environment["BRAVE_API_KEY"] = "from-env";
    rig.writeSettings(R"({"web_search": {"provider": "brave"}})");
    WebSearchSettings& page = rig.open();
    EXPECT_EQ(page.keyRow()->source()->text().toStdString(), "환경 변수 BRAVE_API_KEY");
    EXPECT_TRUE(page.keyRow()->forgetButton()->isVisible()) << "the stored key can still go";
    QTest::mouseClick(page.keyRow()->forgetButton(), Qt::LeftButton);
    pumpTurns(1);
    EXPECT_FALSE(page.keyRow()->forgetButton()->isVisible());
    // The variable still supplies a key, so the source line alone could not show the removal. The
    // keyring is asked directly.
    EXPECT_EQ(lookup("websearch-brave"), "");
  }
}

TEST(SettingsKeyring, TheRelaysKeyNeverNamesAVariable) {
  NEED_KEYRING();
  struct Case {
    const char* settings;
    const char* source;
  };
  // Both search variables are set in each case and must not be named. With no relay key in the
  // keyring, the first case falls through to the file's api_key and the second finds nothing.
  for (const Case& c : {Case{R"({"web_search": {"provider": "relay", "api_key": "in-file"}})", "설정 파일"},
                        Case{R"({"web_search": {"provider": "relay"}})", "없음"}}) {
    ServicePageRig<WebSearchSettings> rig;
    useKeyring(rig);
    rig.t->env.environment["BRAVE_API_KEY"] = "from-env";
    rig.t->env.environment["TAVILY_API_KEY"] = "from-env";
    rig.writeSettings(c.settings);
    WebSearchSettings& page = rig.open();
    EXPECT_EQ(page.keyRow()->source()->text().toStdString(), c.source) << c.settings;
    // The order shown for the relay starts at the keyring, without a step for the environment.
    EXPECT_TRUE(page.keyFooter()->text().startsWith(QStringLiteral("찾는 순서: 키링 → 설정 파일")));
  }
}

TEST(SettingsKeyring, BothLangfuseKeysInTheKeyringRouteToALoopbackLangfuse) {
  NEED_KEYRING();
  ServicePageRig<UsageSettings> rig;
  useKeyring(rig);
  rig.writeSettings(R"({"telemetry": {"enabled": true, "langfuse": {"host": "http://127.0.0.1:3000"}}})");
  UsageSettings& page = rig.open();
  SecretKeyRow* publicKey = page.keyRow(LangfuseKeys::Kind::publicKey);
  SecretKeyRow* secretKey = page.keyRow(LangfuseKeys::Kind::secretKey);
  EXPECT_EQ(publicKey->field()->placeholderText().toStdString(), "pk-lf-…");
  EXPECT_EQ(secretKey->field()->placeholderText().toStdString(), "sk-lf-…");
  EXPECT_EQ(publicKey->field()->echoMode(), QLineEdit::Password);
  // Telemetry is on and the host is set, but without keys nothing is sent.
  EXPECT_TRUE(page.routeLine()->text().startsWith(QStringLiteral("지금: 보내지 않음 — ")))
      << page.routeLine()->text().toStdString();
  save(publicKey, QStringLiteral(" pk-lf-1  "));
  save(secretKey, QStringLiteral("sk-lf-2"));
  EXPECT_EQ(lookup("langfuse-public"), "pk-lf-1");
  EXPECT_EQ(lookup("langfuse-secret"), "sk-lf-2");
  EXPECT_EQ(publicKey->source()->text().toStdString(), "키링");
  // Two saves on two rows raise one shared revision to 2.
  EXPECT_EQ(page.keyRevision(), 2);
  EXPECT_EQ(page.routeLine()->text().toStdString(), "지금: Langfuse(http://127.0.0.1:3000)로 보냄");
  EXPECT_EQ(page.routeLine()->text().contains(QStringLiteral("pk-lf-1")), false);

  // A variable that is set comes first; renamed to one that is not, the keyring's key is in use again.
  rig.t->env.environment["LANGFUSE_PUBLIC_KEY"] = "ignored: the model captured its environment at start";
  // The change to the map above comes after open(), so the model does not see it and the keyring
  // stays the source.
  EXPECT_EQ(publicKey->source()->text().toStdString(), "키링");
  QTest::mouseClick(secretKey->forgetButton(), Qt::LeftButton);
  pumpTurns(1);
  EXPECT_EQ(secretKey->source()->text().toStdString(), "없음");
  // One missing key is enough to stop sending, although the public key is still stored.
  EXPECT_TRUE(page.routeLine()->text().startsWith(QStringLiteral("지금: 보내지 않음 — ")));
  // Removes the item so that it does not reach another test through the shared service name.
  QTest::mouseClick(publicKey->forgetButton(), Qt::LeftButton);
  pumpTurns(1);
}

TEST(SettingsKeyring, ALangfuseVariableThatIsSetComesBeforeTheStoredKey) {
  NEED_KEYRING();
  ServicePageRig<UsageSettings> rig;
  useKeyring(rig);
  // Set before open(), so that, unlike a later change, it is part of the environment the model
  // captures.
  rig.t->env.environment["LANGFUSE_PUBLIC_KEY"] = "pk-env";
  UsageSettings& page = rig.open();
  SecretKeyRow* publicKey = page.keyRow(LangfuseKeys::Kind::publicKey);
  save(publicKey, QStringLiteral("pk-stored"));
  EXPECT_EQ(publicKey->source()->text().toStdString(), "환경 변수 LANGFUSE_PUBLIC_KEY");
  // The source line names the variable, so this button is what shows that the save reached the
  // keyring as well.
  EXPECT_TRUE(publicKey->forgetButton()->isVisible());
  // Changes which variable the page looks up. NOT_SET_PK is not in the environment, so the search
  // moves on to the keyring and finds "pk-stored".
  ServicePageRig<UsageSettings>::type(page.publicKeyEnvField(), QStringLiteral("NOT_SET_PK"));
  EXPECT_EQ(publicKey->source()->text().toStdString(), "키링");
  QTest::mouseClick(publicKey->forgetButton(), Qt::LeftButton);
  pumpTurns(2);
  EXPECT_EQ(publicKey->source()->text().toStdString(), "없음");
}

}  // namespace
}  // namespace quv::app
