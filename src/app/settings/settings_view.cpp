/*
 * Assembles the settings window inside a SettingsFrame: the account card, then a tab widget with a
 * page for each entry of the tab row. A tab's index in the widget equals its index in
 * settings_layout::appTabs, and the lookups, the icons and the stored choice all rely on that. The
 * open tab is kept in the preferences: picked() writes it, showStored() reads it back, also when
 * the key changes elsewhere, and following_ keeps the second from triggering the first.
 */
#include "app/settings/settings_view.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QVBoxLayout>

#include <string>

#include "app/model/account/account_models.h"
#include "app/model/mcp/mcp_model.h"
#include "app/settings/account_card_view.h"
#include "app/settings/add_mcp_server.h"
#include "app/settings/agents_settings.h"
#include "app/settings/font_section.h"
#include "app/settings/general_settings.h"
#include "app/settings/hooks_settings.h"
#include "app/settings/mcp_settings.h"
#include "app/settings/models_settings.h"
#include "app/settings/permissions_settings.h"
#include "app/settings/settings_esc_closer.h"
#include "app/settings/settings_form.h"
#include "app/settings/usage_settings.h"
#include "app/settings/web_search_settings.h"
#include "app/settings/workflow_settings.h"
#include "app/style/quv_button.h"
#include "app/style/quv_colors.h"
#include "core/settings/quv_strings.h"
#include "core/settings/settings_layout.h"

namespace quv::app {
namespace {

QString title(SettingsTab tab) { return QString::fromStdString(QuvStrings::t(settings_tab::titleKey(tab))); }

// A tab that is not in the row gives 0, the first tab.
int indexOf(SettingsTab tab) {
  for (std::size_t i = 0; i < settings_layout::appTabs.size(); ++i) {
    if (settings_layout::appTabs[i] == tab) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace

// Covers the account and about entries too, though they have no tab here. The switch has no
// default, so a compiler can warn when a new tab lacks a case; the last return serves values
// outside the enum.
std::string_view SettingsView::iconName(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return "gearshape";
    case SettingsTab::font: return "textformat";
    case SettingsTab::models: return "cpu";
    case SettingsTab::permissions: return "lock.shield";
    case SettingsTab::mcp: return "puzzlepiece.extension";
    case SettingsTab::webSearch: return "magnifyingglass";
    case SettingsTab::agents: return "person.2";
    case SettingsTab::hooks: return "arrow.triangle.branch";
    case SettingsTab::workflow: return "point.3.connected.trianglepath.dotted";
    case SettingsTab::usage: return "chart.bar";
    case SettingsTab::account: return "person.crop.circle";
    case SettingsTab::about: return "info.circle";
  }
  return "gearshape";
}

// The names are those of the widget classes that show each entry, including the card and the tail
// outside the tab row. A value outside the enum gives an empty name.
std::string_view SettingsView::pageName(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return "GeneralSettings";
    case SettingsTab::font: return "FontSettings";
    case SettingsTab::models: return "ModelsSettings";
    case SettingsTab::permissions: return "PermissionsSettings";
    case SettingsTab::mcp: return "MCPSettings";
    case SettingsTab::webSearch: return "WebSearchSettings";
    case SettingsTab::agents: return "AgentsSettings";
    case SettingsTab::hooks: return "HooksSettings";
    case SettingsTab::workflow: return "WorkflowSettings";
    case SettingsTab::usage: return "UsageSettings";
    case SettingsTab::account: return "AccountCardView";
    case SettingsTab::about: return "SettingsCommonTail";
  }
  return "";
}

// True only when both topics are present and of these concrete types; a null topic casts to null
// and counts as missing. The frame's sign-out row relies on the same account type.
bool SettingsView::hasPageTopics(AppModel& model) {
  return dynamic_cast<AccountModels*>(model.topics().account.get()) != nullptr &&
         dynamic_cast<MCPModels*>(model.topics().mcp.get()) != nullptr;
}

// `preferences` and `view` are kept by reference, the latter in the icon painter, so both must
// outlive this widget.
SettingsView::SettingsView(AppModel& model, const ViewEnv& view, Preferences& preferences,
                           SettingsFrame::BugSheetOpener openBugSheet, QWidget* parent)
    : QWidget(parent), preferences_(preferences) {
  setObjectName(QStringLiteral("SettingsView"));
  // Every plain push button inside draws as an outline capsule.
  setProperty("quvButtons", QStringLiteral("outline"));
  setFixedSize(width, height);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  frame_ = new SettingsFrame(model, view, std::move(openBugSheet));
  outer->addWidget(frame_);

  // The frame made this layout for its owner to fill; the card, the dividers and the tabs go into
  // it in display order.
  QLayout* place = frame_->tabs()->layout();
  place->setSpacing(0);
  card_ = new AccountCardView(model, view);
  place->addWidget(card_);
  place->addWidget(horizontalDivider());
  tabs_ = new QTabWidget;
  tabs_->setObjectName(QStringLiteral("settingsTabs"));
  tabs_->setDocumentMode(true);
  tabs_->setMinimumHeight(minimumTabsHeight);
  // Ten tabs across 640 px: the smaller text style, small icons and narrow padding keep them all in view,
  // whole, with no scroll arrows.
  tabs_->setUsesScrollButtons(false);
  tabs_->tabBar()->setElideMode(Qt::ElideNone);
  tabs_->tabBar()->setProperty("quvTabs", QStringLiteral("compact"));
  tabs_->tabBar()->setFont(view.fonts.font(TextStyle::subheadline));
  tabs_->setIconSize(QSize(13, 13));
  // Pages are added in the order of appTabs, which is what ties a widget index to a tab. A new tab
  // needs its case here as well as in iconName() and pageName().
  for (SettingsTab tab : settings_layout::appTabs) {
    QWidget* page = nullptr;
    switch (tab) {
      case SettingsTab::general: page = new GeneralSettings(model, view); break;
      case SettingsTab::font: page = new FontSettings(preferences, *view.appearance, *view.icons); break;
      case SettingsTab::models: page = new ModelsSettings(model, view); break;
      case SettingsTab::permissions: page = new PermissionsSettings(model, view); break;
      case SettingsTab::mcp: page = new MCPSettings(model, view); break;
      case SettingsTab::webSearch: page = new WebSearchSettings(model, view); break;
      case SettingsTab::usage: page = new UsageSettings(model, view); break;
      case SettingsTab::agents: page = new AgentsSettings(model, view); break;
      case SettingsTab::hooks: page = new HooksSettings(model, view); break;
      case SettingsTab::workflow: page = new WorkflowSettings(model, view); break;
      // Not pages of the tab row: the card and the tail stand outside it.
      case SettingsTab::account:
      // Continues the loop, so no page is added. Such an entry ahead of others in appTabs would
      // shift the later pages against their indices.
      case SettingsTab::about: continue;
    }
    // The page was made without a parent; the tab widget takes ownership of it here.
    tabs_->addTab(page, title(tab));
  }
  place->addWidget(tabs_);
  place->addWidget(horizontalDivider());

  // Icons are drawn in one fixed colour, so they are made again from the resolved ink on each
  // scheme change. The loop needs the tabs to exist already.
  const auto paintIcons = [this, &view] {
    const QColor ink = view.appearance->resolve(QuvColors::ink);
    for (std::size_t i = 0; i < settings_layout::appTabs.size(); ++i) {
      tabs_->setTabIcon(static_cast<int>(i), view.icons->icon(iconName(settings_layout::appTabs[i]), ink));
    }
  };
  paintIcons();
  connect(view.appearance.get(), &Appearance::schemeChanged, this, paintIcons);

  // The pages were built before they were placed here: their push buttons measure again in the scope's look.
  restyleButtons(this);
  // The stored tab is selected before currentChanged is connected, so opening the window does not
  // write the preference.
  showStored();
  connect(tabs_, &QTabWidget::currentChanged, this, &SettingsView::picked);
  connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
    // Other preference keys change too; only this one moves the selection.
    if (key.toStdString() == settings_tab::lastOpenKey) showStored();
  });
  closer_ = new SettingsEscCloser(this);
}

