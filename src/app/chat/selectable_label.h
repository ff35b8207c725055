// SelectableLabel: a label of one of the transcript's rows whose word-wrapped plain text the user may select. It
// lays its text out in a document of its own, once for a text, font, alignment and width, to measure it and to
// draw it while nothing of it is selected and it does not hold the focus: a QLabel lays its own document out four
// times for every new text it draws, and three times more for every height it is asked. With a selection or the
// focus (where a text cursor shows), and for whatever else it may be set to show, it is drawn and measured as a
// QLabel.
#pragma once

#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtWidgets/QLabel>

#include <memory>

class QTextDocument;

namespace quv::app {

class SelectableLabel final : public QLabel {
  Q_OBJECT
 public:
  explicit SelectableLabel(QWidget* parent = nullptr);
  ~SelectableLabel() override;

  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The label shows what its own document would: a selectable, word-wrapped plain text, without frame, margin,
  // indent, minimum size, buddy or style sheet.
  bool plainSelectable() const;
  // The document with the label's text laid out at `width`.
  QTextDocument& laidOut(qreal width) const;

  mutable std::unique_ptr<QTextDocument> doc_;
  mutable QString text_;
  mutable QFont font_;
  mutable int align_ = 0;
  mutable bool set_ = false;  // the document has the label's font and alignment
};

}  // namespace quv::app
