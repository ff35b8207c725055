// ToolCardView: one tool call as a rounded card. The header holds the status icon, the tool's name, the exit
// code a shell command reported, how long a finished call took and a one-line label (an edit's file and
// counts, else the call's summary) cut in the middle; under it the auto mode's note, an edit's line diff
// (dimmed until the call is done) and the output: in full in a read-only text view at most 240 px high, or
// folded to a short preview or its line count. The output shows in full when the chat's expand-all switch and
// the card's own toggle differ; the toggle lives with the row, so a card that keeps changing keeps it.
// ToolCardRow is the card as a transcript row of its own.
#pragma once

#include <QtWidgets/QWidget>

#include <optional>
#include <string>

#include "app/chat/chat_row.h"
#include "core/transcript/chat_item.h"

class QGraphicsOpacityEffect;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;

namespace quv::app {

class EditDiffView;
class ElidedLabel;

class ToolCardView final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPad = 10;
  static constexpr int kGap = 6;
  static constexpr int kHeaderGap = 8;
  static constexpr int kRadius = 8;
  static constexpr int kOutputMax = 240;
  static constexpr int kPreviewChars = 600;
  static constexpr double kPendingDiffOpacity = 0.55;

  // The status icon: a symbol (empty for the running spinner), its colour and its tooltip.
  struct StatusLook {
    std::string symbol;
    QColor colour;
    QString tip;
  };
  static StatusLook statusLook(const ToolCard& card, const Appearance& appearance);
  // A done "Agent" card whose result was cut off at its turn limit.
  static bool cutOff(const ToolCard& card);
  // The folded preview's text: each line cut to 600 user-perceived characters.
  static QString previewText(const std::string& lines);

  // `toggled` is the row's flag for this card; it must outlive the view.
  ToolCardView(const ChatRowServices& services, bool& toggled, QWidget* parent = nullptr);

  void setCard(const ToolCard& card, bool expanded, const std::optional<std::string>& cwd);
  // The card is to take another row's flag (it must outlive the view); the next card is drawn afresh.
  void setToggle(bool& toggled);
  const ToolCard& card() const { return card_; }
  // The output is shown in full.
  bool full() const { return expanded_ != *toggled_; }

  QLabel* statusIcon() const { return icon_; }
  QProgressBar* spinner() const { return spinner_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* exitLabel() const { return exit_; }
  QLabel* durationLabel() const { return duration_; }
  ElidedLabel* label() const { return label_; }
  QToolButton* chevron() const { return chevron_; }
  QLabel* note() const { return note_; }
  EditDiffView* diffView() const { return diff_; }
  QGraphicsOpacityEffect* diffOpacity() const { return opacity_; }
  QPlainTextEdit* outputView() const { return output_; }
  QLabel* preview() const { return preview_; }
  QLabel* moreLabel() const { return more_; }
  QLabel* countLabel() const { return count_; }
  // The frame's stroke colour.
  QColor borderColour() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 signals:
  void heightChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void toggle();
  void present();
  // The children's places at `width`; gives the height. With `apply` false only measures.
  int place(int width, bool apply) const;

  const ChatRowServices& services_;
  bool* toggled_;
  ToolCard card_;
  bool expanded_ = false;
  std::optional<std::string> cwd_;
  bool built_ = false;

  QLabel* icon_;
  QProgressBar* spinner_;
  QLabel* name_;
  QLabel* exit_;
  QLabel* duration_;
  ElidedLabel* label_;
  QToolButton* chevron_;
  QLabel* note_;
  EditDiffView* diff_;
  QGraphicsOpacityEffect* opacity_;
  QPlainTextEdit* output_ = nullptr;  // made when the output first shows in full
  QLabel* preview_;
  QLabel* more_;
  QLabel* count_;
};

class ToolCardRow final : public ChatRow {
  Q_OBJECT
 public:
  ToolCardRow(const ChatRowServices& services, RowFlags& flags, QWidget* parent = nullptr);
  void setValue(const ChatRowValue& value) override;
  int rowHeight(int width) const override;
  ToolCardView* card() const { return card_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void segmentChanged() override;

 private:
  ToolCardView* card_;
};

}  // namespace quv::app