// Null for a tab that is not in appTabs.
QWidget* SettingsView::page(SettingsTab tab) const {
  for (std::size_t i = 0; i < settings_layout::appTabs.size(); ++i) {
    if (settings_layout::appTabs[i] == tab) return tabs_->widget(static_cast<int>(i));
  }
  return nullptr;
}

SettingsTab SettingsView::shown() const {
  const int index = tabs_->currentIndex();
  // The index is -1 when the widget has no tabs; general stands in then.
  return index >= 0 ? settings_layout::appTabs[static_cast<std::size_t>(index)] : SettingsTab::general;
}

void SettingsView::showStored() {
  // With nothing stored yet, the text "general" is used.
  const std::string stored = preferences_.store().text(settings_tab::lastOpenKey).value_or("general");
  // setCurrentIndex emits currentChanged before it returns, so picked() runs while the flag is set
  // and returns early. Without the flag, a tab chosen from the stored text would be written
  // straight back.
  following_ = true;
  tabs_->setCurrentIndex(indexOf(settings_layout::appTab(stored)));
  following_ = false;
}

// Handles a change made in the tab bar. Choosing index 2 stores the raw value of appTabs[2]; if
// that brings back Preferences::changed, showStored() selects the index that is already current,
// the tab widget emits nothing, and the round ends.
void SettingsView::picked(int index) {
  // Index -1 means no current tab and would be out of range for appTabs below.
  if (following_ || index < 0) return;
  preferences_.setText(settings_tab::lastOpenKey,
                       std::string(settings_tab::rawValue(settings_layout::appTabs[static_cast<std::size_t>(index)])));
}

}  // namespace quv::app
