// The program's own window measured as a user sees it, under the program's style: the settings tabs fit the
// 640 px window whole and leave its pages most of the height; the named labels, buttons and fields show their
// whole text; sheet texts stand level with the symbols and labels beside them; with three panes open the
// composer's placeholder and the status bar are not cut; and in the dark appearance icons reach 3:1 and text
// 4.5:1 contrast against what they are drawn on (measured on the drawn pixels).
#include <gtest/gtest.h>

#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <fstream>

#include "app/chat/status_bar.h"
#include "app/composer/composer.h"
#include "app/composer/message_input.h"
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
#include "program_window.h"

namespace quv::test {
namespace {

using measures::fitProblem;

// The program's window in `scheme` under the program's own style, signed in with a session shown; the
// toolkit's plain style comes back afterwards.
struct StyledWindow : ProgramWindow {
  explicit StyledWindow(app::ColorScheme scheme, std::function<void(ProgramWindow&)> before = {})
      : ProgramWindow(true, true, scheme) {
    app::QuvStyle::install(*view->appearance);
    if (before) before(*this);
    start();
    EXPECT_TRUE(pumpUntil([&] { return signedIn(); }));
    id = openNewSession();
  }
  ~StyledWindow() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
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
  std::string id;
};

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

TEST(MeasuredViews, TheTenSettingsTabsFitTheWindowWholeWithNoArrows) {
  StyledWindow w(app::ColorScheme::light);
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

TEST(MeasuredViews, TheNamedLabelsButtonsAndFieldsShowTheirWholeText) {
  StyledWindow w(app::ColorScheme::light, [](ProgramWindow& p) {
    std::filesystem::create_directories(p.t->env.paths.dataRoot);
    std::ofstream(p.t->env.paths.dataRoot / "settings.json") << R"({"models": [
      {"id": "g1", "provider": "openai", "base_url": "https://gw.example.test/v1", "key": "sk-saved-1"}]})";
  });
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

  // With the terminal and the browser open beside the chat, the composer's placeholder and the status bar
  // are whole.
  w.t->env.preferences->setBoolean(app_preferences::terminalVisibleKey, true);
  w.t->env.preferences->setBoolean(app_preferences::browserVisibleKey, true);
  pumpTurns(5);
  auto* input = w.app->window().findChild<app::MessageInput*>(QStringLiteral("messageInput"));
  ASSERT_NE(input, nullptr);
  EXPECT_FALSE(input->placeholderText().isEmpty());
  // The input takes its new height once the narrowed column is laid out.
  (void)pumpUntil([&] { return fitProblem(input).empty(); }, std::chrono::seconds(3));
  EXPECT_EQ(fitProblem(input), "");
  auto* bar = w.app->window().findChild<app::StatusBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->cutMark()->isHidden());
  for (QWidget* part : bar->row()) {
    // A separator that would begin a further line gives its room up.
    if (part->isHidden() || (part->objectName() == QLatin1String("statusSeparator") && !bar->placed(part))) continue;
    EXPECT_TRUE(bar->placed(part)) << part->objectName().toStdString() << " is cut away";
    EXPECT_LE(part->geometry().bottom(), bar->height() - 1) << part->objectName().toStdString() << " below the bar";
    EXPECT_LE(part->geometry().right(), bar->width() - 1) << part->objectName().toStdString() << " beyond the bar";
    EXPECT_EQ(fitProblem(part), "");
  }
}

TEST(MeasuredViews, SheetTextsStandLevelWithTheSymbolsAndLabelsBesideThem) {
  StyledWindow w(app::ColorScheme::light);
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

TEST(MeasuredViews, InTheDarkIconsReachThreeAndTextsFourAndAHalfToOne) {
  StyledWindow w(app::ColorScheme::dark);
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

}  // namespace
}  // namespace quv::test
