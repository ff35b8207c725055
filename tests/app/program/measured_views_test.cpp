// The program's own window measured as a user sees it, under the program's style: the settings tabs fit the
// 640 px window whole and leave its pages most of the height; the named labels, buttons and fields show their
// whole text; sheet texts stand level with the symbols and labels beside them; with three panes open the
// composer's placeholder and the status bar are not cut, and the status bar keeps to one line; and in the dark
// appearance icons reach 3:1 and text 4.5:1 contrast against what they are drawn on (measured on the drawn
// pixels). Each runs in the light appearance and in the dark one as the desktop brings it: turned dark by the
// portal's colour-scheme signal while the window shows, and launched while the portal already says dark.
#include <gtest/gtest.h>

#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <fstream>
#include <map>

#include "app/chat/status_bar.h"
#include "app/chat/status_chip.h"
#include "app/controls/elided_label.h"
#include "app/composer/composer.h"
#include "app/composer/message_input.h"
#include "app/controls/model_menu.h"
#include "app/settings/add_provider_sheet.h"
#include "app/settings/font_preview.h"
#include "app/settings/models_settings.h"
#include "app/settings/settings_common_tail.h"
#include "app/settings/settings_view.h"
#include "app/settings/tokens_field.h"
#include "app/sheets/goal_sheet.h"
#include "app/sheets/persona_sheet.h"
#include "app/sheets/status_sheet.h"
#include "app/style/quv_style.h"
#include "core/settings/app_preferences.h"
#include "engine/providers/provider_preset.h"
#include "measures.h"
#include "messages_server.h"
#include "program_window.h"
#include "support/app/fake_portal.h"
#include "support/fake_anthropic.h"

