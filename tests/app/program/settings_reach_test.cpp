// The settings window as the program reaches it: the program's own topics and view factories over a temporary
// home with a restored personal account (a TLS sign-in server fake and the fake account service), the window
// opened from the app menu, the rail's settings button and the composer's "/provider", its pages live in their
// tabs under the account card, closed by its own Escape but not the main window's, and a model added through the models page's sheet written to the user's file
// and listed in the composer's model menu without a restart.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QCheckBox>

#include <chrono>
#include <fstream>
#include <memory>

#include "app/composer/composer.h"
#include "app/composer/message_input.h"
#include "app/controls/model_menu.h"
#include "app/model/account/account_models.h"
#include "app/model/mcp/mcp_model.h"
#include "app/program/program_topics.h"
#include "app/program/program_views.h"
#include "app/settings/account_card_view.h"
#include "app/settings/add_mcp_server.h"
#include "app/settings/add_provider_sheet.h"
#include "app/settings/settings_form.h"
#include "engine/providers/user_model_row.h"
#include "app/settings/agents_settings.h"
#include "app/settings/font_section.h"
#include "app/settings/general_settings.h"
#include "app/settings/hooks_settings.h"
#include "app/settings/layered_settings.h"
#include "app/settings/mcp_settings.h"
#include "app/settings/models_settings.h"
#include "app/settings/permission_page_texts.h"
#include "app/settings/permissions_settings.h"
#include "app/settings/settings_view.h"
#include "app/settings/settings_window.h"
#include "app/sheets/org_key_section.h"
#include "app/settings/usage_settings.h"
#include "app/settings/web_search_settings.h"
#include "app/shell/quv_app.h"
#include "core/workspace/workspace.h"
#include "engine/net/http_client.h"
#include "engine/providers/provider_preset.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"
#include "support/fake_account_service.h"
#include "support/fake_model_lists.h"
#include "support/fake_oidc.h"
#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/test_ca.h"

namespace quv::test {
namespace {

using namespace std::chrono_literals;

// Every test builds its own rig, which starts the fakes, stores a sign-in and a session, and only
// then makes the app over them, so the app starts as it would after an earlier launch. The tests
// then act on real widgets with clicks and keys, pump the event loop so that queued work runs, and
// read the outcome from the views, the app model or settings.json. The settings window is reached
// through static calls and is not held by the rig. One certificate authority serves the whole
// process: the trust variable and both TLS fakes must use the same one, or the client would refuse
// their certificates.
TestCA& ca() {
  static TestCA made;
  return made;
}

// The update check and the install at quit stay out of the way.
class QuietUpdater final : public app::AppUpdater {
 public:
  using AppUpdater::AppUpdater;
  void startupCheck(const LoadedSettings&, const std::optional<std::string>&, bool) override {}
  void installOnQuit(const LoadedSettings&) override {}
  void relaunch(const std::filesystem::path&, const std::filesystem::path&) override {}
};

// Member order matters, because members are built from the top and destroyed from the bottom. The
// trust variable is set before anything connects, and `app` comes after the environment, view and
// confirmer, to which it and its factories hold plain pointers.
struct ProgramRig {
  ScopedEnv trust{"SSL_CERT_FILE", ca().caCertificate().string()};
  FakeOIDC oidc{ca().serverIdentity()};
  FakeAccountService service{ca().serverIdentity()};
  std::unique_ptr<TestEnv> t = makeTestEnv();
  std::unique_ptr<app::ViewEnv> view = app::ViewEnv::fixed(app::ColorScheme::light, std::make_unique<RecordingNotifier>());
  app::DialogConfirmer confirmer;
  std::unique_ptr<app::QuvApp> app;
  // Borrowed from the topics that `app` owns, so it must not be used once `app` is reset. It stays
  // null if construction ends before the cast or if the topic has another type.
  app::AccountModels* account = nullptr;
  std::string session;

