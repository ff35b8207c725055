// MessageInput: the composer's editable text. It holds no composer rules: it offers a few keys, pastes and
// drops to its owner through callbacks that the owner replaces on every refresh, and applies the answers.
// Positions are UTF-16 offsets; the text it reports has "\n" for every line break. While an input method
// composes (a non-empty pre-edit) no key reaches the owner and the owner's text waits for the commit.
#pragma once

#include <QtWidgets/QPlainTextEdit>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "app/composer/input_keys.h"

class QMimeData;

namespace quv::app {

class MessageInput : public QPlainTextEdit {
  Q_OBJECT
 public:
  static constexpr int minHeight = 44;
  static constexpr int maxHeight = 160;

  struct Callbacks {
    // Whether a plain Return may send.
    bool canSend = false;
    // The whole text after every edit (the owner's draft).
    std::function<void(const std::string&)> onText;
    // ↑ in an empty input; true: handled.
    std::function<bool()> onRecall;
    // Offered every paste and drop; a text (maybe empty): images were taken and the text goes in.
    std::function<std::optional<std::string>(const QMimeData&)> onImages;
    // Whether a drag of file URLs is for the input (onImages would take it); other file URLs are left to
    // the widgets around the input.
    std::function<bool(const QMimeData&)> takesDrop;
    // Tab, → or Escape in an empty input; a text replaces the whole text.
    std::function<std::optional<std::string>(SuggestionKey)> onSuggestion;
    // The key, the whole text and the caret (start of the selection).
    std::function<KeyAnswer(InputKey, const std::string&, std::size_t)> onKey;
    // The start of the selection after every change.
    std::function<void(std::size_t)> onCaret;
    // Alt+Return; true: handled, else a line break goes in.
    std::function<bool()> onSendAsIs;
    // The plain text of a paste; a text goes in instead of it.
    std::function<std::optional<std::string>(const std::string&)> onPasteText;
    std::function<bool()> onControlR;
    // Ctrl+Return; false: the key goes on as a Return.
    std::function<bool()> onCommandReturn;
    // A plain Return while canSend.
    std::function<void()> onSend;
    // Escape that nothing before it took (no menu, suggestion or composition); true: handled.
    std::function<bool()> onEscape;
  };

  explicit MessageInput(QWidget* parent = nullptr);

  void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
  // The owner's text: applied when it differs from the input's and no composition runs; otherwise kept until
  // the composition ends.
  void setText(const std::string& text);
  std::string text() const;
  // Replaces the whole text as one undo step with the caret at `caret` (clamped), and tells the owner.
  void applyEdit(const std::string& text, std::size_t caret);
  std::size_t caret() const;
  // Inserts at the selection as typed text, and tells the owner; an empty text changes nothing.
  void insertTyped(const std::string& text);
  // An input method is composing.
  bool composing() const { return !preedit_.isEmpty(); }
  // The placeholder, with the height its lines take at the input's width while the input is empty.
  void setPrompt(const QString& text);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  enum class Command { moveUp, moveDown, moveRight, insertTab, insertNewline, cancel, deleteBackward, deleteForward };
  static std::optional<Command> command(const QKeyEvent& event);
  // A drag of local files that is not for the input.
  bool passesOn(const QMimeData& mime) const;
  // The steps of one editing command; true when handled here.
  bool perform(Command command, Qt::KeyboardModifiers modifiers);
  // Replaces the whole text as one undo step, the caret at `caret` (clamped to the end).
  void replaceAll(const std::string& text, std::size_t caret);
  void textEdited();
  // Tells the owner the caret; while the text is replaced, only once the owner has the new text.
  void reportCaret();
  void fitHeight();
  // Return or Escape reached the input during a composition: it ends the composition on the next turn,
  // unless the input method has ended it by then.
  void endComposition();

  Callbacks callbacks_;
  QString preedit_;
  // The input method has just ended a composition with a commit of its own: it may hand on the key that
  // ended it (Escape in a Hangul composition), which then belongs to the composition and not to the owner.
  // The next key, a click or leaving the input clears it.
  bool imeEnded_ = false;
  bool committing_ = false;  // the input ends the composition itself (Return, Escape)
  bool ending_ = false;      // an end of the composition is waiting for the next turn
  bool endedByIme_ = false;  // since then the input method has ended a composition itself
  std::optional<std::string> held_;  // the owner's text, waiting for a composition to end
  std::string reported_;            // the text the owner was last told or gave
  bool replacing_ = false;
  bool dropping_ = false;
};

// Ctrl+R alone (the physical R key, whatever the layout; Caps Lock off).
bool isControlR(const QKeyEvent& event);
// Return or keypad Enter with Ctrl as the only one of Shift, Ctrl, Alt and Meta.
bool isCommandReturn(const QKeyEvent& event);

}  // namespace quv::app
