/*
 * Runs a conversation compaction from a small dialog and holds the dialog open until it ends.
 * Whether a compaction is running is read from the model each time and not stored here, so the
 * progress row, the buttons and the refusal to close follow the same source. Published model
 * changes pass through the coalescer to refresh(), while start() hands the typed text to
 * compactAndClose(), which waits and then closes the sheet. The text field sizes itself: edits,
 * resizes and font changes lead to fit(), which sets its height in whole lines.
 */
#include "app/sheets/compact_sheet.h"

#include <QtCore/QPointer>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QResizeEvent>
#include <QtGui/QTextDocument>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/model/account/account_models.h"
#include "app/sheets/context_sheet_texts.h"
#include "app/sheets/sheet_parts.h"
#include "engine/base/text.h"

namespace quv::app {

namespace texts = context_sheet_texts;

// `most` must be at least minLines, since fit() uses the two as the bounds of std::clamp. Tab
// moves the focus on instead of entering a tab character.
DirectiveField::DirectiveField(QWidget* parent, int most) : QPlainTextEdit(parent), most_(most) {
  setTabChangesFocus(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { fit(); });
  connect(document(), &QTextDocument::contentsChanged, this, [this] { fit(); });
  fit();
}

// Shift is tested first, so Shift+Ctrl+Return also breaks the line. Return with Ctrl, Alt or Meta
// goes to the base class. The keypad's Enter counts as plain, as its keypad modifier is not among
// those tested. The handled keys stay accepted and do not travel on to the dialog, whose default
// button would react to them too.
void DirectiveField::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & Qt::ShiftModifier)) {
    insertPlainText(QStringLiteral("\n"));
    return;
  }
  if (enter && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    emit returnPressed();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void DirectiveField::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  fit();
}

void DirectiveField::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) fit();
}

// setFixedHeight() can resize the field and so lead back here through resizeEvent(); once the
// height no longer changes, no further resize follows.
void DirectiveField::fit() {
  // The plain layout measures the document in lines, wrapped lines counted.
  int lines = static_cast<int>(std::ceil(document()->documentLayout()->documentSize().height()));
  if (document()->isEmpty() && !placeholderText().isEmpty()) {
    // The width left for text: a viewport of 400 with a document margin of 4 gives 392. The
    // rectangle below is made very tall so that only the width limits the wrapping.
    const int room = viewport()->width() - static_cast<int>(std::ceil(2 * document()->documentMargin()));
    const QRect drawn =
        fontMetrics().boundingRect(QRect(0, 0, std::max(1, room), 1 << 20), Qt::TextWordWrap, placeholderText());
    const int spacing = std::max(1, fontMetrics().lineSpacing());
    // Rounds up to whole lines: a placeholder 40 high with a spacing of 17 gives (40 + 16) / 17 =
    // 3, and one 34 high gives 2.
    lines = std::max(lines, (drawn.height() + spacing - 1) / spacing);
  }
  // With the default maximum, 1 line still gets the height of 2, and 7 lines get that of 4 while
  // the rest scrolls.
  shownLines_ = std::clamp(lines, minLines, most_);
  const int margins = static_cast<int>(std::ceil(2 * document()->documentMargin())) + 2 * frameWidth() +
                      contentsMargins().top() + contentsMargins().bottom();
  setFixedHeight(shownLines_ * fontMetrics().lineSpacing() + margins);
}