  ProgramRig() {
    // Keeps the managed settings path inside the temporary home, so that a file on the machine
    // running the test cannot change the outcome.
    t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json";
    // The client ID, issuer and API address here must match those of the sign-in saved below, so
    // that the stored token belongs to the server the app is set up for.
    t->env.info = InfoDictionary{{"QuvDesktopOIDCClientID", std::string("quv-desktop")},
                                 {"QuvDesktopPersonalOIDCIssuer", oidc.issuer()},
                                 {"QuvDesktopPersonalAPIURL", service.apiURL()}};
    // The name "m1" is used three times: as the account's only model, as its default and as the
    // model of the session made below.
    service.setEndpoints({{"openai", std::nullopt, "https://models.example.test/v1", {"m1"}, "key"}});
    service.setUser(JSONValue(JSONObject{{"email", "kim@example.test"}}));
    service.setDefaultModel("m1");
    // The sign-in kept from the last launch, and a session to show.
    const SignInServer personal{"personal", "개인", oidc.issuer(), "quv-desktop", service.apiURL(), std::nullopt};
    // A separate account object writes the token into the same secret store that the app is given
    // later. The token expires one hour ahead on the test's clock, so it is still valid when the
    // app starts.
    QuvAccount saved(personal, t->env.secrets, "1.0", std::make_shared<CurlHTTPClient>(5s), "test", t->clock);
    EXPECT_TRUE(saved.save(SignInToken{oidc.issuer(), "quv-desktop", "at-1", "rt-1", t->clock->now() + 1h, "id-1"}));
    // The value is the id of the sign-in server above. The token alone does not say which account
    // was in use.
    t->env.preferences->setText("quv.account", "personal");
    const auto folder = t->home.path() / "proj";
    std::filesystem::create_directories(folder);
    // The workspace is a temporary, and only the session's id is kept. The session lies under the
    // data root the app uses, which is how openSession can find it by that id.
    session = Workspace{SessionStore(t->env.paths.dataRoot)}.newSession(folder, "m1", PermissionMode::defaultMode)->id;

    // `app` is still null while these parts are evaluated, so the factories get a function that
    // reads the member when called, not a copy of the pointer. The exits do nothing, so a quit
    // cannot end the test process.
    app = std::make_unique<app::QuvApp>(app::QuvApp::Parts{
        .env = &t->env,
        .view = view.get(),
        .topics = app::programTopics(),
        .updater = std::make_unique<QuietUpdater>(t->env.paths.dataRoot),
        .exits = app::QuitController::Exits{.shutdownWrappers = [] {}, .killChildren = [] {}, .stopRuns = [] {},
                                            .exit = [](int) {}, .exitSignalled = [](int) {}},
        .prompter = nullptr,
        .launched = "/opt/quv/current/bin/quv",
        .factories = app::programViews({.view = view.get(),
                                        .preferences = t->env.preferences.get(),
                                        .confirmer = &confirmer,
                                        .app = [this] { return app.get(); }}),
    });
    account = dynamic_cast<app::AccountModels*>(app->model().topics().account.get());
    app->window().show();
    // Waits for the keys, the account and the session together, since the tests rely on a
    // completed sign-in. EXPECT is used because googletest's ASSERT macros return from the
    // function and cannot be used in a constructor.
    EXPECT_TRUE(pumpUntil([&] { return *account->keysReady && *account->account && account->session->has_value(); },
                          60s));
    app->model().openSession(session);
    // The end of opening is not enough by itself: the tests type into the composer, so its widget
    // must exist too.
    EXPECT_TRUE(pumpUntil([&] { return !app->model().isOpening() && composer() != nullptr; }, 30s));
  }
  // The wait comes first because `account` points into the app. After the reset a few more turns
  // run, so that events left by the teardown are handled while the environment, view and fake
  // servers still exist.
  ~ProgramRig() {
    if (account) (void)pumpUntil([&] { return *account->keysReady; });
    app.reset();
    pumpTurns(3);
  }

