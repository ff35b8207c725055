// ThinkingView: the model's thinking as a block folded under its header, unfolded while the user's own flag
// or the expand-all switch is on. ResultLine: the centred one-line end of a run (its outcome word, turns and
// tokens, and its message in at most two lines), in the danger colour only for an error. A failure whose kind
// has a line of its own shows that line instead, with the run's message folded under "자세히".
#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

#include <cstdint>
#include <optional>
#include <string>

#include "app/chat/chat_row.h"
#include "app/chat/label_sizes.h"

class QLabel;
class QToolButton;

namespace quv::app {

class DocText;

class ThinkingView final : public ChatRow {
  Q_OBJECT
 public:
  ThinkingView(const ChatRowServices& services, RowFlags& flags, QWidget* parent = nullptr);
  void setValue(const ChatRowValue& value) override;
  int rowHeight(int width) const override;

  bool unfolded() const { return flags().open || expandedAll_; }
  QToolButton* title() const { return title_; }
  DocText* content() const { return content_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void toggle();
  void present();

  QToolButton* title_;
  DocText* content_;
  QString text_;
  bool expandedAll_ = false;
  std::optional<bool> iconOpen_;  // the chevron the title shows, drawn in iconColour_
  QColor iconColour_;
};

class ResultLine final : public ChatRow {
  Q_OBJECT
 public:
  static constexpr int kGap = 6;
  static constexpr int kMessageLines = 2;

  ResultLine(const ChatRowServices& services, RowFlags& flags, QWidget* parent = nullptr);
  void setValue(const ChatRowValue& value) override;
  int rowHeight(int width) const override;

  // A token count as the line writes it: the digits under 1,000, else "%.1fk" of the count in thousands; "—"
  // for none reported.
  static std::string tokens(std::int64_t count);
  // The figures: "· 3턴 · 입력 1.2k / 출력 999 토큰".
  static std::string figures(const RunSummary& summary);

  QLabel* outcome() const { return outcome_; }
  QLabel* figuresLabel() const { return figures_; }
  QLabel* message() const { return message_; }
  // The fold of the raw message, shown only beside a kind's own line.
  QToolButton* detailsButton() const { return details_; }
  QLabel* detail() const { return detail_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Placed {
    int outcome, figures, message, details, line, across, height;  // `across`: the line's whole width
  };
  Placed measure(int width) const;
  void toggle();
  void presentFold();

  QLabel* outcome_;
  QLabel* figures_;
  QLabel* message_;
  QToolButton* details_;
  QLabel* detail_;
  mutable OneLineSize outcomeSize_;
  mutable OneLineSize figuresSize_;
  QColor colour_;  // the labels' text colour
};

}  // namespace quv::app
