// The settings window over the real app model and account topic: its fixed size and stack, the ten tabs with
// their titles, icons and pages, the remembered page under "quv.settings.tab" (read without rewriting, written
// on a pick, switched by open), and Escape: a plain one closes the window, held modifiers, a sheet's Escape and
// another window's pass on, and reopening keeps one filter.
#include "app/settings/settings_window.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabBar>

#include "account_state_rig.h"
#include "app/model/mcp/mcp_model.h"
#include "app/settings/account_card_view.h"
#include "app/settings/agents_settings.h"
#include "app/settings/font_section.h"
#include "app/settings/general_settings.h"
#include "app/settings/hooks_settings.h"
#include "app/settings/add_mcp_server.h"
#include "app/settings/mcp_settings.h"
#include "app/settings/models_settings.h"
#include "app/settings/permissions_settings.h"
#include "app/settings/settings_common_tail.h"
#include "app/settings/settings_esc_closer.h"
#include "app/settings/settings_header.h"
#include "app/settings/settings_view.h"
#include "app/settings/usage_settings.h"
#include "app/settings/web_search_settings.h"
#include "app/settings/workflow_settings.h"
#include "app/style/quv_button.h"
#include "core/settings/quv_strings.h"
#include "core/settings/settings_layout.h"
#include "model_sheet_rig.h"

namespace quv::app {
namespace {

// The model with the real account and MCP topics, as the pages need them.
struct WindowRig : SheetRig {
  // Builds the model itself instead of calling make(), because the topics have to be supplied
  // while the model is constructed. The window is attached last, when the model is complete.
  WindowRig() {
    model = std::make_unique<AppModel>(t->env, [this](AppModel& m) {
      ModelTopics topics;
      auto made = std::make_unique<AccountModels>(m);
      // The topics take ownership of the account models; the rig keeps only a plain pointer, which
      // is good as long as the model lives.
      account = made.get();
      topics.account = std::move(made);
      // A fixed shell path keeps the MCP topic from depending on the shell of whoever runs the
      // tests.
      topics.mcp = std::make_unique<MCPModels>(m, MCPOptions{.accountShell = [] { return std::string("/bin/bash"); }});
      return topics;
    });
    // The keys become ready some time after construction, so the rig waits for them before a page
    // can be opened. A timeout is recorded as a failure, but the constructor goes on.
    EXPECT_TRUE(pumpUntil([&] { return *account->keysReady; }));
    SettingsWindow::attach(*model, *view, {});
  }
  // Runs before the members of the base go, so the window and its pages are gone before the model
  // and view they use.
  ~WindowRig() { SettingsWindow::reset(); }

