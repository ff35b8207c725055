#include "app/composer/message_input.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>

#include <algorithm>
#include <utility>

#include "engine/base/text.h"

namespace quv::app {

namespace {

constexpr Qt::KeyboardModifiers kHeld = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
constexpr quint32 kLockMask = 0x2;  // Caps Lock in an X key event's state
constexpr int kInset = 2;           // above and below the text

Qt::KeyboardModifiers held(const QKeyEvent& event) { return event.modifiers() & kHeld; }

bool isReturn(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

bool isControlR(const QKeyEvent& event) {
  if (held(event) != Qt::ControlModifier || (event.nativeModifiers() & kLockMask) != 0) return false;
  const quint32 symbol = event.nativeVirtualKey();
  if (symbol == 'r') return true;
  // Another Latin key, or "R" from Caps Lock; a layout without Latin letters falls back to Qt's key.
  if (symbol != 0 && symbol < 0x100) return false;
  return event.key() == Qt::Key_R;
}

bool isCommandReturn(const QKeyEvent& event) { return isReturn(event.key()) && held(event) == Qt::ControlModifier; }

MessageInput::MessageInput(QWidget* parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setTabChangesFocus(false);
  setUndoRedoEnabled(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  document()->setDocumentMargin(0);
  setViewportMargins(0, kInset, 0, kInset);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  setPalette(palette);
  viewport()->setAutoFillBackground(false);
  setAcceptDrops(true);
  connect(this, &QPlainTextEdit::textChanged, this, &MessageInput::textEdited);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (replacing_) return;
    // A typed character may move the caret before the text change is signalled: the owner hears of the
    // text first, so it never answers a caret with its older draft.
    textEdited();
    reportCaret();
  });
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          &MessageInput::fitHeight);
  fitHeight();
  // The input takes the keyboard focus once it is shown in its window.
  QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

std::string MessageInput::text() const {
  QString raw = document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, u'\n');
  raw.replace(QChar::LineSeparator, u'\n');
  return raw.toStdString();
}

std::size_t MessageInput::caret() const { return static_cast<std::size_t>(textCursor().selectionStart()); }

void MessageInput::setText(const std::string& text) {
  if (composing()) {
    held_ = text;
    return;
  }
  held_.reset();
  if (text == this->text()) return;
  replaceAll(text, text::utf16Count(text));
  reported_ = text;
  reportCaret();
}

bool MessageInput::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (isControlR(key) || isCommandReturn(key) || key.key() == Qt::Key_Escape || key.key() == Qt::Key_Tab) {
      event->accept();
      return true;
    }
  }
  return QPlainTextEdit::event(event);
}

std::optional<MessageInput::Command> MessageInput::command(const QKeyEvent& event) {
  const auto modifiers = held(event);
  switch (event.key()) {
    case Qt::Key_Up:
      if (!(modifiers & Qt::ShiftModifier)) return Command::moveUp;
      break;
    case Qt::Key_Down:
      if (!(modifiers & Qt::ShiftModifier)) return Command::moveDown;
      break;
    case Qt::Key_Right:
      if (modifiers == Qt::NoModifier) return Command::moveRight;
      break;
    case Qt::Key_Tab:
      if (modifiers == Qt::NoModifier) return Command::insertTab;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return Command::insertNewline;
    case Qt::Key_Escape:
      return Command::cancel;
    case Qt::Key_Backspace:
      if (modifiers == Qt::NoModifier) return Command::deleteBackward;
      break;
    case Qt::Key_Delete:
      if (modifiers == Qt::NoModifier) return Command::deleteForward;
      break;
    default:
      break;
  }
  return std::nullopt;
}