  app::Composer* composer() const { return app->window().findChild<app::Composer*>(); }
  app::ModelMenu* modelMenu() const { return app->window().findChild<app::ModelMenu*>(); }
  // Rebuilds the menu before reading it, so the rows reflect the current models without the popup
  // being opened. With no menu the result is empty, and a count of any name is then 0.
  std::vector<std::string> menuRows() const {
    app::ModelMenu* menu = modelMenu();
    std::vector<std::string> rows;
    if (menu == nullptr) return rows;
    menu->rebuild();
    for (const QAction* action : menu->popup()->actions()) rows.push_back(action->text().toStdString());
    return rows;
  }
  static app::SettingsView* settings() { return app::SettingsWindow::view(); }
  // A closed window can still have its view, so a view that is not null does not mean the window
  // is open. The null check also comes before current() is used.
  static bool settingsShown() { return settings() != nullptr && app::SettingsWindow::current()->isVisible(); }
  // Clicks the page's tab in the open settings window.
  static void clickTab(SettingsTab tab) {
    app::SettingsView* view = settings();
    QTabBar* tabs = view->tabWidget()->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
      // The tab is found by its page widget, not by its label or a fixed position, so reordering
      // or renaming tabs does not affect the callers.
      if (view->tabWidget()->widget(i) == view->page(tab)) {
        // The tab row scrolls: bring the tab into view first, as its arrows would.
        tabs->setCurrentIndex(i == 0 ? 1 : 0);
        // Setting the index a tab bar already has changes nothing, hence the detour: tab 0 goes by
        // way of 1, and tab 3 by way of 0.
        tabs->setCurrentIndex(i);
        // The rectangle is read only now, because scrolling the row moves the tabs.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        pumpTurns(2);
        return;
      }
    }
    ADD_FAILURE() << "no tab";
  }
  static void closeSettings() {
    app::SettingsWindow::current()->close();
    pumpTurns(2);
  }
  // Returns the whole file as text, or an empty string if it does not exist yet.
  std::string userFile() const {
    std::ifstream in(t->env.paths.dataRoot / "settings.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST(ProgramSettings, TheMenuTheRailAndASlashCommandOpenTheWindowOnItsLivePages) {
  ProgramRig rig;
  // The app menu's command.
  rig.app->menus().settings->trigger();
  pumpTurns(2);
  ASSERT_TRUE(ProgramRig::settingsShown());
  app::SettingsView* view = ProgramRig::settings();
  EXPECT_EQ(view->shown(), SettingsTab::general);
  ProgramRig::closeSettings();

  // The rail's settings button.
  QAbstractButton* rail = rig.app->content().rail()->settingsButton();
  ASSERT_TRUE(rail->isVisible());
  QTest::mouseClick(rail, Qt::LeftButton);
  pumpTurns(2);
  EXPECT_TRUE(ProgramRig::settingsShown());
  EXPECT_EQ(ProgramRig::settings(), view) << "one window, made once";
  ProgramRig::closeSettings();

  // The composer's command for the models page.
  app::MessageInput& input = rig.composer()->input();
  input.setPlainText(QStringLiteral("/provider"));
  QTest::keyClick(&input, Qt::Key_Return);
  pumpTurns(2);
  ASSERT_TRUE(ProgramRig::settingsShown());
  EXPECT_EQ(view->shown(), SettingsTab::models);
  // Opening the window on a page also stores that page in the preferences.
  EXPECT_EQ(rig.t->env.preferences->store().text("quv.settings.tab"), "models");

  // The built pages, live in their tabs.
  auto* general = qobject_cast<app::GeneralSettings*>(view->page(SettingsTab::general));
  ASSERT_NE(general, nullptr);
  EXPECT_NE(general->layered()->row("permissionMode"), nullptr);
  EXPECT_NE(qobject_cast<app::FontSettings*>(view->page(SettingsTab::font)), nullptr);
  auto* models = qobject_cast<app::ModelsSettings*>(view->page(SettingsTab::models));
  ASSERT_NE(models, nullptr);
  // A tab widget shows only its current page, so visibility is checked for this one, while the
  // other pages are checked by type.
  EXPECT_TRUE(models->isVisible());
  auto* permissions = qobject_cast<app::PermissionsSettings*>(view->page(SettingsTab::permissions));
  ASSERT_NE(permissions, nullptr);
  // The rule form says what a Bash rule cannot see.
  const auto labels = permissions->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
    return label->text().contains(app::qtext(app::permission_page_texts::shellRules));
  }));
  EXPECT_NE(qobject_cast<app::MCPSettings*>(view->page(SettingsTab::mcp)), nullptr);

  // The account card above the tabs, signed in, with its details sheet.
  app::AccountCardView* card = view->card();
  EXPECT_EQ(card->state(), AccountCardState::signedIn);
  // Both positions are mapped into the settings view, which makes them comparable; the smaller y
  // is higher up.
  EXPECT_LT(card->mapTo(view, QPoint(0, 0)).y(), view->tabWidget()->mapTo(view, QPoint(0, 0)).y());
  QTest::mouseClick(card->detailsButton(), Qt::LeftButton);
  pumpTurns(2);
  ASSERT_NE(card->detailsSheet(), nullptr);
  EXPECT_TRUE(card->detailsSheet()->isVisible());
  // The organisation key section sits in the details sheet's slot.
  ASSERT_NE(card->detailsSheet()->orgKeySection(), nullptr);
  EXPECT_TRUE(card->detailsSheet()->orgKeySection()->isVisible());
  // The sheet is closed first, so that the Escape keys below concern the two windows and not the
  // sheet.
  card->detailsSheet()->reject();
  pumpTurns(2);