namespace quv::test {
namespace {

using measures::fitProblem;

// How the window comes by its appearance: made light and left so; made light and turned dark by the desktop
// portal's colour-scheme signal while it shows (the settings window made and closed before the turn); launched
// while the portal already says dark, the window made before the portal's answer arrives, as the program makes
// it. `madeDark` is the reference: a fixed dark appearance from before anything is made.
enum class Look { light, turnedDark, darkAtLaunch, madeDark };

std::string lookName(const testing::TestParamInfo<Look>& info) {
  switch (info.param) {
    case Look::light: return "Light";
    case Look::turnedDark: return "TurnedDark";
    case Look::darkAtLaunch: return "DarkAtLaunch";
    case Look::madeDark: return "MadeDark";
  }
  return "Unknown";
}

bool followsPortal(Look look) { return look == Look::turnedDark || look == Look::darkAtLaunch; }

// A look that follows the portal skips where the portal's private bus cannot run.
#define QUV_NEED_DESKTOP(look) \
  if (followsPortal(look)) QUV_SKIP_DBUS_UNDER_TSAN()
#define QUV_SKIP_WITHOUT_DESKTOP(window) \
  if (!(window).problem.empty()) GTEST_SKIP() << (window).problem

// The program's window in `look` under the program's own style, signed in with a session shown; the toolkit's
// plain style comes back afterwards.
struct StyledWindow : ProgramWindow {
  // The session shown holds `events` (none: a new one).
  explicit StyledWindow(Look look, std::function<void(ProgramWindow&)> before = {},
                        const std::vector<SessionEvent>& events = {})
      : ProgramWindow(true, true, look == Look::madeDark ? app::ColorScheme::dark : app::ColorScheme::light) {
    if (followsPortal(look)) {
      bus = std::make_unique<PrivateBus>();
      problem = bus->problem();
      if (!problem.empty()) return;
      portal = std::make_unique<FakePortal>(*bus, look == Look::darkAtLaunch ? 1 : 2);
      EXPECT_TRUE(portal->ready());
      view = app::ViewEnv::following(bus->connect(QStringLiteral("app")), std::make_unique<RecordingNotifier>());
    }
    app::QuvStyle::install(*view->appearance);
    if (before) before(*this);
    start();
    EXPECT_TRUE(pumpUntil([&] { return signedIn(); }));
    id = openStoredSession(events);
    if (look == Look::turnedDark) {
      // The settings window stays made once closed: its pages were built light.
      if (openSettings(SettingsTab::general) != nullptr) app::SettingsWindow::current()->close();
      EXPECT_TRUE(pumpUntil([&] { return portal->reads() > 0; }));
      pumpTurns(3);
      EXPECT_FALSE(view->appearance->dark()) << "the portal said light";
      portal->setColorScheme(1);
    }
    if (look != Look::light) {
      EXPECT_TRUE(pumpUntil([&] { return view->appearance->dark(); })) << "the portal's dark never came";
    }
    pumpTurns(3);
  }
  ~StyledWindow() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    if (view) view->portal.reset();
  }
  app::SettingsView* openSettings(SettingsTab tab) {
    app->menus().settings->trigger();
    pumpTurns(2);
    app::SettingsView* settings = app::SettingsWindow::view();
    EXPECT_NE(settings, nullptr);
    if (settings == nullptr) return nullptr;
    settings->tabWidget()->setCurrentWidget(settings->page(tab));
    pumpTurns(3);
    return settings;
  }
  QDialog* sheetFor(const char* line) {
    send(QString::fromUtf8(line));
    EXPECT_TRUE(pumpUntil([&] { return app->presentations().current() != nullptr; }));
    QDialog* sheet = app->presentations().current();
    if (sheet != nullptr) {
      (void)QTest::qWaitForWindowExposed(sheet);
      pumpTurns(3);
    }
    return sheet;
  }
  std::unique_ptr<PrivateBus> bus;
  std::unique_ptr<FakePortal> portal;
  std::string problem;  // why the portal's bus cannot run
  std::string id;
};

class MeasuredViews : public testing::TestWithParam<Look> {};
// The contrast measures, only in the dark.
class MeasuredViewsInTheDark : public testing::TestWithParam<Look> {};

// Shown whole on the screen: not hidden, not scrolled even partly out of its scroll area.
bool inView(const QWidget* widget) {
  return widget->isVisible() && widget->visibleRegion().boundingRect() == widget->rect();
}

// Scrolls every scroll area around `widget` until it is in view.
void scrollTo(QWidget* widget) {
  for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(widget, 8, 8);
  }
  pumpTurns(3);
}

// The first row of `image` inside `area` holding a pixel unlike `background`: where a drawn text or symbol
// begins; -1 when the area is blank.
int firstInkRow(const QImage& image, const QRect& area, const QColor& background) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (measures::contrast(image.pixelColor(x, y), background) > 1.5) return y;
    }
  }
  return -1;
}

// Where, in `shot` of `root`, the widget's text or symbol begins.
int inkTop(const QImage& shot, QWidget* root, QWidget* widget, const QColor& background) {
  return firstInkRow(shot, QRect(widget->mapTo(root, QPoint(0, 0)), widget->size()), background);
}

TEST_P(MeasuredViews, TheTenSettingsTabsFitTheWindowWholeWithNoArrows) {
  QUV_NEED_DESKTOP(GetParam());
  StyledWindow w(GetParam());
  QUV_SKIP_WITHOUT_DESKTOP(w);
  app::SettingsView* settings = w.openSettings(SettingsTab::general);
  ASSERT_NE(settings, nullptr);
  QWidget* window = settings;
  EXPECT_EQ(window->width(), 640);
  QTabBar* bar = settings->tabWidget()->tabBar();
  ASSERT_EQ(bar->count(), 10);
  for (const QToolButton* arrow : bar->findChildren<QToolButton*>()) {
    EXPECT_FALSE(arrow->isVisible()) << "the tab row scrolls";
  }
  for (int i = 0; i < bar->count(); ++i) {
    SCOPED_TRACE(bar->tabText(i).toStdString());
    const int text = bar->fontMetrics().horizontalAdvance(bar->tabText(i)) + bar->iconSize().width();
    EXPECT_GE(bar->tabRect(i).width(), text) << "the tab's text is shortened";
    EXPECT_LE(bar->tabRect(i).right(), bar->width() - 1) << "the tab stands beyond the row";
  }
  EXPECT_LE(bar->width(), window->width());

  // The tail of updates, support and logging out leaves the tabs' pages at least half the window.
  EXPECT_GE(settings->page(SettingsTab::general)->height(), window->height() / 2);
}

