/*
 * Builds a header row over a terminal host and fills both from the store. The constructor makes
 * the widgets, then restyle() sets fonts, colours and symbols and ends in refresh(), which copies
 * the shell's title, end text and view into them. The restart and close buttons only call the
 * store, and it is refresh() that makes the outcome visible.
 */
#include "app/panes/shell_tab.h"

#include <QtCore/QPointer>
#include <QtWidgets/QVBoxLayout>

#include "app/controls/text_colour.h"
#include "app/panes/terminal_pane_parts.h"
#include "app/panes/terminal_pane_texts.h"
#include "app/style/quv_colors.h"
#include "core/workspace/home_path.h"

namespace quv::app {

namespace parts = terminal_pane_parts;
namespace texts = terminal_pane_texts;

ShellTab::ShellTab(TerminalStore& terminals, SessionMeta session, int number, ViewEnv& view, QWidget* parent)
    : QWidget(parent), terminals_(terminals), session_(std::move(session)), number_(number), view_(view) {
  setObjectName(QStringLiteral("shellTab"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);

  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("shellHeader"));
  QHBoxLayout* row = parts::headerRow(header);
  symbol_ = new QLabel(header);
  title_ = new ElidedLabel({}, Qt::ElideMiddle, header);
  title_->setObjectName(QStringLiteral("shellTitle"));
  ended_ = new QLabel(header);
  ended_->setObjectName(QStringLiteral("shellEnded"));
  restart_ = parts::iconButton(header, "restartShell");
  close_ = parts::iconButton(header, "closeShell");
  row->addWidget(symbol_);
  row->addWidget(title_, 1);
  row->addStretch(0);
  row->addWidget(ended_);
  row->addWidget(restart_);
  row->addWidget(close_);
  column->addWidget(header);
  column->addWidget(parts::divider(this));
  host_ = new TerminalHost(terminals_.parking(), this);
  column->addWidget(host_, 1);

  // The store may take this tab away from inside these calls: the tab is only read after them when it lives.
  connect(restart_, &QToolButton::clicked, this, [this] { terminals_.restart(session_, number_); });
  connect(close_, &QToolButton::clicked, this, [this] { terminals_.close(session_, number_); });
  // With the tab as receiver, Qt drops the connection when the tab is destroyed, so a later scheme
  // change cannot reach it.
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, &ShellTab::restyle);
  restyle();
  refresh();
}

QString ShellTab::title(const TerminalShell& shell, const std::string& home) {
  if (!shell.title().empty()) return QString::fromStdString(shell.title());
  return QString::fromStdString(home_path::abbreviated(shell.launch().directory, home));
}

void ShellTab::refresh() {
  TerminalShell& shell = terminals_.shell(session_, number_);
  title_->setFullText(title(shell, terminals_.home()));
  ended_->setVisible(shell.endedMessage().has_value());
  // A shell without an end message clears the label, so no earlier text stays behind in it while
  // hidden.
  ended_->setText(QString::fromStdString(shell.endedMessage().value_or("")));
  restart_->setToolTip(parts::text(shell.running() ? texts::restartRunning : texts::restartEnded));
  // Cheap to repeat: the host leaves a view that already sits in it alone, and moves in one that
  // is parked or in another host.
  host_->setView(shell.view());
}

void ShellTab::restyle() {
  const QFont caption = view_.fonts.font(TextStyle::caption);
  title_->setFont(caption);
  ended_->setFont(caption);
  // The label gets a plain colour resolved for the present scheme, which is why restyle() has to
  // run again on each change of scheme.
  const QColor secondary = view_.appearance->resolve(QuvColors::secondary);
  setTextColour(ended_, secondary);
  parts::setSymbol(symbol_, view_, "terminal", 14, QuvColors::secondary);
  parts::setIconButton(restart_, view_, "arrow.clockwise", texts::restartRunning, texts::restartEnded);
  parts::setIconButton(close_, view_, "xmark", texts::closeShellHelp, texts::closeShell);
  // Must come after the buttons are set: restartRunning is passed above whatever the shell's
  // state, and refresh() picks the restart tooltip by whether it runs.
  refresh();
}

}  // namespace quv::app