  // Escape in the main window leaves the settings window; a plain one aimed at it closes it.
  QTest::keyClick(&input, Qt::Key_Escape);
  pumpTurns(1);
  EXPECT_TRUE(ProgramRig::settingsShown());
  QTest::keyClick(view->tabWidget(), Qt::Key_Escape);
  pumpTurns(1);
  EXPECT_FALSE(ProgramRig::settingsShown());
}

TEST(ProgramSettings, AModelAddedOnTheModelsPageIsWrittenAndOfferedInTheComposer) {
  ProgramRig rig;
  HTTPServer endpoint;
  endpoint.respond(Response::json(200, fake_lists::openAIModels({{"m-new", R"("context_length":65536)"}})));
  // The baseline: with 0 rows here, the single row found later must come from the model added in
  // this test.
  EXPECT_EQ(std::ranges::count(rig.menuRows(), "m-new"), 0);

  app::SettingsWindow::open(*rig.t->env.preferences, SettingsTab::models);
  pumpTurns(2);
  auto* page = qobject_cast<app::ModelsSettings*>(ProgramRig::settings()->page(SettingsTab::models));
  ASSERT_NE(page, nullptr);
  page->openAddProvider();
  auto* sheet = qobject_cast<app::AddProviderSheet*>(page->sheet());
  ASSERT_NE(sheet, nullptr);
  const auto& presets = ProviderPreset::all();
  const auto preset = std::ranges::find(presets, "openai-compatible", &ProviderPreset::name);
  ASSERT_NE(preset, presets.end());
  // The preset's offset in the list serves as the picker's index, which relies on the picker
  // listing the presets in the same order.
  sheet->kindPicker()->setCurrentIndex(int(preset - presets.begin()));
  sheet->urlField()->setText(QString::fromStdString(endpoint.url("/v1")));
  sheet->keyField()->setText(QStringLiteral("sk-reach-1"));
  QTest::mouseClick(sheet->checkButton(), Qt::LeftButton);
  // The check ends on success and on failure alike, so found() is asserted separately.
  ASSERT_TRUE(pumpUntil([&] { return !sheet->checking(); }));
  ASSERT_TRUE(sheet->found());
  QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
  pumpTurns(3);
  // The particle follows the id as read aloud ("w" is 더블유).
  EXPECT_EQ(*rig.app->model().state().notice, "m-new를 추가하고 선택했습니다.");

  EXPECT_NE(rig.userFile().find(R"("m-new")"), std::string::npos) << rig.userFile();
  // The model's row goes into settings.json but the key must not; it is kept in the secret file
  // looked up below.
  EXPECT_EQ(rig.userFile().find("sk-reach-1"), std::string::npos);
  // Exactly one row is required, so a model listed twice would fail as well.
  EXPECT_TRUE(pumpUntil([&] { return std::ranges::count(rig.menuRows(), "m-new") == 1; }));

  // Kept as a file where no keyring answers, the key's place is said: that file, not "키링".
  const std::string keyFile = (rig.t->env.paths.dataRoot / "secrets" /
                               UserModelRow::secretName(endpoint.url("/v1"))).string();
  ASSERT_TRUE(std::filesystem::exists(keyFile));
  std::vector<std::string> headers;
  // The headers are collected afresh on each try, as the page may still be changing. A position of
  // 0 means that the header begins with the endpoint's address.
  ASSERT_TRUE(pumpUntil([&] {
    headers.clear();
    for (auto* group : page->findChildren<app::FormSection*>(QStringLiteral("group"))) {
      headers.push_back(group->header().toStdString());
    }
    return std::ranges::any_of(headers, [&](const std::string& h) { return h.find(endpoint.url("/v1")) == 0; });
  }));
  // Cannot come back empty: the wait above ended on a match, and no events have run since.
  const auto added = std::ranges::find_if(headers, [&](const std::string& h) { return h.find(endpoint.url("/v1")) == 0; });
  EXPECT_TRUE(added->ends_with(" · 키: 파일 " + keyFile)) << *added;
}

// Parses and writes the JSON again so that spacing does not matter: { "telemetry": false } becomes
// {"telemetry":false}, which the compact search strings can match. Text that does not parse is
// returned unchanged.
std::string canonical(const std::string& text) {
  const auto parsed = JSONValue::parse(text);
  return parsed ? parsed->jsonString() : text;
}