  Preferences& prefs() const { return *t->env.preferences; }
  // Reads the store directly, not the page on show. An empty result means that nothing was ever
  // written, which differs from a stored "general".
  std::optional<std::string> stored() const { return prefs().store().text(settings_tab::lastOpenKey); }
  // Without a tab the stored page decides what shows. The reference belongs to the window, so it
  // must not be used after SettingsWindow::reset().
  SettingsView& open(std::optional<SettingsTab> tab = std::nullopt) const {
    SettingsWindow::open(prefs(), tab);
    pumpTurns(2);
    SettingsView* shown = SettingsWindow::view();
    EXPECT_NE(shown, nullptr);
    return *shown;
  }
  static QWidget* window() { return SettingsWindow::current(); }
};

TEST(SettingsWindow, TenTabsInOrderWithTheirTitlesIconsAndPagesUnderTheCard) {
  WindowRig rig;
  SettingsView& view = rig.open();
  EXPECT_EQ(WindowRig::window()->size(), QSize(640, 820));
  // Equal minimum and maximum sizes are what make the window impossible to resize.
  EXPECT_EQ(WindowRig::window()->minimumSize(), WindowRig::window()->maximumSize());
  QTabWidget* tabs = view.tabWidget();
  std::vector<std::string> titles;
  for (int i = 0; i < tabs->count(); ++i) {
    titles.push_back(tabs->tabText(i).toStdString());
    EXPECT_FALSE(tabs->tabIcon(i).isNull()) << titles.back();
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"일반", "글꼴", "모델", "권한", "MCP", "웹 검색", "에이전트", "Hooks",
                                              "워크플로우", "사용 기록"}));
  for (SettingsTab tab : settings_layout::appTabs) EXPECT_TRUE(rig.view->icons->has(SettingsView::iconName(tab)));
  // qobject_cast gives null for a page of another class, so each of these checks shows both that
  // the page exists and that it is of the right type for its tab.
  auto* general = qobject_cast<GeneralSettings*>(view.page(SettingsTab::general));
  ASSERT_NE(general, nullptr);
  EXPECT_NE(general->layered(), nullptr);
  EXPECT_NE(qobject_cast<FontSettings*>(view.page(SettingsTab::font)), nullptr);
  EXPECT_NE(qobject_cast<ModelsSettings*>(view.page(SettingsTab::models)), nullptr);
  EXPECT_NE(qobject_cast<PermissionsSettings*>(view.page(SettingsTab::permissions)), nullptr);
  EXPECT_NE(qobject_cast<MCPSettings*>(view.page(SettingsTab::mcp)), nullptr);
  EXPECT_NE(qobject_cast<WebSearchSettings*>(view.page(SettingsTab::webSearch)), nullptr);
  EXPECT_NE(qobject_cast<UsageSettings*>(view.page(SettingsTab::usage)), nullptr);
  EXPECT_NE(qobject_cast<AgentsSettings*>(view.page(SettingsTab::agents)), nullptr);
  EXPECT_NE(qobject_cast<HooksSettings*>(view.page(SettingsTab::hooks)), nullptr);
  EXPECT_NE(qobject_cast<WorkflowSettings*>(view.page(SettingsTab::workflow)), nullptr);
  for (SettingsTab tab : {SettingsTab::webSearch, SettingsTab::usage, SettingsTab::agents, SettingsTab::hooks,
                          SettingsTab::workflow}) {
    EXPECT_EQ(view.page(tab)->objectName().toStdString(), SettingsView::pageName(tab));
  }
  // No page is still to come.
  EXPECT_EQ(view.tabWidget()->findChild<QLabel*>(QStringLiteral("placeholderLabel")), nullptr);
  EXPECT_GE(tabs->height(), SettingsView::minimumTabsHeight);
  // Top to bottom: the header, the card, the tabs, the tail.
  const auto top = [&](QWidget* w) { return w->mapTo(WindowRig::window(), QPoint(0, 0)).y(); };
  SettingsFrame* frame = view.frame();
  EXPECT_LT(top(frame->header()), top(view.card()));
  EXPECT_LT(top(view.card()), top(tabs));
  EXPECT_LT(top(tabs), top(frame->tail()));
  EXPECT_EQ(frame->tail()->height(), SettingsCommonTail::tailHeight);
  // Plain push buttons inside draw as outline capsules; those of another window do not.
  const auto look = buttonLook(view.card()->detailsButton());
  ASSERT_TRUE(look);
  EXPECT_EQ(look->kind, QuvButton::Kind::outline);
  EXPECT_EQ(look->minHeight, 28);
  // Has no parent, so it lies outside the settings window and must get no look from it.
  QPushButton elsewhere(QStringLiteral("x"));
  EXPECT_FALSE(buttonLook(&elsewhere));
}

// A name that is missing or matches no tab shows General, but the stored text stays as it was.
// "Models" with a capital counts as unknown, since the stored form is "models": names are compared
// with their case.
TEST(SettingsWindow, TheStoredPageShowsWithoutBeingRewritten) {
  for (const std::optional<std::string>& value : std::vector<std::optional<std::string>>{
           std::nullopt, "about", "account", "bogus", "Models", "general"}) {
    SCOPED_TRACE(value.value_or("<nothing>"));
    WindowRig rig;
    // In the first case nothing is written, and the key must still be absent after the window has
    // opened.
    if (value) rig.prefs().setText(settings_tab::lastOpenKey, *value);
    SettingsView& view = rig.open();
    EXPECT_EQ(view.shown(), SettingsTab::general);
    EXPECT_EQ(view.tabWidget()->currentIndex(), 0);
    EXPECT_EQ(rig.stored(), value);
  }
  // The counter-example: a valid name does select its page, so the General seen above is a real
  // fallback and not simply the first page.
  WindowRig rig;
  rig.prefs().setText(settings_tab::lastOpenKey, "webSearch");
  EXPECT_EQ(rig.open().shown(), SettingsTab::webSearch);
}

TEST(SettingsWindow, APickIsStoredAndOpenSwitchesThePage) {
  WindowRig rig;
  SettingsView& view = rig.open();
  EXPECT_EQ(rig.stored(), std::nullopt);
  QTabBar* bar = view.tabWidget()->tabBar();
  // Index 7 counts from zero in the order 일반, 글꼴, 모델, 권한, MCP, 웹 검색, 에이전트, Hooks. A real click on
  // the bar is used, as a user's pick would come.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(7).center());
  EXPECT_EQ(view.shown(), SettingsTab::hooks);
  EXPECT_EQ(rig.stored(), "hooks");
  // Open on Hooks: open(models) switches to Models.
  rig.open(SettingsTab::models);
  EXPECT_EQ(view.shown(), SettingsTab::models);
  EXPECT_EQ(rig.stored(), "models");
  // open() touches nothing.
  rig.open();
  EXPECT_EQ(view.shown(), SettingsTab::models);
  EXPECT_EQ(rig.stored(), "models");
  // A stored name from elsewhere that names no page shows General and stays.
  rig.prefs().setText(settings_tab::lastOpenKey, "about");
  pumpTurns(1);
  EXPECT_EQ(view.shown(), SettingsTab::general);
  EXPECT_EQ(rig.stored(), "about");
}

