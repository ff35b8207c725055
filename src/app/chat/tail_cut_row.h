// TailCutRow: a one-line layout that places its widgets left to right at their preferred widths, centred
// vertically, with no spacing. The widget that crosses the right edge gets the room that is left when it can
// shorten itself that far (its minimum size hint is below its size hint, as an eliding label's or a status
// chip's is), else it goes with the rest and a "…" of the row's own stands where it would have begun; every
// widget after it gets no room at all. So the line is cut at its tail and never wraps (QHBoxLayout would
// squeeze every item instead).
#pragma once

#include <QtWidgets/QLayout>

#include <vector>

class QLabel;

namespace quv::app {

class TailCutRow final : public QLayout {
  Q_OBJECT
 public:
  explicit TailCutRow(QWidget* parent = nullptr);
  ~TailCutRow() override;

  // Replaces the widgets of the row, in order (the widgets themselves stay where they are owned).
  void setWidgets(const std::vector<QWidget*>& widgets);
  // Whether the widget got room at the last layout: false for one cut away or hidden.
  bool placed(const QWidget* widget) const;
  // The "…" shown where a widget that cannot shorten itself was cut away.
  QLabel* mark() const { return mark_; }

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  std::vector<QLayoutItem*> items_;
  QLabel* mark_;
};

}  // namespace quv::app
