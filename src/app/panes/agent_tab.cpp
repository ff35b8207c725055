/*
 * Builds two panels, one for a command and one for the empty state, and shows one of them at a
 * time. refresh() copies the state of the agent's current command into the widgets and runs on
 * each changed signal. restyle() sets fonts, colours and symbols when the colour scheme changes
 * and ends with a refresh(). The tab stores no command state of its own, so calling refresh()
 * again at any time is harmless.
 */
#include "app/panes/agent_tab.h"

#include <QtWidgets/QVBoxLayout>

#include "app/controls/text_colour.h"
#include "app/panes/terminal_pane_parts.h"
#include "app/panes/terminal_pane_texts.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace parts = terminal_pane_parts;
namespace texts = terminal_pane_texts;

namespace {
constexpr QSize kSpinnerSize{28, 8};
}  // namespace

QString AgentTabLabel::text(const AgentTerminal& agent) {
  return parts::text(agent.waiting() ? texts::agentTabWaiting : texts::agentTab);
}

AgentTab::AgentTab(AgentTerminal& agent, ViewEnv& view, QWidget* parking, QWidget* parent)
    : QWidget(parent), agent_(&agent), view_(view) {
  setObjectName(QStringLiteral("agentTab"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);

  command_ = new QWidget(this);
  command_->setObjectName(QStringLiteral("agentCommand"));
  auto* commandColumn = new QVBoxLayout(command_);
  commandColumn->setSpacing(0);
  commandColumn->setContentsMargins(0, 0, 0, 0);
  auto* header = new QWidget(command_);
  header->setObjectName(QStringLiteral("agentHeader"));
  QHBoxLayout* row = parts::headerRow(header);
  symbol_ = new QLabel(header);
  // Elided in the middle, so a long command keeps both its start and its end in view; the full
  // text stays in the label.
  line_ = new ElidedLabel({}, Qt::ElideMiddle, header);
  line_->setObjectName(QStringLiteral("agentCommandLine"));
  end_ = new QLabel(header);
  end_->setObjectName(QStringLiteral("agentEnded"));
  waiting_ = new QLabel(parts::text(texts::waitingHeader), header);
  waiting_->setObjectName(QStringLiteral("agentWaiting"));
  spinner_ = new QProgressBar(header);
  spinner_->setObjectName(QStringLiteral("agentSpinner"));
  // An equal minimum and maximum of 0 makes QProgressBar show a moving busy bar instead of a
  // percentage.
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setFixedSize(kSpinnerSize);
  row->addWidget(symbol_);
  // The stretch of 1 gives the command line all spare width and pushes the state labels to the
  // right edge.
  row->addWidget(line_, 1);
  row->addStretch(0);
  row->addWidget(end_);
  row->addWidget(waiting_);
  row->addWidget(spinner_);
  commandColumn->addWidget(header);
  commandColumn->addWidget(parts::divider(command_));
  // The host gets the rest of the panel's height; refresh() decides which view it holds.
  host_ = new TerminalHost(parking, command_);
  commandColumn->addWidget(host_, 1);
  column->addWidget(command_, 1);

  empty_ = new QWidget(this);
  empty_->setObjectName(QStringLiteral("agentEmpty"));
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setSpacing(8);
  emptyColumn->setContentsMargins(24, 24, 24, 24);
  emptySymbol_ = new QLabel(empty_);
  emptyTitle_ = new QLabel(parts::text(texts::agentEmptyTitle), empty_);
  emptyTitle_->setObjectName(QStringLiteral("agentEmptyTitle"));
  emptyNote_ = new QLabel(parts::text(texts::agentEmptyNote), empty_);
  emptyNote_->setObjectName(QStringLiteral("agentEmptyNote"));
  for (QLabel* label : {emptyTitle_, emptyNote_}) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
  }
  // Equal stretches above and below keep the symbol and texts vertically centred.
  emptyColumn->addStretch(1);
  emptyColumn->addWidget(emptySymbol_, 0, Qt::AlignHCenter);
  emptyColumn->addWidget(emptyTitle_);
  emptyColumn->addWidget(emptyNote_);
  emptyColumn->addStretch(1);
  column->addWidget(empty_, 1);

  // The tab is the receiver of both connections, so Qt drops them when it is destroyed, even if
  // the agent or the appearance lives on.
  connect(&agent, &AgentTerminal::changed, this, &AgentTab::refresh);
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, &AgentTab::restyle);
  // Must stay last: it touches labels of both panels, and through refresh() it also gives the tab
  // its first content.
  restyle();
}

void AgentTab::refresh() {
  // agent_ turns null when the session closes; the tab then falls back to the empty panel, as it
  // does before the first command.
  const AgentCommand* current = agent_ ? agent_->current() : nullptr;
  command_->setVisible(current != nullptr);
  empty_->setVisible(current == nullptr);
  if (!current) {
    // Clears the host so that it doesn't go on holding the view of a command that is no longer
    // current.
    host_->setView(nullptr);
    return;
  }
  line_->setFullText(QString::fromStdString(current->command()));
  const bool running = current->running();
  // Exactly one of the three state widgets is visible: the end text after the end, the waiting
  // text while running and waiting, the spinner while running and not waiting.
  end_->setVisible(!running);
  end_->setText(QString::fromStdString(current->endText().value_or("")));
  waiting_->setVisible(running && agent_->waiting());
  spinner_->setVisible(running && !agent_->waiting());
  // view() is null if Qt has already deleted the view, so the host can be handed null here too.
  host_->setView(current->view());
}

// The colours are resolved to fixed values for the present scheme, so they have to be resolved and
// set again after each change.
void AgentTab::restyle() {
  const QFont caption = view_.fonts.font(TextStyle::caption);
  line_->setFont(view_.fonts.fixed(TextStyle::caption));
  end_->setFont(caption);
  waiting_->setFont(view_.fonts.font(TextStyle::caption, QFont::DemiBold));
  emptyNote_->setFont(caption);
  const QColor secondary = view_.appearance->resolve(QuvColors::secondary);
  setTextColour(end_, secondary);
  setTextColour(emptyNote_, secondary);
  setTextColour(waiting_, view_.appearance->resolve(QuvColors::amber));
  parts::setSymbol(symbol_, view_, "sparkles", 14, QuvColors::secondary);
  // The large symbol takes its size from the title2 text style, while the one in the header is
  // fixed at 14.
  parts::setSymbol(emptySymbol_, view_, "sparkles", textStyleRow(TextStyle::title2).points,
                   QuvColors::secondary);
  refresh();
}

}  // namespace quv::app