TEST_P(MeasuredViews, TheNamedLabelsButtonsAndFieldsShowTheirWholeText) {
  QUV_NEED_DESKTOP(GetParam());
  StyledWindow w(GetParam(), [](ProgramWindow& p) {
    std::filesystem::create_directories(p.t->env.paths.dataRoot);
    std::ofstream(p.t->env.paths.dataRoot / "settings.json") << R"({"models": [
      {"id": "g1", "provider": "openai", "base_url": "https://gw.example.test/v1", "key": "sk-saved-1"}]})";
  });
  QUV_SKIP_WITHOUT_DESKTOP(w);
  app::SettingsView* settings = w.openSettings(SettingsTab::general);
  ASSERT_NE(settings, nullptr);
  auto* reveal = settings->page(SettingsTab::general)->findChild<QPushButton*>(QStringLiteral("revealDataFolder"));
  ASSERT_NE(reveal, nullptr);
  EXPECT_EQ(reveal->text().toStdString(), "파일 관리자에서 보기");
  EXPECT_EQ(fitProblem(reveal), "");

  // The font previews: the sample's lines whole at the preview's width.
  settings->tabWidget()->setCurrentWidget(settings->page(SettingsTab::font));
  pumpTurns(3);
  const auto previews = settings->page(SettingsTab::font)->findChildren<app::FontPreview*>();
  ASSERT_EQ(previews.size(), 2);
  for (const app::FontPreview* preview : previews) {
    const QRect lines = QFontMetrics(preview->sampleFont())
                            .boundingRect(QRect(0, 0, preview->width() - 20, 1 << 20), Qt::TextWordWrap, preview->sample());
    EXPECT_GE(preview->height(), lines.height() + 20) << preview->sample().toStdString();
    EXPECT_GE(preview->width(), 40);
  }

  // The add-provider sheet at an address with a saved key: the registered menu's button shows its text, and
  // the key field stays while the address is typed, a typed key used instead of the saved one.
  settings->tabWidget()->setCurrentWidget(settings->page(SettingsTab::models));
  pumpTurns(2);
  auto* models = qobject_cast<app::ModelsSettings*>(settings->page(SettingsTab::models));
  ASSERT_NE(models, nullptr);
  models->openAddProvider();
  auto* sheet = qobject_cast<app::AddProviderSheet*>(models->sheet());
  ASSERT_NE(sheet, nullptr);
  const auto& presets = ProviderPreset::all();
  const auto compatible = std::ranges::find(presets, "openai-compatible", &ProviderPreset::name);
  ASSERT_NE(compatible, presets.end());
  sheet->kindPicker()->setCurrentIndex(int(compatible - presets.begin()));
  sheet->urlField()->clear();
  pumpTurns(2);
  ASSERT_TRUE(sheet->registeredMenu()->isVisible());
  EXPECT_EQ(fitProblem(sheet->registeredMenu()), "");
  const std::string saved = "https://gw.example.test/v1";
  for (std::size_t typed = 1; typed <= saved.size(); ++typed) {
    QTest::keyClick(sheet->urlField(), saved[typed - 1]);
    ASSERT_TRUE(sheet->keyField()->isVisible()) << "the key field went at " << saved.substr(0, typed);
  }
  pumpTurns(2);
  EXPECT_EQ(sheet->existingKey(), std::optional<std::string>("sk-saved-1"));
  ASSERT_TRUE(sheet->keyKnownLabel()->isVisible());
  EXPECT_EQ(sheet->keyKnownLabel()->text().toStdString(),
            "이 주소에 저장된 키를 씁니다. 키를 넣으면 저장된 키 대신 그 키를 씁니다.");
  EXPECT_EQ(fitProblem(sheet->keyKnownLabel()), "");
  EXPECT_EQ(sheet->newKey(), std::nullopt) << "an empty field keeps the saved key";
  QTest::keyClicks(sheet->keyField(), QStringLiteral("sk-typed-2"));
  EXPECT_EQ(sheet->newKey(), std::optional<std::string>("sk-typed-2"));
  sheet->reject();
  app::SettingsWindow::current()->close();
  pumpTurns(2);

  // The goal sheet's example, whole in its field.
  QDialog* goal = w.sheetFor("/goal");
  ASSERT_NE(goal, nullptr);
  auto* objective = goal->findChild<QPlainTextEdit*>(QStringLiteral("objective"));
  ASSERT_NE(objective, nullptr);
  EXPECT_TRUE(objective->placeholderText().startsWith(QStringLiteral("예: ")));
  EXPECT_EQ(fitProblem(objective), "");
  goal->reject();
  ASSERT_TRUE(pumpUntil([&] { return w.app->presentations().current() == nullptr; }));

  // With the terminal and the browser open beside the chat, the composer's placeholder is whole.
  w.t->env.preferences->setBoolean(app_preferences::terminalVisibleKey, true);
  w.t->env.preferences->setBoolean(app_preferences::browserVisibleKey, true);
  pumpTurns(5);
  auto* input = w.app->window().findChild<app::MessageInput*>(QStringLiteral("messageInput"));
  ASSERT_NE(input, nullptr);
  EXPECT_FALSE(input->placeholderText().isEmpty());
  // The input takes its new height once the narrowed column is laid out.
  (void)pumpUntil([&] { return fitProblem(input).empty(); }, std::chrono::seconds(3));
  EXPECT_EQ(fitProblem(input), "");
}

