/*
 * Feeds a terminal view a fixed transcript with no shell behind it, then selects one line of it
 * with simulated mouse events. The text is fed in the constructor, but focus and selection wait
 * for the window to be shown. The drag relies on the transcript's exact line order.
 */
#include "terminal_window.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <string>

#include "app/terminal/terminal_view.h"

namespace quv::scenarios {

namespace {

constexpr const char* prompt = "\x1b[1;32muser@host\x1b[0m:\x1b[1;34m~/work/quv\x1b[0m$ ";

std::string screenText() {
  std::string out;
  out += prompt;
  out += "ls\r\n\x1b[1;34msrc\x1b[0m  \x1b[1;34mtests\x1b[0m  README.md  \x1b[1;32mbuild.sh\x1b[0m  "
         "\x1b[1;36mlink\x1b[0m\r\n";
  out += prompt;
  out += "colors\r\n";
  // Sixteen background blocks of two spaces each, broken after index 7 into two rows of eight. The
  // reset before each line break keeps the colour from running on.
  for (int i = 0; i < 16; ++i) {
    out += "\x1b[48;5;" + std::to_string(i) + "m  ";
    if (i == 7) out += "\x1b[0m\r\n";
  }
  out += "\x1b[0m\r\n";
  // Foreground codes 31 to 37, each labelled with its number.
  for (int i = 1; i < 8; ++i) out += "\x1b[3" + std::to_string(i) + "mcolor" + std::to_string(i) + "\x1b[0m ";
  out += "\r\n\x1b[1mbold\x1b[0m \x1b[3mitalic\x1b[0m \x1b[4munder\x1b[0m \x1b[21mdouble\x1b[0m "
         "\x1b[4:3mcurly\x1b[0m \x1b[9mstrike\x1b[0m \x1b[7mreverse\x1b[0m\r\n";
  out += prompt;
  out += "echo '\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94, \xed\x84\xb0\xeb\xaf\xb8\xeb\x84\x90'\r\n";
  out += "\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94, \xed\x84\xb0\xeb\xaf\xb8\xeb\x84\x90\r\n";
  return out;
}

}  // namespace

TerminalWindow::TerminalWindow(app::ViewEnv& view, bool focused, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  terminal_ = new app::TerminalView(this);
  terminal_->setTerminalFont(app::TerminalView::terminalFont({}, 13));
  terminal_->followAppearance(*view.appearance);
  layout->addWidget(terminal_);
  // Only the unfocused variant has this field, which gives the focus somewhere else to go.
  if (!focused) {
    auto* field = new QLineEdit(this);
    field->setPlaceholderText(QStringLiteral("focus is here"));
    layout->addWidget(field);
    elsewhere_ = field;
  }
  terminal_->feed(screenText());
  terminal_->feedOwnLine("\xec\x85\xb8\xec\x9d\xb4 \xeb\x81\x9d\xeb\x82\xac\xec\x8a\xb5\xeb\x8b\x88\xeb\x8b\xa4");
  terminal_->feed(prompt);
}

void TerminalWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The zero timer runs after the show event has been handled. Focus is set on every show, the
  // selection made only on the first.
  QTimer::singleShot(0, this, [this] {
    activateWindow();
    (elsewhere_ ? elsewhere_ : static_cast<QWidget*>(terminal_))->setFocus();
    if (selected_) return;
    selected_ = true;
    // Select the Korean answer by dragging over it.
    const QSizeF cell = terminal_->cellSize();
    // Counted from zero: ls and its listing are rows 0 and 1, the colours command 2, the blocks 3
    // and 4, the colour names 5, the styles 6, echo 7 and its answer 8. A line added above, or one
    // that wraps, shifts this.
    const int row = 8;
    auto at = [&](int column) {
      // One pixel inside the column and halfway down the row, clear of the cell borders.
      return QPoint(static_cast<int>(column * cell.width() + 1), static_cast<int>((row + 0.5) * cell.height()));
    };
    QTest::mousePress(terminal_->viewport(), Qt::LeftButton, Qt::NoModifier, at(0));
    // Built by hand so that it reports the left button as held. Column 18 is the answer's end:
    // eight syllables of two cells, a comma and a space.
    QMouseEvent move(QEvent::MouseMove, at(18), terminal_->viewport()->mapToGlobal(at(18)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(terminal_->viewport(), &move);
    QTest::mouseRelease(terminal_->viewport(), Qt::LeftButton, Qt::NoModifier, at(18));
    // The press may have moved the focus to the terminal, so it is given back.
    if (elsewhere_) elsewhere_->setFocus();
  });
}

}  // namespace quv::scenarios
