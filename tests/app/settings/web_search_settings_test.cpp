// The web-search page over the real app model: each control's write read back from the user's file (the
// provider and its default, an unknown provider, the tool order, a value in force typed again, the trimmed
// address, the search limit), the address field keeping what the user types over a change from outside, the
// problem in place of the page, the environment's limit note, the managed lock and a key store that fails.
#include "app/settings/web_search_settings.h"

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "app/settings/key_path_row.h"
#include "app/settings/layer_badge.h"
#include "app/settings/saved_text.h"
#include "app/settings/secret_key_row.h"
#include "app/settings/service_page_kit.h"
#include "app/settings/settings_form.h"
#include "app/settings/tokens_field.h"
#include "engine/account/fake_secret_store.h"
#include "service_page_rig.h"

namespace quv::app {
namespace {

using Rig = ServicePageRig<WebSearchSettings>;

// QComboBox emits activated only when a user picks an entry, not from setCurrentIndex, so the
// helper emits it by hand after moving the index. The two event loop turns let the write and the
// redraw that follow a choice finish before the caller looks at the file or the page.
void choose(QComboBox* picker, int index) {
  picker->setCurrentIndex(index);
  emit picker->activated(index);
  pumpTurns(2);
}

// Walks the picker from its default entry to two named providers and back. Entry 0 stands for no
// provider in the file, so choosing it again has to remove the key rather than write a name for
// the default. The sections shown follow each choice: the default shows the relay section, Brave
// shows the key section instead.
TEST(WebSearchPage, AProviderIsWrittenAndTheDefaultEntryRemovesIt) {
  Rig rig;
  WebSearchSettings& page = rig.open();
  EXPECT_EQ(page.providerPicker()->currentText().toStdString(), "로그인 서버 검색 중계 (기본)");
  EXPECT_EQ(page.providerRow()->badge()->text().toStdString(), "기본값");
  EXPECT_FALSE(page.keySection()->isVisible());
  EXPECT_TRUE(page.relaySection()->isVisible());
  EXPECT_FALSE(page.addressRow()->isVisible());
  EXPECT_EQ(page.toolsField()->text().toStdString(), "");
  // The field itself stays empty because the file names no tools. The order in force appears only
  // as the placeholder, and the summary below joins the same three names with arrows.
  EXPECT_EQ(page.toolsField()->placeholderText().toStdString(), "tavily, searxng, duckduckgo");
  EXPECT_EQ(page.summary()->text().toStdString(), "지금: 로그인 서버의 검색 중계 (tavily → searxng → duckduckgo)");

  choose(page.providerPicker(), 1);
  EXPECT_EQ(rig.file(), R"({"web_search":{"provider":"brave"}})");
  EXPECT_TRUE(page.keySection()->isVisible());
  EXPECT_FALSE(page.relaySection()->isVisible());
  // Only the end of the footer is compared, so the words in front of the address can change
  // without touching this test.
  EXPECT_TRUE(page.keyFooter()->text().endsWith(QStringLiteral("https://brave.com/search/api/")));
  EXPECT_EQ(page.summary()->text().toStdString(), "지금: Brave Search");

  choose(page.providerPicker(), 2);
  EXPECT_TRUE(page.keyFooter()->text().endsWith(QStringLiteral("https://tavily.com")));
  choose(page.providerPicker(), 0);
  // Looks for the key's name instead of comparing the whole text, so both an empty web_search
  // object and no object at all pass.
  EXPECT_EQ(rig.file().find("provider"), std::string::npos) << rig.file();
  EXPECT_FALSE(page.keySection()->isVisible());
}

// A name the page does not know must survive being shown. It gets an entry of its own marked as
// unknown, which is selected, and the summary repeats the raw name. Neither a key nor a relay
// address can be offered for it, so both sections stay hidden.
TEST(WebSearchPage, AnUnknownProviderStaysSelectedWithoutKeyOrRelaySections) {
  Rig rig;
  rig.writeSettings(R"({"web_search": {"provider": "bing"}})");
  WebSearchSettings& page = rig.open();
  // The count of 5 includes the entry added for bing, since that entry is the current one.
  EXPECT_EQ(page.providerPicker()->count(), 5);
  EXPECT_EQ(page.providerPicker()->currentText().toStdString(), "bing (모르는 값)");
  EXPECT_FALSE(page.keySection()->isVisible());
  EXPECT_FALSE(page.relaySection()->isVisible());
  EXPECT_EQ(page.summary()->text().toStdString(), "지금: 알 수 없는 제공자 bing");
}

// The typed text is split at commas, each piece is trimmed and blank pieces are dropped. " a , ,b
// " gives the pieces " a ", " " and "b ", so the file gets a and b. ",," gives only blank pieces,
// so no name is left and the key goes.
TEST(WebSearchPage, TheToolOrderIsWrittenAsTrimmedNamesAndNoNameRemovesIt) {
  struct Case {
    const char* typed;
    const char* file;
  };
  const Case cases[] = {
      {" a , ,b ", R"({"web_search":{"tool":["a","b"]}})"},
      {"a", R"({"web_search":{"tool":["a"]}})"},
      {",,", R"({"web_search":{}})"},
  };
  for (const Case& c : cases) {
    // Each case gets its own rig that starts from the tool x. The last case therefore proves that
    // an existing list is removed, not merely that nothing was written.
    Rig rig;
    rig.writeSettings(R"({"web_search": {"tool": ["x"]}})");
    WebSearchSettings& page = rig.open();
    Rig::type(page.toolsField(), QString::fromUtf8(c.typed));
    const std::string file = rig.file();
    // Once the last key is gone, the file may keep an empty web_search object or drop it. Both
    // count as removed here.
    EXPECT_TRUE(file == c.file || (std::string_view(c.file) == R"({"web_search":{}})" && file == "{}"))
        << c.typed << ": " << file;
  }
}

TEST(WebSearchPage, TheValueInForceTypedAgainWithSpacesWritesNothing) {
  Rig rig;
  // The spaces and the order of the keys matter in this text: the check at the end compares the
  // raw file with it, so a rewrite holding the same values would still fail.
  const std::string text = R"({"web_search": {"provider": "relay", "tool": ["a", "b"], "base_url": "https://r.test"}})";
  rig.writeSettings(text);
  WebSearchSettings& page = rig.open();
  EXPECT_EQ(page.toolsField()->text().toStdString(), "a, b");
  Rig::type(page.toolsField(), QStringLiteral("  a, b  "));
  // A tab is trimmed as well as spaces, so this too equals the address already in force.
  Rig::type(page.addressField(), QStringLiteral(" https://r.test\t"));
  EXPECT_EQ(rig.readSettings(), text);
}

// Goes through one address from unset to set to removed. Without an address the placeholder and
// the summary both name the login server; with one, the summary shows the trimmed address.
TEST(WebSearchPage, TheAddressIsTrimmedAndEmptyingItRemovesIt) {
  Rig rig;
  rig.writeSettings(R"({"web_search": {"provider": "relay"}})");
  WebSearchSettings& page = rig.open();
  ASSERT_TRUE(page.addressRow()->isVisible());
  EXPECT_EQ(page.addressField()->placeholderText().toStdString(), "로그인 서버");
  EXPECT_EQ(page.summary()->text().toStdString(), "지금: 검색 중계 로그인 서버 (tavily → searxng → duckduckgo)");
  Rig::type(page.addressField(), QStringLiteral("  https://relay.test/v1 "));
  // Neither end keeps its spaces, and base_url comes before provider although it was added later.
  EXPECT_EQ(rig.file(), R"({"web_search":{"base_url":"https://relay.test/v1","provider":"relay"}})");
  EXPECT_EQ(page.summary()->text().toStdString(), "지금: 검색 중계 https://relay.test/v1 (tavily → searxng → duckduckgo)");
  // Emptying the field removes base_url instead of storing an empty string, and the provider
  // beside it is untouched.
  Rig::type(page.addressField(), QString());
  EXPECT_EQ(rig.file(), R"({"web_search":{"provider":"relay"}})");
}

// A limit of 0 in the file counts as not set, so the field is blank over the placeholder 20.
// Typing -1 is refused: the field returns to blank and the file keeps its 0 byte for byte. Typing
// 35 is accepted and replaces the 0.
TEST(WebSearchPage, ALimitOfZeroShowsThePlaceholderAndANegativeOneRestoresTheField) {
  Rig rig;
  const std::string text = R"({"web_search": {"max_per_session": 0}})";
  rig.writeSettings(text);
  WebSearchSettings& page = rig.open();
  EXPECT_EQ(page.limitField()->text().toStdString(), "");
  EXPECT_EQ(page.limitField()->placeholderText().toStdString(), "20");
  Rig::type(page.limitField(), QStringLiteral("-1"));
  EXPECT_EQ(page.limitField()->text().toStdString(), "");
  // Compares the raw text, which shows that the refused number did not cause even a harmless
  // rewrite.
  EXPECT_EQ(rig.readSettings(), text);
  Rig::type(page.limitField(), QStringLiteral("35"));
  EXPECT_EQ(rig.file(), R"({"web_search":{"max_per_session":35}})");
  EXPECT_EQ(page.limitField()->text().toStdString(), "35");
}

// Runs the same change from outside twice, first with an untouched field and then with an edited
// one. The two cases differ in what happens to the text, but in neither may the field replace the
// user's text under the cursor.
TEST(WebSearchPage, WhileTheAddressHasTheFocusAChangeOutsideKeepsTheTypedTextAndAfterItTheFileShows) {
  Rig rig;
  rig.writeSettings(R"({"web_search": {"provider": "relay", "base_url": "https://a.test"}})");
  WebSearchSettings& page = rig.open();
  SavedText* field = page.addressField();
  // A widget gets the keyboard focus only inside the active window, so the page is activated
  // before setFocus. The focus itself arrives through the event loop, hence the wait.
  QApplication::setActiveWindow(&page);
  page.activateWindow();
  field->setFocus();
  ASSERT_TRUE(pumpUntil([&] { return field->hasFocus(); }));

  // Not edited: the shown text stays while the field has the focus, and leaving it shows the file.
  rig.changeOutside(R"({"web_search": {"provider": "relay", "base_url": "https://outside.test"}})");
  EXPECT_EQ(field->text().toStdString(), "https://a.test");
  field->clearFocus();
  pumpTurns(2);
  EXPECT_EQ(field->text().toStdString(), "https://outside.test");
  EXPECT_EQ(rig.file(), R"({"web_search":{"base_url":"https://outside.test","provider":"relay"}})");

  // Edited: the typed text stays over a change outside.
  field->setFocus();
  ASSERT_TRUE(pumpUntil([&] { return field->hasFocus(); }));
  // Selecting everything makes the first key replace the old address, so the typed text stands
  // alone.
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("https://typed.test"));
  rig.changeOutside(R"({"web_search": {"provider": "relay", "base_url": "https://again.test"}})");
  EXPECT_EQ(field->text().toStdString(), "https://typed.test");
  // text() and value() part ways here: value() already follows the file while text() keeps what
  // was typed.
  EXPECT_EQ(field->value(), "https://again.test");
}

// Covers two kinds of damage: web_search is a number instead of an object, and a tool list holds
// an empty name. Either one hides every editing section, so no control can write over a value the
// page could not read.
TEST(WebSearchPage, AValueThatCannotBeReadShowsOnlyTheProblem) {
  for (const char* text : {R"({"web_search": 5})", R"({"web_search": {"tool": [""]}})"}) {
    Rig rig;
    rig.writeSettings(text);
    WebSearchSettings& page = rig.open();
    EXPECT_TRUE(page.problemSection()->isVisible()) << text;
    EXPECT_FALSE(page.problemSection()->problem().isEmpty());
    // The casts give the braced list a single element type, which the loop needs when the sections
    // are of different classes.
    for (QWidget* section : {static_cast<QWidget*>(page.searchSection()), static_cast<QWidget*>(page.keySection()),
                             static_cast<QWidget*>(page.relaySection()), static_cast<QWidget*>(page.limitSection())}) {
      EXPECT_FALSE(section->isVisible()) << text << " " << section->objectName().toStdString();
    }
  }
  Rig rig;
  rig.writeSettings(R"({"web_search": 5})");
  EXPECT_EQ(rig.open().problemSection()->problem().toStdString(), "websearch: web_search must be an object");
}

// The variable counts only as a whole number above zero: 7 shows the note, while 0, -3 and x leave
// it hidden. The note quotes the variable with its value, so the user sees which number wins.
TEST(WebSearchPage, TheEnvironmentsLimitNoteShowsOnlyForAWholeNumberAboveZero) {
  struct Case {
    const char* value;
    bool shown;
  };
  for (const Case& c : {Case{"7", true}, Case{"0", false}, Case{"-3", false}, Case{"x", false}}) {
    Rig rig;
    rig.t->env.environment["QUV_WEB_SEARCH_MAX_PER_SESSION"] = c.value;
    WebSearchSettings& page = rig.open();
    EXPECT_EQ(page.budgetNote()->isVisible(), c.shown) << c.value;
    if (c.shown) {
      EXPECT_EQ(page.budgetNote()->text().toStdString(), "환경 변수 QUV_WEB_SEARCH_MAX_PER_SESSION=7이 이 값보다 먼저입니다");
    }
  }
}

// The lock belongs to the row whose key the managed file sets. The provider row is disabled and
// explains why, while the limit row, which that file does not mention, stays open.
TEST(WebSearchPage, AProviderTheAdministratorSetsIsLockedWithTheManagedLine) {
  Rig rig;
  rig.writeManaged(R"({"web_search": {"provider": "tavily"}})");
  WebSearchSettings& page = rig.open();
  EXPECT_TRUE(page.providerRow()->locked());
  EXPECT_FALSE(page.providerRow()->line()->isEnabled());
  EXPECT_EQ(page.providerRow()->badge()->layer(), SettingsLayer::managed);
  EXPECT_TRUE(page.providerRow()->lockLine()->isVisible());
  EXPECT_EQ(page.providerRow()->lockLine()->text().toStdString(), "관리자 설정(managed)이 정한 값이라 바꿀 수 없습니다");
  EXPECT_FALSE(page.limitRow()->locked());
}

// The store refuses the write for the Brave key, so the click on Save ends in an error. The typed
// key must then survive for another try, stay masked, and not reach the settings file as a
// fallback.
TEST(WebSearchPage, AKeyStoreThatFailsShowsWhyAndKeepsTheTypedKey) {
  Rig rig;
  auto store = std::make_shared<test::FakeSecretStore>();
  store->fail(test::FakeSecretStore::writeOp, "websearch-brave");
  // The store is put into the environment before open(), ahead of the page that uses it.
  rig.t->env.secrets = store;
  rig.writeSettings(R"({"web_search": {"provider": "brave"}})");
  WebSearchSettings& page = rig.open();
  SecretKeyRow* key = page.keyRow();
  EXPECT_EQ(key->source()->text().toStdString(), "없음");
  EXPECT_FALSE(key->saveButton()->isEnabled());
  QTest::keyClicks(key->field(), QStringLiteral("   "));
  EXPECT_FALSE(key->saveButton()->isEnabled()) << "only spaces";
  QTest::keyClicks(key->field(), QStringLiteral("k-9"));
  ASSERT_TRUE(key->saveButton()->isEnabled());
  QTest::mouseClick(key->saveButton(), Qt::LeftButton);
  // The revision reads 1 after this one click although the store refused the key.
  EXPECT_EQ(page.keyRevision(), 1);
  EXPECT_TRUE(page.failureLabel()->isVisible());
  EXPECT_TRUE(page.failureLabel()->text().startsWith(QStringLiteral("키를 저장하지 못했습니다: ")))
      << page.failureLabel()->text().toStdString();
  // The three spaces typed earlier are still in front of the key: a failed save leaves the field
  // exactly as typed.
  EXPECT_EQ(key->field()->text().toStdString(), "   k-9");
  EXPECT_EQ(key->field()->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(key->forgetButton()->isVisible());
  EXPECT_EQ(rig.readSettings().find("k-9"), std::string::npos);
}

// The gate holds the store's first read, so the page can be examined while it does not yet know
// whether a key exists. Until that read is done, Save stays disabled even with a key typed.
TEST(WebSearchPage, KeysAreNeitherSavedNorRemovedBeforeTheLaunchsReadOfTheStore) {
  Rig rig;
  auto store = std::make_shared<test::FakeSecretStore>();
  store->put("websearch-brave", "k-old");
  test::Gate gate;
  store->hook(test::FakeSecretStore::readOp, "websearch-brave", {.before = &gate});
  rig.t->env.secrets = store;
  rig.writeSettings(R"({"web_search": {"provider": "brave"}})");
  // The model and the page are made step by step instead of through open(), so the checks can run
  // while the read is still waiting at the gate.
  rig.make();
  rig.page = std::make_unique<WebSearchSettings>(*rig.model, *rig.view);
  rig.page->show();
  pumpTurns(2);
  SecretKeyRow* key = rig.page->keyRow();
  QTest::keyClicks(key->field(), QStringLiteral("k-new"));
  // Both states are noted while the gate is shut and compared only after it has opened and the
  // read has finished.
  const bool heldBack = !key->saveButton()->isEnabled();
  const std::string before = key->source()->text().toStdString();
  gate.open();
  ASSERT_TRUE(pumpUntil([&] { return *rig.a().keysReady; }));
  pumpTurns(2);
  EXPECT_TRUE(heldBack);
  // The source said none although the store already held k-old, because the page learns of a key
  // only from that read.
  EXPECT_EQ(before, "없음");
  EXPECT_TRUE(key->saveButton()->isEnabled());
  EXPECT_EQ(key->source()->text().toStdString(), "키링");
  EXPECT_TRUE(key->forgetButton()->isVisible());
  EXPECT_TRUE(key->forgetButton()->isEnabled());
}

}  // namespace
}  // namespace quv::app