// What is wrong with how the status bar stands in its window: it must be one line, shown whole inside the
// window, and each part that got room (and the row's own "…") whole in the bar's height and on its line.
std::string statusBarProblem(app::StatusBar& bar) {
  if (!bar.isVisible()) return "the bar is hidden";
  QWidget* window = bar.window();
  const QRect inWindow(bar.mapTo(window, QPoint(0, 0)), bar.size());
  if (!window->rect().contains(inWindow)) return "the bar stands beyond the window";
  if (bar.visibleRegion().boundingRect() != bar.rect()) return "the bar is cut by what holds it";
  if (bar.height() > bar.sizeHint().height()) {
    return "the bar takes " + std::to_string(bar.height()) + " px, more than its one line's " +
           std::to_string(bar.sizeHint().height());
  }
  std::vector<QWidget*> shown;
  for (QWidget* part : bar.row()) {
    if (bar.placed(part)) shown.push_back(part);
  }
  if (!bar.cutMark()->isHidden()) shown.push_back(bar.cutMark());
  if (shown.empty()) return "nothing shows";
  const QRect first = shown.front()->geometry();
  for (QWidget* part : shown) {
    const QRect at = part->geometry();
    const std::string name = part->objectName().toStdString();
    if (at.top() < 0 || at.bottom() > bar.height() - 1) return name + " is cut at the bar's top or bottom";
    if (at.height() < part->sizeHint().height()) return name + " is squeezed in height";
    if (at.top() >= first.bottom() || at.bottom() <= first.top()) return name + " stands on a further line";
    if (at.right() > bar.width() - 1) return name + " stands beyond the bar";
  }
  return {};
}

