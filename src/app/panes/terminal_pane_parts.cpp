/*
 * Builds and dresses the small widgets of a terminal tab's header. Each builder gives its widget a
 * Qt parent, which then owns it, so callers keep plain pointers and delete nothing. An icon button
 * takes two calls: iconButton() makes it bare, and setIconButton() then gives it its symbol and
 * texts.
 */
#include "app/panes/terminal_pane_parts.h"

#include <QtGui/QPalette>

#include "app/controls/scheme_bindings.h"
#include "app/style/quv_colors.h"

namespace quv::app::terminal_pane_parts {

// The length is passed along because a string_view need not end in a zero byte.
QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QHBoxLayout* headerRow(QWidget* header) {
  auto* row = new QHBoxLayout(header);
  row->setSpacing(8);
  row->setContentsMargins(10, 6, 10, 6);
  return row;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("divider"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setFixedHeight(1);
  return line;
}

QToolButton* iconButton(QWidget* parent, std::string_view objectName) {
  auto* button = new QToolButton(parent);
  button->setObjectName(text(objectName));
  button->setAutoRaise(true);
  // Tab reaches the button but a click does not focus it, so clicking leaves keyboard focus where
  // it was, for instance in the terminal.
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

void setIconButton(QToolButton* button, const ViewEnv& view, std::string_view symbol, std::string_view help,
                   std::string_view accessible) {
  followIcon(button, view, std::string(symbol), QuvColors::ink);
  button->setToolTip(text(help));
  button->setAccessibleName(text(accessible));
}

void setSymbol(QLabel* label, const ViewEnv& view, std::string_view symbol, int side, const ColorPair& colour) {
  followPixmap(label, view, std::string(symbol), QSize(side, side), colour);
  label->setFixedSize(side, side);
}

}  // namespace quv::app::terminal_pane_parts
