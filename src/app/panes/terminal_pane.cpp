/*
 * Shows a session's shells and its agent terminal as tabs over a single content widget. The store
 * holds the list and the selection: a click on a tab goes through chosen() to the store, and on
 * the store's changed signal refresh() reads both again, brings the tab bar in line and has
 * showTab() swap the content. A change in the agent terminal itself redoes just the labels.
 */
#include "app/panes/terminal_pane.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QVBoxLayout>

#include "app/panes/agent_tab.h"
#include "app/panes/shell_tab.h"
#include "app/panes/terminal_host.h"
#include "app/panes/terminal_pane_parts.h"
#include "app/panes/terminal_pane_texts.h"

namespace quv::app {

namespace parts = terminal_pane_parts;
namespace texts = terminal_pane_texts;

TerminalPane::TerminalPane(TerminalStore& terminals, SessionMeta session, ViewEnv& view, PaneLayout& layout,
                           QWidget* parent)
    : QWidget(parent), terminals_(terminals), session_(std::move(session)), view_(view) {
  setObjectName(QStringLiteral("TerminalPane"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("terminalTabRow"));
  auto* row = new QHBoxLayout(bar);
  row->setSpacing(8);
  row->setContentsMargins(10, 6, 10, 0);
  tabs_ = new QTabBar(bar);
  tabs_->setObjectName(QStringLiteral("terminalTabs"));
  tabs_->setExpanding(false);
  tabs_->setDrawBase(false);
  tabs_->setDocumentMode(true);
  tabs_->setElideMode(Qt::ElideNone);
  tabs_->setUsesScrollButtons(true);
  tabs_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  plus_ = parts::iconButton(bar, "newShell");
  parts::setIconButton(plus_, view_, "plus", texts::newShell, texts::newShell);
  maximize_ = new MaximizeButton(layout, PaneLayout::Pane::terminal, *view_.icons, bar);
  row->addWidget(tabs_);
  row->addWidget(plus_);
  row->addStretch(1);
  row->addWidget(maximize_);
  column->addWidget(bar);

  connect(tabs_, &QTabBar::currentChanged, this, &TerminalPane::chosen);
  connect(plus_, &QToolButton::clicked, this, [this] { terminals_.newShell(session_); });
  connect(&terminals_, &TerminalStore::changed, this, &TerminalPane::refresh);
  connect(&terminals_.agent(session_.id), &AgentTerminal::changed, this, &TerminalPane::refreshLabels);
  refresh();
}

TerminalStore::Tab TerminalPane::tabOf(const QTabBar& bar, int index) {
  return bar.tabData(index).value<TerminalStore::Tab>();
}

void TerminalPane::refresh() {
  // shellList() may open a shell, so a changed signal can arrive while this runs; the flag ends
  // such a nested call at once.
  if (refreshing_) return;
  refreshing_ = true;
  // First showing of a session opens its shell 1 here.
  const std::vector<TerminalStore::ShellEntry> list = terminals_.shellList(session_);
  std::vector<TerminalStore::Tab> wanted;
  for (const auto& entry : list) wanted.push_back(TerminalStore::Tab::shellTab(entry.number));
  // The agent's tab comes last: shells 1 and 3 give the tabs 1, 3, agent.
  wanted.push_back(TerminalStore::Tab::agent());
  const TerminalStore::Tab selected = terminals_.tab(session_);
  {
    // Without the blocker, removing and adding tabs would emit currentChanged, and chosen() would
    // write a passing selection into the store.
    const QSignalBlocker blocker(tabs_);
    // Tabs are rebuilt only when they differ. Going from shell 1 to shells 1 and 2 changes the
    // count from 2 to 3; replacing shell 1 by shell 2 keeps the count but differs at index 0.
    bool same = tabs_->count() == static_cast<int>(wanted.size());
    for (int i = 0; same && i < tabs_->count(); ++i) same = tabOf(*tabs_, i) == wanted[static_cast<std::size_t>(i)];
    if (!same) {
      while (tabs_->count() > 0) tabs_->removeTab(tabs_->count() - 1);
      for (const TerminalStore::Tab& tab : wanted) {
        const int index = tabs_->addTab(QString());
        tabs_->setTabData(index, QVariant::fromValue(tab));
      }
    }
    for (int i = 0; i < tabs_->count(); ++i)
      if (tabOf(*tabs_, i) == selected) tabs_->setCurrentIndex(i);
  }
  refreshLabels();
  showTab(selected);
  refreshing_ = false;
}

void TerminalPane::refreshLabels() {
  const AgentTerminal& agent = terminals_.agent(session_.id);
  for (int i = 0; i < tabs_->count(); ++i) {
    const TerminalStore::Tab tab = tabOf(*tabs_, i);
    // The label uses the shell's own number, not its position, so shell 2 keeps its name when
    // shell 1 is closed.
    tabs_->setTabText(i, tab.isAgent() ? AgentTabLabel::text(agent)
                                       : parts::text(texts::shellTabBefore) + QString::number(*tab.shell));
  }
}

void TerminalPane::chosen(int index) {
  // QTabBar reports -1 when it has no current tab, which has no tab data to read.
  if (index < 0) return;
  terminals_.setTab(session_.id, tabOf(*tabs_, index));
}

void TerminalPane::showTab(const TerminalStore::Tab& tab) {
  if (shown_ == tab && content_) {
    if (auto* shell = qobject_cast<ShellTab*>(content_)) shell->refresh();
    return;
  }
  if (content_) {
    // It may be the sender of the click that led here (restart, close): it goes once that call returns, and
    // lets go of its view now.
    for (TerminalHost* host : content_->findChildren<TerminalHost*>()) host->setView(nullptr);
    // Deletion is deferred, so the old content is hidden and taken out of the layout now;
    // otherwise it would share the column with its successor until then.
    content_->hide();
    layout()->removeWidget(content_);
    content_->deleteLater();
  }
  if (tab.isAgent()) {
    content_ = new AgentTab(terminals_.agent(session_.id), view_, terminals_.parking(), this);
  } else {
    content_ = new ShellTab(terminals_, session_, *tab.shell, view_, this);
  }
  layout()->addWidget(content_);
  // The stretch belongs to the layout item, which went with the old content, so each new one needs
  // it set again to fill the height below the tab row.
  static_cast<QVBoxLayout*>(layout())->setStretchFactor(content_, 1);
  shown_ = tab;
}

}  // namespace quv::app
