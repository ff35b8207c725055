// FlowRow: a layout that places its widgets left to right at their preferred widths, with no spacing, and
// goes on in a further line below when the next one does not fit, so nothing is cut while a narrow column has
// the height for another line. A widget marked as a separator (the property "flowSeparator" true) stays with
// the widget after it: it goes to the next line with it, where it takes no room at a line's start. Each line
// is as tall as its tallest widget, the others centred in it. Only a widget wider than a whole line is cut: it
// gets the line when it can shorten itself that far (its minimum size hint is below its size hint, as an
// eliding label's or a status chip's is), else a "…" of the row's own stands where it would have begun and
// every widget after it gets no room at all.
#pragma once

#include <QtWidgets/QLayout>

#include <vector>

class QLabel;

namespace quv::app {

class FlowRow final : public QLayout {
  Q_OBJECT
 public:
  // The property that marks a separator.
  static constexpr const char* separatorProperty = "flowSeparator";

  explicit FlowRow(QWidget* parent = nullptr);
  ~FlowRow() override;

  // Replaces the widgets of the row, in order (the widgets themselves stay where they are owned).
  void setWidgets(const std::vector<QWidget*>& widgets);
  // Whether the widget got room at the last layout: false for one cut away, hidden, or a separator at a
  // line's start.
  bool placed(const QWidget* widget) const;
  // The "…" shown where a widget that cannot shorten itself was cut away.
  QLabel* mark() const { return mark_; }
  // The lines of the last layout.
  int lines() const { return lines_; }

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the items out in `rect` (moving them only when `apply`); the height used, margins included.
  int place(const QRect& rect, bool apply);

  std::vector<QLayoutItem*> items_;
  QLabel* mark_;
  int lines_ = 1;
};

}  // namespace quv::app
