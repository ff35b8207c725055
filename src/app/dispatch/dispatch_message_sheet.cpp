/*
 * Builds the parts that message sheets share and turns their common state into what the user sees.
 * A derived sheet calls addMessage() and addButtons() while it lays itself out. After that, edits
 * and busy changes call its redraw(), which passes its own readiness to showOutcome(). error_ and
 * done_ carry the last outcome between those calls, and an error hides the done line. The driver
 * is closed both when the dialog finishes and when a derived sheet calls quiet().
 */
#include "app/dispatch/dispatch_message_sheet.h"

#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "app/dispatch/dispatch_sheet_texts.h"
#include "app/dispatch/dispatch_sheet_widgets.h"
#include "app/style/quv_colors.h"
#include "core/status/dispatch_text.h"
#include "engine/base/text.h"
#include "engine/dispatch/dispatch_tools.h"

namespace quv::app {

namespace texts = dispatch_sheet_texts;

// The connection only stores a lambda. redraw() is pure in this class and reads widgets that do
// not exist yet, so nothing here may start an operation.
DispatchMessageSheet::DispatchMessageSheet(AppModel& model, const ViewEnv& view, DispatchSheetOptions options,
                                           QWidget* parent, const char* name, int width, int height)
    : QDialog(parent), model_(model), view_(view),
      driver_(new DispatchSheetDriver(model, std::move(options), this)) {
  setObjectName(QString::fromLatin1(name));
  setWindowModality(Qt::WindowModal);
  setFixedSize(width, height);
  connect(driver_, &DispatchSheetDriver::busyChanged, this, [this] { redraw(); });
}

// QDialog's accept(), reject() and closing a visible dialog all end here, so the calls in flight
// are stopped before the dialog hides.
void DispatchMessageSheet::done(int result) {
  driver_->close();
  QDialog::done(result);
}

void DispatchMessageSheet::addMessage(QVBoxLayout* column, int editorHeight) {
  editor_ = new QPlainTextEdit;
  editor_->setObjectName(QStringLiteral("message"));
  editor_->setFont(view_.fonts.font(TextStyle::callout));
  editor_->setFixedHeight(editorHeight);
  editor_->setTabChangesFocus(true);
  column->addWidget(editor_);
  errorLabel_ = sheetLabel(view_, QuvColors::danger, TextStyle::callout, "error");
  errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(errorLabel_);
  doneLabel_ = sheetLabel(view_, QuvColors::secondary, TextStyle::callout, "done");
  column->addWidget(doneLabel_);
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] { redraw(); });
}

void DispatchMessageSheet::addButtons(QBoxLayout* layout) {
  auto* buttons = new QHBoxLayout;
  auto* close = new QPushButton(qtext(texts::close));
  close->setObjectName(QStringLiteral("close"));
  // Push buttons in a dialog are auto-default, so plain Return in a line edit would otherwise
  // click one of them.
  close->setAutoDefault(false);
  buttons->addWidget(close);
  buttons->addStretch(1);
  send_ = new QPushButton;
  send_->setObjectName(QStringLiteral("send"));
  send_->setAutoDefault(false);
  buttons->addWidget(send_);
  layout->addLayout(buttons);

  // Qt tells the main Return key from the keypad's Enter, so each needs its own shortcut.
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
      // The shortcut bypasses the button, so the button's enabled state has to be checked here.
      if (send_->isEnabled()) send();
    });
  }
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(send_, &QPushButton::clicked, this, [this] { send(); });
}

// Needs addMessage() to have run, since editor_ is dereferenced. Without the two disconnects, a
// late signal could call redraw() on a sheet whose derived part is already destroyed.
void DispatchMessageSheet::quiet() {
  driver_->close();
  editor_->disconnect(this);
  driver_->disconnect(this);
}

std::string DispatchMessageSheet::message() const { return editor_->toPlainText().toStdString(); }

std::optional<std::pair<std::string, std::string>> DispatchMessageSheet::split() {
  // There are two layers: the outer one holds the error of an unsendable message, the inner
  // optional is empty for a blank one. Only the error is reported.
  auto parts = DispatchTools::split(message());
  if (!parts) {
    error_ = std::string(texts::sendFailed) + parts.error().describe();
    redraw();
    return std::nullopt;
  }
  return std::move(*parts);
}

// The outcome is set before the editor is cleared, because clearing emits textChanged and so
// redraws at once.
void DispatchMessageSheet::sent(std::string doneText) {
  done_ = std::move(doneText);
  error_.reset();
  editor_->clear();
}

// The typed text stays for another try. The caller redraws.
void DispatchMessageSheet::sendFailed(const std::string& why) { error_ = std::string(texts::sendFailed) + why; }

void DispatchMessageSheet::showOutcome(bool doneAsLine, bool ready) {
  errorLabel_->setVisible(error_.has_value());
  errorLabel_->setText(error_ ? QString::fromStdString(dispatch_text::line(*error_)) : QString());
  doneLabel_->setVisible(!error_ && done_);
  doneLabel_->setText(done_ ? QString::fromStdString(doneAsLine ? dispatch_text::line(*done_) : *done_) : QString());
  // A message of only spaces and line breaks, such as "  \n", counts as empty.
  const bool empty = text::trim(message(), text::TrimSet::whitespacesAndNewlines).empty();
  send_->setEnabled(ready && !driver_->busy() && !empty);
}

}  // namespace quv::app