TEST_P(MeasuredViews, TheStatusBarIsOneLineCutAtItsTailWithNothingCutVertically) {
  QUV_NEED_DESKTOP(GetParam());
  MessagesServer models;
  StyledWindow w(GetParam(), [&](ProgramWindow& p) {
    p.service.setEndpoints({{"anthropic", std::nullopt, models.server.baseURL(), {"m1"}, "account-key"}});
  });
  QUV_SKIP_WITHOUT_DESKTOP(w);
  ASSERT_TRUE(pumpUntil([&] { return !w.accountTopic().models().empty(); }));
  // A run whose answer stalls, under a persona: the turn, the run time and the persona make the line long.
  models.answer(FakeAnthropicStream().messageStart(10).response(fake_stream::Ending::stall));
  ASSERT_NO_FATAL_FAILURE(w.send(QStringLiteral("hello")));
  ASSERT_TRUE(pumpUntil([&] { return w.m().isRunning() && models.calls() >= 1; }));
  w.m().state().personas = app::StringMap<std::string>{{w.id, "reviewer"}};
  w.t->env.preferences->setBoolean(app_preferences::terminalVisibleKey, true);
  w.t->env.preferences->setBoolean(app_preferences::browserVisibleKey, true);
  auto* bar = w.app->window().findChild<app::StatusBar*>();
  ASSERT_NE(bar, nullptr);
  QWidget& window = w.app->window();
  // 1500 x 900, and the smallest the window can be.
  for (const QSize size : {QSize(1500, 900), QSize(1, 1)}) {
    window.resize(size);
    pumpTurns(5);
    SCOPED_TRACE(std::to_string(window.width()) + " x " + std::to_string(window.height()));
    (void)pumpUntil([&] { return statusBarProblem(*bar).empty(); }, std::chrono::seconds(3));
    EXPECT_EQ(statusBarProblem(*bar), "");
    EXPECT_TRUE(bar->placed(bar->part(0))) << "the model menu leads";
    // The column is too narrow for the whole line: it ends in "…".
    std::vector<QWidget*> placed;
    for (QWidget* part : bar->row()) {
      if (bar->placed(part)) placed.push_back(part);
    }
    ASSERT_FALSE(placed.empty());
    if (placed.size() < bar->row().size()) {
      QString end = bar->cutMark()->isHidden() ? QString() : bar->cutMark()->text();
      if (auto* label = qobject_cast<app::ElidedLabel*>(placed.back()); label != nullptr && end.isEmpty()) {
        end = label->text();
      }
      if (auto* chip = qobject_cast<app::StatusChip*>(placed.back()); chip != nullptr && end.isEmpty()) {
        end = chip->shownTitle();
      }
      EXPECT_TRUE(end.endsWith(QStringLiteral("…"))) << end.toStdString();
    }
  }
  EXPECT_EQ(window.size(), window.minimumSize());
  w.m().stop();
  EXPECT_TRUE(pumpUntil([&] { return !w.m().isRunning(); }));
  models.server.release();
}

TEST_P(MeasuredViews, SheetTextsStandLevelWithTheSymbolsAndLabelsBesideThem) {
  QUV_NEED_DESKTOP(GetParam());
  StyledWindow w(GetParam());
  QUV_SKIP_WITHOUT_DESKTOP(w);
  QDialog* status = w.sheetFor("/status");
  ASSERT_NE(status, nullptr);
  auto* sheet = qobject_cast<app::StatusSheet*>(status);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return !sheet->status().empty(); }));
  pumpTurns(3);
  const QColor paper = sheet->palette().color(QPalette::Window);
  // The sheet as drawn with `widget` scrolled into view.
  const auto shotWith = [&](QWidget* widget) {
    scrollTo(widget);
    return sheet->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  };
  const auto symbols = sheet->findChildren<QLabel*>(QStringLiteral("checkSymbol"));
  const auto texts = sheet->findChildren<QLabel*>(QStringLiteral("checkText"));
  ASSERT_EQ(symbols.size(), texts.size());
  ASSERT_FALSE(symbols.empty());
  const int line = texts.front()->fontMetrics().height();
  for (qsizetype i = 0; i < symbols.size(); ++i) {
    if (!symbols[i]->isVisibleTo(sheet)) continue;
    SCOPED_TRACE(texts[i]->text().toStdString());
    const QImage shot = shotWith(texts[i]);
    const int symbol = inkTop(shot, sheet, symbols[i], paper);
    const int text = inkTop(shot, sheet, texts[i], paper);
    ASSERT_GE(symbol, 0);
    ASSERT_GE(text, 0);
    EXPECT_LT(std::abs(text - symbol), line / 2)
        << "symbol at " << symbol << ", text at " << text;
  }
  const auto labels = sheet->findChildren<QLabel*>(QStringLiteral("rowLabel"));
  const auto values = sheet->findChildren<QLabel*>(QStringLiteral("rowValue"));
  ASSERT_EQ(labels.size(), values.size());
  for (qsizetype i = 0; i < labels.size(); ++i) {
    if (!labels[i]->isVisibleTo(sheet) || values[i]->text().isEmpty() || labels[i]->text().isEmpty()) continue;
    SCOPED_TRACE(labels[i]->text().toStdString());
    const QImage shot = shotWith(values[i]);
    // Hangul and Latin letters begin a few pixels apart; a label centred against two lines is a line off.
    EXPECT_LT(std::abs(inkTop(shot, sheet, labels[i], paper) - inkTop(shot, sheet, values[i], paper)), line / 2);
  }
  sheet->reject();
}