// The requested page wins over the stored "hooks" and replaces it in the store, even though no
// window was there to switch.
TEST(SettingsWindow, OpeningOnAPageWhileClosedStoresItAndComesUpActiveOnIt) {
  WindowRig rig;
  rig.prefs().setText(settings_tab::lastOpenKey, "hooks");
  SettingsView& view = rig.open(SettingsTab::models);
  EXPECT_EQ(rig.stored(), "models");
  EXPECT_TRUE(WindowRig::window()->isVisible());
  EXPECT_TRUE(QTest::qWaitForWindowActive(WindowRig::window()));
  EXPECT_EQ(view.shown(), SettingsTab::models);
  EXPECT_TRUE(view.page(SettingsTab::models)->isVisible());
}

// Opens the window and waits until it is active before a key is sent. The view pointer is taken
// once and used again after the window has closed and reopened, so closing must hide the view and
// not delete it.
struct EscRig : WindowRig {
  SettingsView* shown = nullptr;
  EscRig() {
    shown = &open();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
  }
  void press(QWidget* target, Qt::KeyboardModifiers modifiers = {}) const {
    QTest::keyClick(target, Qt::Key_Escape, modifiers);
    pumpTurns(1);
  }
};

TEST(SettingsEscCloser, APlainEscapeClosesTheWindowAndHeldModifiersDoNothing) {
  EscRig rig;
  // Each modifier is tried alone, on the one window: if any of them closed it, the check for the
  // following ones would fail too.
  for (Qt::KeyboardModifiers held : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
                                     Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::MetaModifier)}) {
    rig.press(rig.shown->tabWidget(), held);
    EXPECT_TRUE(WindowRig::window()->isVisible()) << held.toInt();
  }
  // Aimed at a page deep inside, as at the window itself.
  rig.press(rig.shown->page(SettingsTab::general));
  EXPECT_FALSE(WindowRig::window()->isVisible());
  // The filter leaves with the window, so no Escape is watched for while the settings are closed.
  EXPECT_EQ(SettingsEscCloser::installedCount(), 0);
}

TEST(SettingsEscCloser, AnotherWindowsEscapeLeavesTheSettingsWindowOpen) {
  EscRig rig;
  // A separate top-level window. A filter that sees the whole application's keys has to tell by
  // the target which window an Escape belongs to.
  QWidget main;
  main.resize(200, 100);
  main.show();
  rig.press(&main);
  EXPECT_TRUE(WindowRig::window()->isVisible());
}

TEST(SettingsEscCloser, WithAModelSheetOpenEscapeClosesOnlyTheSheet) {
  EscRig rig;
  // A model of the user's own is needed, because the sheet below is opened from the first user
  // row.
  rig.writeSettings(R"({"models": [{"id": "m1", "provider": "openai", "base_url": "https://gw.example.test/v1"}]})");
  test_rig::signIn(*rig.account, *rig.t, "personal");
  rig.account->rebuildModels(false);
  pumpTurns(2);
  auto* page = qobject_cast<ModelsSettings*>(rig.shown->page(SettingsTab::models));
  ASSERT_NE(page, nullptr);
  ASSERT_FALSE(rig.account->userRows->empty());
  page->openRow(rig.account->userRows->front());
  ASSERT_NE(page->sheet(), nullptr);
  // Closing may delete the sheet. QPointer turns null in that case, so the check below can accept
  // either a deleted or a hidden sheet without touching a dangling pointer.
  QPointer<ModelSheet> sheet = page->sheet();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.data()));
  rig.press(sheet.data());
  pumpTurns(2);
  EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
  EXPECT_TRUE(WindowRig::window()->isVisible());
  // With the sheet gone, the next Escape is the window's again.
  rig.press(rig.shown->tabWidget());
  EXPECT_FALSE(WindowRig::window()->isVisible());
}

// Counts the filters through three rounds of closing and reopening. A filter left behind on
// closing would show as 1 where 0 is expected, and as 2 after the next open. The final reset()
// happens with the window open, so that way of closing must remove the filter as well.
TEST(SettingsEscCloser, ClosingAndReopeningKeepsOneFilter) {
  EscRig rig;
  EXPECT_EQ(SettingsEscCloser::installedCount(), 1);
  for (int cycle = 0; cycle < 3; ++cycle) {
    rig.press(rig.shown->tabWidget());
    EXPECT_FALSE(WindowRig::window()->isVisible());
    EXPECT_EQ(SettingsEscCloser::installedCount(), 0);
    rig.open();
    EXPECT_EQ(SettingsEscCloser::installedCount(), 1);
  }
  SettingsWindow::reset();
  EXPECT_EQ(SettingsEscCloser::installedCount(), 0);
}

}  // namespace
}  // namespace quv::app