void MessageInput::keyPressEvent(QKeyEvent* event) {
  if (composing()) {
    // Return and Escape end the composition; every other key is the input method's and the text view's.
    if (isReturn(event->key()) || event->key() == Qt::Key_Escape) {
      endComposition();
      event->accept();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  // The first key after the input method ended a composition may be the key that ended it, handed on.
  const bool justComposed = std::exchange(imeEnded_, false);
  if (event->key() == Qt::Key_Escape && justComposed) return event->accept();
  if (isControlR(*event)) {
    if (auto onControlR = callbacks_.onControlR; onControlR && onControlR()) return event->accept();
  }
  if (isCommandReturn(*event)) {
    if (auto onCommandReturn = callbacks_.onCommandReturn; onCommandReturn && onCommandReturn()) {
      return event->accept();
    }
  }
  if (auto which = command(*event); which && perform(*which, held(*event))) return event->accept();
  QPlainTextEdit::keyPressEvent(event);
}

bool MessageInput::perform(Command command, Qt::KeyboardModifiers modifiers) {
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool alt = modifiers & Qt::AltModifier;
  const bool ctrl = modifiers & Qt::ControlModifier;
  const std::string current = text();
  const bool selection = textCursor().hasSelection();

  if (auto onKey = callbacks_.onKey) {
    std::optional<InputKey> key;
    switch (command) {
      case Command::moveUp: key = InputKey::up; break;
      case Command::moveDown: key = InputKey::down; break;
      case Command::insertTab: key = InputKey::tab; break;
      case Command::insertNewline:
        if (!shift && !alt && !ctrl) key = InputKey::enter;
        break;
      case Command::cancel: key = InputKey::escape; break;
      case Command::deleteBackward:
        if (!selection) key = InputKey::backspace;
        break;
      case Command::deleteForward:
        if (!selection) key = InputKey::del;
        break;
      case Command::moveRight: break;
    }
    if (key) {
      KeyAnswer answer = onKey(*key, current, caret());
      if (std::holds_alternative<KeyAnswer::Handled>(answer.value)) return true;
      if (auto* edit = std::get_if<KeyAnswer::Edit>(&answer.value)) {
        applyEdit(edit->text, edit->caret);
        return true;
      }
    }
  }
  if (command == Command::moveUp && current.empty()) {
    if (auto onRecall = callbacks_.onRecall; onRecall && onRecall()) return true;
  }
  if (current.empty() && callbacks_.onSuggestion &&
      (command == Command::insertTab || command == Command::moveRight || command == Command::cancel)) {
    auto onSuggestion = callbacks_.onSuggestion;
    auto which = command == Command::cancel ? SuggestionKey::dismiss : SuggestionKey::accept;
    if (auto text = onSuggestion(which)) {
      // The owner keeps its draft itself when it answers.
      replaceAll(*text, text::utf16Count(*text));
      reported_ = *text;
      reportCaret();
      return true;
    }
  }
  if (command == Command::cancel) {
    if (auto onEscape = callbacks_.onEscape; onEscape && onEscape()) return true;
  }
  if (command != Command::insertNewline) return false;
  if (alt && !shift) {
    if (auto onSendAsIs = callbacks_.onSendAsIs; onSendAsIs && onSendAsIs()) return true;
  }
  if (shift || alt) {
    textCursor().insertText(QStringLiteral("\n"));
    ensureCursorVisible();
    return true;
  }
  if (callbacks_.canSend) {
    if (auto onSend = callbacks_.onSend) onSend();
  }
  return true;
}

void MessageInput::endComposition() {
  // An input method that has already taken the key may hand it on before its own end of the composition
  // (ibus does so in its synchronous mode when the key leaves the composition, as Escape does in
  // ibus-hangul): that end is already queued, and a commit from here would take the syllable twice. So the
  // input waits one turn and ends the composition itself only when the input method has done nothing.
  if (std::exchange(ending_, true)) return;
  endedByIme_ = false;
  QMetaObject::invokeMethod(
      this,
      [this] {
        ending_ = false;
        if (endedByIme_ || !composing()) {
          // The input method ended the composition (and may have begun another): the key that ended it has
          // come already.
          if (!composing()) imeEnded_ = false;
          return;
        }
        committing_ = true;
        QGuiApplication::inputMethod()->commit();
        committing_ = false;
      },
      Qt::QueuedConnection);
}

void MessageInput::inputMethodEvent(QInputMethodEvent* event) {
  QPlainTextEdit::inputMethodEvent(event);
  const bool was = composing();
  preedit_ = event->preeditString();
  if (ending_ && ((was && !composing()) || !event->commitString().isEmpty())) endedByIme_ = true;
  // ibus-hangul ends a composition in steps (the pre-edit cleared, then the syllable committed) before it
  // hands on the key: the mark stays until a key, a click or a new composition.
  if (composing()) {
    imeEnded_ = false;
  } else if (was && !committing_) {
    imeEnded_ = true;
  }
  if (!composing() && held_) {
    std::string text = std::move(*held_);
    held_.reset();
    setText(text);
  }
}

void MessageInput::replaceAll(const std::string& text, std::size_t caret) {
  replacing_ = true;
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(QString::fromStdString(text));
  cursor.endEditBlock();
  const int end = std::max(0, document()->characterCount() - 1);
  QTextCursor at(document());
  at.setPosition(static_cast<int>(std::min<std::size_t>(caret, static_cast<std::size_t>(end))));
  setTextCursor(at);
  replacing_ = false;
  ensureCursorVisible();
  fitHeight();
}

void MessageInput::applyEdit(const std::string& text, std::size_t caret) {
  replaceAll(text, caret);
  reported_ = text;
  if (auto onText = callbacks_.onText) onText(text);
  reportCaret();
}

void MessageInput::reportCaret() {
  if (auto onCaret = callbacks_.onCaret) onCaret(caret());
}

void MessageInput::insertTyped(const std::string& text) {
  if (text.empty()) return;
  textCursor().insertText(QString::fromStdString(text));
  ensureCursorVisible();
}

void MessageInput::textEdited() {
  fitHeight();
  if (replacing_) return;
  std::string now = text();
  if (now == reported_) return;
  reported_ = now;
  if (auto onText = callbacks_.onText) onText(now);
}

bool MessageInput::canInsertFromMimeData(const QMimeData* source) const {
  return source->hasImage() || source->hasUrls() || QPlainTextEdit::canInsertFromMimeData(source);
}

void MessageInput::insertFromMimeData(const QMimeData* source) {
  if (dropping_) return QPlainTextEdit::insertFromMimeData(source);
  if (auto onImages = callbacks_.onImages) {
    if (auto text = onImages(*source)) return insertTyped(*text);
  }
  if (source->hasText()) {
    std::string pasted = text::withLineFeeds(source->text().toStdString());
    if (auto onPasteText = callbacks_.onPasteText) {
      if (auto text = onPasteText(pasted)) return insertTyped(*text);
    }
    return insertTyped(pasted);
  }
  QPlainTextEdit::insertFromMimeData(source);
}

bool MessageInput::passesOn(const QMimeData& mime) const {
  if (!mime.hasUrls()) return false;
  const QList<QUrl> urls = mime.urls();
  if (std::ranges::none_of(urls, [](const QUrl& url) { return url.isLocalFile(); })) return false;
  return !(callbacks_.takesDrop && callbacks_.takesDrop(mime));
}

void MessageInput::dragEnterEvent(QDragEnterEvent* event) {
  // Ignored, the drag goes on to the chat column, which makes the files mentions.
  if (passesOn(*event->mimeData())) return event->ignore();
  QPlainTextEdit::dragEnterEvent(event);
}

void MessageInput::dragMoveEvent(QDragMoveEvent* event) {
  if (passesOn(*event->mimeData())) return event->ignore();
  QPlainTextEdit::dragMoveEvent(event);
}

void MessageInput::dropEvent(QDropEvent* event) {
  if (auto onImages = callbacks_.onImages) {
    if (auto text = onImages(*event->mimeData())) {
      // The images go in at the selection, not where they were dropped.
      setFocus(Qt::MouseFocusReason);
      insertTyped(*text);
      event->acceptProposedAction();
      return;
    }
  }
  dropping_ = true;
  QPlainTextEdit::dropEvent(event);
  dropping_ = false;
}

void MessageInput::focusOutEvent(QFocusEvent* event) {
  imeEnded_ = false;
  QPlainTextEdit::focusOutEvent(event);
}

void MessageInput::mousePressEvent(QMouseEvent* event) {
  imeEnded_ = false;
  QPlainTextEdit::mousePressEvent(event);
}

void MessageInput::setPrompt(const QString& text) {
  if (placeholderText() == text) return;
  setPlaceholderText(text);
  // The text edit repaints when its placeholder appears or goes, not when the shown one changes its text.
  viewport()->update();
  fitHeight();
}

void MessageInput::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  // A narrower input breaks its placeholder into more lines. The new height is set once this resize is done:
  // set inside it, the viewport would keep the old one.
  if (document()->isEmpty() && !placeholderText().isEmpty()) {
    QMetaObject::invokeMethod(this, [this] { fitHeight(); }, Qt::QueuedConnection);
  }
}

void MessageInput::fitHeight() {
  int lines = std::max(1, document()->lineCount());
  if (document()->isEmpty() && !placeholderText().isEmpty()) {
    const int room = viewport()->width() - static_cast<int>(2 * document()->documentMargin());
    const QRect drawn =
        fontMetrics().boundingRect(QRect(0, 0, std::max(1, room), 1 << 20), Qt::TextWordWrap, placeholderText());
    lines = std::max(lines, (drawn.height() + fontMetrics().lineSpacing() - 1) / fontMetrics().lineSpacing());
  }
  const QMargins margins = contentsMargins();
  const int height = lines * fontMetrics().lineSpacing() + 2 * kInset + margins.top() + margins.bottom() +
                     2 * frameWidth() + static_cast<int>(2 * document()->documentMargin());
  const int fitted = std::clamp(height, minHeight, maxHeight);
  if (fitted != this->height() || minimumHeight() != fitted) setFixedHeight(fitted);
}

}  // namespace quv::app