// The strongest contrast of `icon` drawn at `side` over `background`.
double iconContrast(const QIcon& icon, int side, const QColor& background) {
  const QImage drawn = icon.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
  return measures::strongestContrast(drawn, drawn.rect(), background);
}

TEST_P(MeasuredViewsInTheDark, IconsReachThreeAndTextsFourAndAHalfToOne) {
  QUV_NEED_DESKTOP(GetParam());
  StyledWindow w(GetParam());
  QUV_SKIP_WITHOUT_DESKTOP(w);
  const QColor paper = QApplication::palette().color(QPalette::Window);
  EXPECT_LT(measures::luminance(paper), 0.05) << "the window is dark";

  // The toolbar's pane toggles.
  auto* toolbar = w.app->window().findChild<QToolBar*>(QStringLiteral("mainToolbar"));
  ASSERT_NE(toolbar, nullptr);
  for (const char* name : {"terminalToggle", "browserToggle"}) {
    SCOPED_TRACE(name);
    auto* action = w.app->window().findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr);
    auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
    ASSERT_NE(button, nullptr);
    const QImage shot = measures::shot(button);
    const QColor under = shot.pixelColor(1, 1);
    EXPECT_GE(iconContrast(action->icon(), button->iconSize().height(), under), 3.0);
  }

  // The session list's new-session button: its symbol and its words.
  auto* add = w.app->window().findChild<QPushButton*>(QStringLiteral("sessionList.new"));
  ASSERT_NE(add, nullptr);
  ASSERT_TRUE(add->isVisible());
  {
    const QImage shot = measures::shot(add);
    const QColor under = shot.pixelColor(shot.width() - 2, 1);
    EXPECT_GE(iconContrast(add->icon(), add->iconSize().height(), under), 3.0);
    const int textLeft = add->iconSize().width() + 16;
    EXPECT_GE(measures::strongestContrast(shot, QRect(textLeft, 0, shot.width() - textLeft, shot.height()), under), 4.5);
  }

  // An unchecked check box's box and an empty number field's outline on the settings pages.
  app::SettingsView* settings = w.openSettings(SettingsTab::usage);
  ASSERT_NE(settings, nullptr);
  app::TokensField* number = nullptr;
  for (app::TokensField* field : settings->page(SettingsTab::usage)->findChildren<app::TokensField*>()) {
    if (number == nullptr && field->isVisible() && field->text().isEmpty()) number = field;
  }
  ASSERT_NE(number, nullptr);
  scrollTo(number);
  ASSERT_TRUE(inView(number));
  {
    const QImage shot = measures::shot(number, 3);
    const QColor under = shot.pixelColor(1, shot.height() / 2);
    // The outline: the field's outermost pixel columns and rows, not its placeholder.
    const QRect edge(3, 3, 2, shot.height() - 6);
    EXPECT_GE(measures::strongestContrast(shot, edge, under), 3.0) << "the field's left edge";
  }
  settings->tabWidget()->setCurrentWidget(settings->page(SettingsTab::general));
  pumpTurns(3);
  QCheckBox* box = nullptr;
  for (QCheckBox* candidate : settings->page(SettingsTab::general)->findChildren<QCheckBox*>()) {
    if (box == nullptr && candidate->isVisible() && candidate->isEnabled() && !candidate->isChecked()) box = candidate;
  }
  ASSERT_NE(box, nullptr) << "an unchecked check box";
  scrollTo(box);
  ASSERT_TRUE(inView(box));
  {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage shot = measures::shot(box);
    const QColor under = shot.pixelColor(shot.width() - 1, 0);
    EXPECT_GE(measures::strongestContrast(shot, indicator, under), 3.0) << box->text().toStdString();
  }
  app::SettingsWindow::current()->close();
  pumpTurns(2);

  // The persona sheet's selected row.
  QDialog* persona = w.sheetFor("/persona");
  ASSERT_NE(persona, nullptr);
  auto* list = persona->findChild<QListWidget*>(QStringLiteral("personaList"));
  ASSERT_NE(list, nullptr);
  ASSERT_FALSE(list->selectedItems().isEmpty());
  QWidget* row = list->itemWidget(list->selectedItems().front());
  ASSERT_NE(row, nullptr);
  const QColor selection = list->palette().color(QPalette::Highlight);
  for (const char* name : {"name", "description"}) {
    SCOPED_TRACE(name);
    auto* words = row->findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(words, nullptr);
    const QImage shot = measures::shot(words);
    EXPECT_GE(measures::strongestContrast(shot, shot.rect(), selection), 4.5);
  }
  persona->reject();
}