CompactSheet::CompactSheet(AppModel& model, const ViewEnv& view, QWidget* parent, Compact compact)
    : QDialog(parent), model_(model), view_(view), compactFn_(std::move(compact)) {
  if (!compactFn_) {
    // Captures the model and not the sheet, so the function does not depend on the sheet still
    // being there.
    compactFn_ = [&model](std::string directive) { return model.compactConversation(std::move(directive)); };
  }
  setObjectName(QStringLiteral("compactSheet"));
  setWindowModality(Qt::WindowModal);
  setWindowTitle(sheet_parts::text(texts::compactTitle));
  setFixedWidth(sheetWidth);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  // Lets the sheet's size limits follow its contents, so there is room when the field grows by a
  // line.
  column->setSizeConstraint(QLayout::SetMinAndMaxSize);
  column->addWidget(sheet_parts::title(view_, texts::compactSymbol, texts::compactTitle));
  QLabel* note = sheet_parts::label(view_, TextStyle::callout, "note", true);
  note->setText(sheet_parts::text(texts::compactNote));
  column->addWidget(note);

  QLabel* fieldTitle = sheet_parts::label(view_, TextStyle::callout, "fieldTitle", false);
  fieldTitle->setText(sheet_parts::text(texts::directiveTitle));
  column->addWidget(fieldTitle);
  field_ = new DirectiveField;
  field_->setObjectName(QStringLiteral("directive"));
  field_->setAccessibleName(sheet_parts::text(texts::directiveTitle));
  field_->setPlaceholderText(sheet_parts::text(texts::directivePlaceholder));
  field_->setFont(view_.fonts.font(TextStyle::body));
  fieldTitle->setBuddy(field_);
  column->addWidget(field_);
  caption_ = sheet_parts::label(view_, TextStyle::caption, "caption", true);
  column->addWidget(caption_);

  auto* buttons = new QHBoxLayout;
  progress_ = new QWidget;
  progress_->setObjectName(QStringLiteral("progressRow"));
  auto* progressLayout = new QHBoxLayout(progress_);
  progressLayout->setContentsMargins(0, 0, 0, 0);
  auto* spinner = new QProgressBar;
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(48, 8);
  progressLayout->addWidget(spinner);
  QLabel* working = sheet_parts::label(view_, TextStyle::body, "progressText", true);
  working->setText(sheet_parts::text(texts::compacting));
  working->setWordWrap(false);
  progressLayout->addWidget(working);
  buttons->addWidget(progress_);
  buttons->addStretch(1);
  cancel_ = new QPushButton(sheet_parts::text(texts::cancel));
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &CompactSheet::reject);
  buttons->addWidget(cancel_);
  compact_ = new QPushButton(sheet_parts::text(texts::compact));
  compact_->setObjectName(QStringLiteral("compactButton"));
  compact_->setDefault(true);
  connect(compact_, &QPushButton::clicked, this, &CompactSheet::start);
  buttons->addWidget(compact_);
  column->addLayout(buttons);

  connect(field_, &QPlainTextEdit::textChanged, this, [this] { updateCaption(); });
  // The field keeps Return to itself, so this signal stands in for the dialog's default button and
  // respects its disabled state.
  connect(field_, &DirectiveField::returnPressed, this, [this] {
    if (compact_->isEnabled()) compact_->click();
  });
  // A change published by the model or, if the account topic is an AccountModels, by the account
  // leads to refresh().
  coalescer_.watch(model_.publisher());
  if (auto* account = dynamic_cast<AccountModels*>(model_.topics().account.get())) coalescer_.watch(account->publisher);
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { refresh(); });
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { sheet_parts::recolour(view_, this); });
  updateCaption();
  refresh();
  field_->setFocus();
}

// Also true for a compaction that this sheet did not start.
bool CompactSheet::compacting() const { return *model_.state().isCompacting; }

void CompactSheet::refresh() {
  const bool busy = compacting();
  progress_->setVisible(busy);
  cancel_->setEnabled(!busy);
  compact_->setEnabled(model_.canCompact());
  sheet_parts::recolour(view_, this);
}

// Text of blanks alone counts as empty for the caption, though start() passes it on as typed.
void CompactSheet::updateCaption() {
  const bool empty = text::isBlank(field_->toPlainText().toStdString());
  caption_->setText(sheet_parts::text(empty ? texts::captionEmpty : texts::captionDirective));
}

// The task is not awaited, so control returns at its first suspension. If the model already
// reports the compaction by then, the progress row appears at once without waiting for the
// coalescer.
void CompactSheet::start() {
  if (!model_.canCompact()) return;
  compactAndClose(field_->toPlainText().toStdString());
  if (compacting()) refresh();
}

QCoro::Task<> CompactSheet::compactAndClose(std::string directive) {
  QPointer self(this);
  // The copy keeps the function and its captures alive in this coroutine's frame even if the
  // sheet, and compactFn_ with it, is destroyed during the wait.
  Compact compact = compactFn_;
  co_await compact(std::move(directive));
  if (!self) co_return;
  // Calls done() directly, since reject() would refuse if the model still reported a compaction.
  done(QDialog::Accepted);
}

void CompactSheet::reject() {
  if (compacting()) return;
  QDialog::reject();
}

// Covers the window's own close button. Ignoring the event keeps the sheet open; otherwise the
// base class goes on to close it.
void CompactSheet::closeEvent(QCloseEvent* event) {
  if (compacting()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace quv::app