TEST(ProgramSettings, TheWebSearchAndUsageTabsHoldTheirPagesAndWriteTheUserFile) {
  ProgramRig rig;
  rig.app->menus().settings->trigger();
  pumpTurns(2);
  ASSERT_TRUE(ProgramRig::settingsShown());
  app::SettingsView* view = ProgramRig::settings();
  const auto click = ProgramRig::clickTab;

  click(SettingsTab::webSearch);
  EXPECT_EQ(view->shown(), SettingsTab::webSearch);
  auto* search = qobject_cast<app::WebSearchSettings*>(view->page(SettingsTab::webSearch));
  ASSERT_NE(search, nullptr);
  EXPECT_TRUE(search->isVisible());
  EXPECT_EQ(search->findChild<QLabel*>(QStringLiteral("placeholderLabel")), nullptr);
  search->providerPicker()->setCurrentIndex(1);
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
  // itself to stand for the pick.
  emit search->providerPicker()->activated(1);
  pumpTurns(2);
  EXPECT_NE(canonical(rig.userFile()).find(R"("web_search":{"provider":"brave"})"), std::string::npos) << rig.userFile();
  EXPECT_TRUE(search->keySection()->isVisible());

  click(SettingsTab::usage);
  EXPECT_EQ(view->shown(), SettingsTab::usage);
  auto* usage = qobject_cast<app::UsageSettings*>(view->page(SettingsTab::usage));
  ASSERT_NE(usage, nullptr);
  EXPECT_TRUE(usage->isVisible());
  EXPECT_EQ(usage->findChild<QLabel*>(QStringLiteral("placeholderLabel")), nullptr);
  ASSERT_TRUE(usage->relaySwitch()->isVisible()) << "the restored personal account";
  EXPECT_EQ(usage->routeLine()->text().toStdString(), "지금: quv-api로 보냄");
  // Sending is on at first, as the route line shows, so one click turns it off and writes false.
  QTest::mouseClick(usage->relaySwitch(), Qt::LeftButton);
  pumpTurns(2);
  EXPECT_NE(canonical(rig.userFile()).find(R"("telemetry":false)"), std::string::npos) << rig.userFile();
  EXPECT_EQ(usage->routeLine()->text().toStdString(), "지금: 보내지 않음");
}

TEST(ProgramSettings, TheHooksAndAgentsTabsHoldTheirPagesForTheShownSession) {
  ProgramRig rig;
  std::filesystem::create_directories(rig.t->env.paths.dataRoot / "agents");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the settings window opens.
  std::ofstream(rig.t->env.paths.dataRoot / "agents" / "t.md") << "---\ndescription: runs the tests\n---\nTest.\n";
  rig.app->menus().settings->trigger();
  pumpTurns(2);
  ASSERT_TRUE(ProgramRig::settingsShown());
  app::SettingsView* view = ProgramRig::settings();

  ProgramRig::clickTab(SettingsTab::hooks);
  EXPECT_EQ(view->shown(), SettingsTab::hooks);
  auto* hooks = qobject_cast<app::HooksSettings*>(view->page(SettingsTab::hooks));
  ASSERT_NE(hooks, nullptr);
  EXPECT_TRUE(hooks->isVisible());
  EXPECT_EQ(hooks->findChild<QLabel*>(QStringLiteral("placeholderLabel")), nullptr);
  EXPECT_EQ(hooks->hooksSection()->header().toStdString(), "Hooks — ~/proj");
  EXPECT_NE(hooks->emptyLabel(), nullptr);

  ProgramRig::clickTab(SettingsTab::agents);
  EXPECT_EQ(view->shown(), SettingsTab::agents);
  auto* agents = qobject_cast<app::AgentsSettings*>(view->page(SettingsTab::agents));
  ASSERT_NE(agents, nullptr);
  EXPECT_TRUE(agents->isVisible());
  EXPECT_EQ(agents->findChild<QLabel*>(QStringLiteral("placeholderLabel")), nullptr);
  EXPECT_EQ(agents->agentsSection()->header().toStdString(), "하위 에이전트 — ~/proj");
  // The size is asserted before index 1 is read. The file's front matter gives no name, and the
  // definition carries the file's stem, "t".
  ASSERT_EQ(agents->loaded().definitions.size(), 2u);
  EXPECT_EQ(agents->loaded().definitions[1].name, "t");
  // The program's opener shows the folder.
  QTest::mouseClick(agents->openUserButton(), Qt::LeftButton);
  pumpTurns(1);
  ASSERT_FALSE(rig.t->opener->urls.empty());
  EXPECT_EQ(rig.t->opener->urls.back(), "file://" + (rig.t->env.paths.dataRoot / "agents").string());
}

}  // namespace
}  // namespace quv::test
