/*
 * Lays widgets out from left to right and breaks to a new line when the next one does not fit. One
 * routine, place, does both the measuring and the moving: heightForWidth runs it without applying,
 * setGeometry runs it with. Separators are drawn only between two widgets on the same line. A
 * widget too wide for a line even at its minimum ends the row: it and all after it shrink to zero
 * width and the "…" label takes their place. That label is a child of the parent widget but not
 * one of the layout's items, so place handles it separately.
 */
#include "app/chat/flow_row.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <optional>

namespace quv::app {

namespace {

bool isSeparator(const QLayoutItem* item) {
  const QWidget* widget = item->widget();
  return widget != nullptr && widget->property(FlowRow::separatorProperty).toBool();
}

}  // namespace

FlowRow::FlowRow(QWidget* parent) : QLayout(parent), mark_(new QLabel(QStringLiteral("…"), parent)) {
  mark_->setObjectName(QStringLiteral("cutMark"));
  mark_->hide();
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
}

FlowRow::~FlowRow() {
  // Deletes the layout items only; a QWidgetItem does not own its widget, which stays with its
  // parent.
  for (QLayoutItem* item : items_) delete item;
}

void FlowRow::setWidgets(const std::vector<QWidget*>& widgets) {
  // The same widgets in the same order need no new layout. Otherwise the items are rebuilt, and a
  // widget left out of the new list is neither hidden nor deleted here.
  const bool same = std::ranges::equal(items_, widgets, [](QLayoutItem* item, QWidget* w) { return item->widget() == w; });
  if (same) return;
  for (QLayoutItem* item : items_) delete item;
  items_.clear();
  for (QWidget* widget : widgets) {
    if (widget->parentWidget() != parentWidget()) widget->setParent(parentWidget());
    items_.push_back(new QWidgetItem(widget));
  }
  invalidate();
}

bool FlowRow::placed(const QWidget* widget) const {
  // Widgets that were cut away, and separators at a line's start, are not hidden but given zero
  // width, so both conditions are needed.
  return !widget->isHidden() && widget->geometry().width() > 0;
}

void FlowRow::addItem(QLayoutItem* item) {
  items_.push_back(item);
  invalidate();
}

int FlowRow::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlowRow::itemAt(int index) const {
  // Qt walks a layout by index until it gets null, so an index past the end must return null.
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FlowRow::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  // The caller takes ownership of the returned item.
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  invalidate();
  return item;
}

// Everything on one line.
QSize FlowRow::sizeHint() const {
  int width = 0;
  int height = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    width += hint.width();
    height = std::max(height, hint.height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

// Any width will do: what does not fit goes to the next line.
QSize FlowRow::minimumSize() const {
  const QMargins m = contentsMargins();
  return {m.left() + m.right(), sizeHint().height()};
}

int FlowRow::heightForWidth(int width) const {
  // The cast is harmless to the layout's state because a pass that does not apply moves no widget
  // and leaves lines_ alone.
  return const_cast<FlowRow*>(this)->place(QRect(0, 0, width, 0), false);
}

void FlowRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

int FlowRow::place(const QRect& rect, bool apply) {
  const QMargins margins = contentsMargins();
  const QRect inner = rect.marginsRemoved(margins);
  const int left = inner.left();
  const int right = left + std::max(0, inner.width());
  struct Spot {
    QLayoutItem* item;
    int line;
    int x;
    int width;
    int height;
  };
  std::vector<Spot> spots;
  // One entry per line, the last being the line now filled; it starts with a single line of no
  // height.
  std::vector<int> heights{0};
  int x = left;
  bool cut = false;
  std::optional<int> markX;
  const auto nextLine = [&] {
    heights.push_back(0);
    x = left;
  };
  for (std::size_t i = 0; i < items_.size(); ++i) {
    QLayoutItem* item = items_[i];
    if (item->isEmpty()) continue;
    const int line = static_cast<int>(heights.size()) - 1;
    if (cut) {
      spots.push_back({item, line, right, 0, 0});
      continue;
    }
    const QSize hint = item->sizeHint();
    int width = hint.width();
    if (isSeparator(item)) {
      // It goes where the widget after it goes, and takes no room at a line's start.
      int next = 0;
      for (std::size_t j = i + 1; j < items_.size(); ++j) {
        if (items_[j]->isEmpty()) continue;
        next = items_[j]->sizeHint().width();
        break;
      }
      // Looks ahead so that no separator is left hanging at a line's end. In 100 px, after a
      // widget of 60, a separator of 10 and a widget of 40 need 110, so the break comes before the
      // separator, which then takes no room.
      if (x > left && x + width + next > right) nextLine();
      if (x == left) {
        spots.push_back({item, static_cast<int>(heights.size()) - 1, left, 0, 0});
        continue;
      }
    } else {
      if (x > left && x + width > right) nextLine();
      // Still too wide after the possible break, so x is at the line's start. In 100 px, a hint of
      // 150 with a minimum of 30 is shortened to 100; with a minimum of 120 it is cut.
      if (x + width > right) {
        // Wider than a whole line: shortened to it when it can be, else cut away with all after it.
        const QWidget* widget = item->widget();
        const int least = widget != nullptr ? widget->minimumSizeHint().width() : width;
        if (least < width && right - x >= least) {
          width = right - x;
        } else {
          cut = true;
          markX = x;
          spots.push_back({item, static_cast<int>(heights.size()) - 1, right, 0, 0});
          continue;
        }
      }
    }
    const int at = static_cast<int>(heights.size()) - 1;
    spots.push_back({item, at, x, width, hint.height()});
    heights[static_cast<std::size_t>(at)] = std::max(heights[static_cast<std::size_t>(at)], hint.height());
    x += width;
  }
  const QSize markSize = mark_->sizeHint();
  // The cut widget adds no height of its own, so without this the line holding the mark could be 0
  // px tall.
  if (markX) heights.back() = std::max(heights.back(), markSize.height());
  // A line left empty (a separator alone) takes no height.
  int used = 0;
  std::vector<int> tops;
  for (int height : heights) {
    tops.push_back(inner.top() + used);
    used += height;
  }
  if (apply) {
    // Only lines with height count, so heights of 20 and 0 make one line.
    lines_ = static_cast<int>(std::ranges::count_if(heights, [](int height) { return height > 0; }));
    for (const Spot& spot : spots) {
      const int lineHeight = heights[static_cast<std::size_t>(spot.line)];
      const int top = tops[static_cast<std::size_t>(spot.line)];
      const int height = std::min(spot.height, lineHeight);
      // Lower widgets are centred on their line: 14 px in a line of 20 starts 3 px down. Those
      // without room get an empty rectangle instead of being hidden, since a hidden widget's item
      // counts as empty and the next pass would skip it.
      spot.item->setGeometry(spot.width > 0 ? QRect(spot.x, top + (lineHeight - height) / 2, spot.width, height)
                                            : QRect(right, top, 0, 0));
    }
    if (markX) {
      // Pulled back from the right edge if it would stick out, but never left of the row's start,
      // even when the row is narrower than the mark.
      const int markLeft = std::max(left, std::min(*markX, right - markSize.width()));
      const int lineHeight = heights.back();
      mark_->setGeometry(QRect(markLeft, tops.back() + (lineHeight - markSize.height()) / 2, markSize.width(),
                               markSize.height()));
      mark_->raise();
    }
    mark_->setVisible(markX.has_value());
  }
  return used + margins.top() + margins.bottom();
}

}  // namespace quv::app
