// The rows of single transcript items that draw their own text: the user's bubble beside a person icon, an
// answer beside the mark, and the one-line labels of compaction, notices, task and goal lines and attached
// blocks. Every text is shown whole and wraps; only the user's, task, goal and attached texts are selectable.
#pragma once

#include <string>

#include "app/chat/chat_row.h"

class QLabel;

namespace quv::app {

class DocText;
class QuvMark;

// The user's message verbatim (no Markdown) on a bubble that always spans the row.
class UserRow final : public ChatRow {
  Q_OBJECT
 public:
  static constexpr int kIconWidth = 22;
  static constexpr int kIconSize = 20;
  static constexpr int kGap = 10;
  static constexpr int kPadX = 16;
  static constexpr int kPadY = 12;

  UserRow(const ChatRowServices& services, RowFlags& flags, QWidget* parent = nullptr);
  void setValue(const ChatRowValue& value) override;
  int rowHeight(int width) const override;
  DocText* text() const { return text_; }
  QWidget* bubble() const { return bubble_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QLabel* icon_;
  QWidget* bubble_;
  DocText* text_;
};

class AnswerRow final : public ChatRow {
  Q_OBJECT
 public:
  static constexpr int kMarkSize = 22;
  static constexpr int kGap = 10;
  static constexpr int kTopPad = 2;

  AnswerRow(const ChatRowServices& services, RowFlags& flags, QWidget* parent = nullptr);
  void setValue(const ChatRowValue& value) override;
  int rowHeight(int width) const override;
  AnswerView* answer() const { return answer_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void segmentChanged() override;

 private:
  static constexpr std::size_t kStreamedTail = 32;

  QuvMark* mark_;
  AnswerView* answer_;
  // What the view was last given of a streaming answer: its length and last bytes.
  bool streamed_ = false;
  std::size_t streamedLength_ = 0;
  std::string streamedTail_;
};

// Compacted, notice, task, goal and attached rows: an optional symbol before a wrapped text.
class LabelRow final : public ChatRow {
  Q_OBJECT
 public:
  static constexpr int kGap = 6;
  static constexpr int kAttachedIndent = 12;

  LabelRow(const ChatRowServices& services, RowFlags& flags, QWidget* parent = nullptr);
  void setValue(const ChatRowValue& value) override;
  int rowHeight(int width) const override;
  QLabel* label() const { return text_; }
  // The symbol shown before the text; empty without one.
  const QString& symbol() const { return symbol_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QLabel* icon_;
  QLabel* text_;  // a SelectableLabel
  QString symbol_;
  QString drawnSymbol_;  // the symbol the icon holds, drawn in colour_
  QColor colour_;
  bool centred_ = false;
  int indent_ = 0;
};

}  // namespace quv::app