// `window` as drawn with no widget holding the focus, so no caret blinks in it, once its layouts have settled:
// a layout asked for again goes up its widgets one level at a turn.
QImage drawnWithoutFocus(QWidget* window) {
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  QImage drawn;
  for (int turn = 0; turn < 20; ++turn) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    pumpTurns(1);
    QImage again = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (again == drawn) break;
    drawn = std::move(again);
  }
  return drawn;
}

// Where `drawn` differs from `reference` (both of `window`): the number of pixels and the widgets drawn
// there, the deepest under each pixel; empty when they are the same. The texts that name the window's own
// temporary home differ from window to window, and the overlay scroll bars fade in and out on a clock of their
// own (drawn over the scroll area's edge): both are left out.
std::string difference(const QImage& drawn, const QImage& reference, QWidget* window, const QString& home) {
  if (drawn.size() != reference.size()) return "the sizes differ";
  QRegion leftOut;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) text = edit->toPlainText();
    if (widget->isVisible() && text.contains(home)) leftOut += QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget); area != nullptr && area->isVisible()) {
      const QRect place(area->mapTo(window, QPoint(0, 0)), area->size());
      const int bar = std::max(12, area->verticalScrollBar()->sizeHint().width());
      leftOut += QRect(place.right() - bar + 1, place.top(), bar, place.height());
      leftOut += QRect(place.left(), place.bottom() - bar + 1, place.width(), bar);
    }
  }
  std::map<std::string, int> widgets;
  QRect box;
  int pixels = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      if (drawn.pixel(x, y) == reference.pixel(x, y) || leftOut.contains(QPoint(x, y))) continue;
      const QWidget* under = window->childAt(x, y);
      if (under == nullptr) under = window;
      if (qobject_cast<const QScrollBar*>(under) != nullptr) continue;
      ++pixels;
      box |= QRect(x, y, 1, 1);
      ++widgets[std::string(under->metaObject()->className()) + " \"" + under->objectName().toStdString() + "\""];
    }
  }
  if (pixels == 0) return {};
  std::string out = std::to_string(pixels) + " pixels differ in " + std::to_string(box.width()) + " x " +
                    std::to_string(box.height()) + " at " + std::to_string(box.x()) + ", " + std::to_string(box.y()) +
                    ", over";
  for (const auto& [widget, count] : widgets) out += " " + widget + " (" + std::to_string(count) + ")";
  return out;
}

// The main window with its session, and the settings window on each of its pages.
struct Drawn {
  QImage main;
  std::vector<QImage> pages;
};

Drawn drawnViews(StyledWindow& w) {
  Drawn drawn;
  // The model menu is drawn enabled once the account's models are in.
  auto* models = w.app->window().findChild<app::ModelMenu*>();
  EXPECT_NE(models, nullptr);
  EXPECT_TRUE(pumpUntil([&] { return models == nullptr || models->isEnabled(); }));
  pumpTurns(3);
  drawn.main = drawnWithoutFocus(&w.app->window());
  app::SettingsView* settings = w.openSettings(SettingsTab::general);
  if (settings == nullptr) return drawn;
  for (int tab = 0; tab < settings->tabWidget()->count(); ++tab) {
    settings->tabWidget()->setCurrentIndex(tab);
    pumpTurns(3);
    drawn.pages.push_back(drawnWithoutFocus(app::SettingsWindow::current()));
  }
  app::SettingsWindow::current()->close();
  pumpTurns(2);
  return drawn;
}

// A conversation with a thinking block, an answer with a code block and a table, and a tool call with its
// output.
std::vector<SessionEvent> conversation() {
  return {
      SessionEvent::message({Role::user, {TextBlock{"합계 함수를 보여 주세요"}}}),
      SessionEvent::message({Role::assistant,
                             {ThinkingBlock{"목록을 더하면 됩니다", std::nullopt},
                              TextBlock{"**합계**는 이렇게 구합니다:\n\n```python\ndef total(items):\n    return sum(items)\n```\n\n"
                                        "| 입력 | 결과 |\n|---|---|\n| [1, 2] | 3 |\n"},
                              ToolUseBlock{"toolu_1", "Bash", JSONObject{{"command", "ls"}}}}}),
      SessionEvent::message({Role::user, {ToolResultBlock{"toolu_1", "main.py\nREADME.md", false}}}),
      SessionEvent::message({Role::assistant, {TextBlock{"파일이 두 개 있습니다."}}}),
  };
}

// Every view follows the change: the window turned dark, or made before the portal's dark answer came, draws
// pixel for pixel as one made in the dark from the start.
TEST_P(MeasuredViewsInTheDark, TheWindowsDrawAsOnesMadeDark) {
  QUV_NEED_DESKTOP(GetParam());
  Drawn reference;
  {
    StyledWindow w(Look::madeDark, {}, conversation());
    reference = drawnViews(w);
  }
  StyledWindow w(GetParam(), {}, conversation());
  QUV_SKIP_WITHOUT_DESKTOP(w);
  const Drawn drawn = drawnViews(w);
  const QString home = QString::fromStdString(w.t->home.path().string());
  EXPECT_EQ(difference(drawn.main, reference.main, &w.app->window(), home), "") << "the main window";
  ASSERT_EQ(drawn.pages.size(), reference.pages.size());
  ASSERT_EQ(drawn.pages.size(), 10u);
  app::SettingsView* settings = w.openSettings(SettingsTab::general);
  ASSERT_NE(settings, nullptr);
  for (std::size_t tab = 0; tab < drawn.pages.size(); ++tab) {
    settings->tabWidget()->setCurrentIndex(int(tab));
    pumpTurns(3);
    EXPECT_EQ(difference(drawn.pages[tab], reference.pages[tab], app::SettingsWindow::current(), home), "")
        << "the settings page " << settings->tabWidget()->tabText(int(tab)).toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Looks, MeasuredViews, testing::Values(Look::light, Look::turnedDark, Look::darkAtLaunch),
                         lookName);
INSTANTIATE_TEST_SUITE_P(Looks, MeasuredViewsInTheDark, testing::Values(Look::turnedDark, Look::darkAtLaunch),
                         lookName);

}  // namespace
}  // namespace quv::test
