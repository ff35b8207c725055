/*
 * Lays widgets out from left to right at their preferred widths until one does not fit. That one
 * is narrowed if it can be, otherwise dropped for the "…" mark, and everything after it gets no
 * width. setWidgets() replaces the items, and placed() reads the outcome back from the widgets'
 * geometry.
 */
#include "app/chat/tail_cut_row.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <optional>

namespace quv::app {

// The mark is a child of the parent widget but not an item of the layout, so it adds nothing to
// the size hints or to count().
TailCutRow::TailCutRow(QWidget* parent) : QLayout(parent), mark_(new QLabel(QStringLiteral("…"), parent)) {
  mark_->setObjectName(QStringLiteral("cutMark"));
  mark_->hide();
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
}

TailCutRow::~TailCutRow() {
  // Deletes the layout items only; a QWidgetItem does not own its widget.
  for (QLayoutItem* item : items_) delete item;
}

void TailCutRow::setWidgets(const std::vector<QWidget*>& widgets) {
  // Callers may pass the row on every redraw; an unchanged one costs no new items and no new
  // layout.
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

bool TailCutRow::placed(const QWidget* widget) const {
  return !widget->isHidden() && widget->geometry().width() > 0;
}

void TailCutRow::addItem(QLayoutItem* item) {
  items_.push_back(item);
  invalidate();
}

int TailCutRow::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* TailCutRow::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* TailCutRow::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  invalidate();
  // The caller now owns the item.
  return item;
}

QSize TailCutRow::sizeHint() const {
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

// Any width will do: what does not fit is cut.
QSize TailCutRow::minimumSize() const {
  const QMargins m = contentsMargins();
  return {m.left() + m.right(), sizeHint().height()};
}

void TailCutRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect inner = rect.marginsRemoved(contentsMargins());
  const int right = inner.right() + 1;
  int x = inner.left();
  bool cut = false;
  std::optional<QRect> markAt;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    const int height = std::min(hint.height(), inner.height());
    const int y = inner.top() + (inner.height() - height) / 2;
    int width = hint.width();
    if (!cut && x + width > right) {
      cut = true;
      const QWidget* widget = item->widget();
      const int least = widget != nullptr ? widget->minimumSizeHint().width() : width;
      // With 40 pixels left, a widget that wants 60 and can go down to 30 gets 40. If it needs at
      // least 50, or cannot shrink at all, it gets 0 and the mark takes its place.
      width = least < hint.width() && right - x >= least ? right - x : 0;
      if (width == 0) {
        const QSize mark = mark_->sizeHint();
        // Normally the mark stands where the dropped item would have started. With the right edge
        // at 200, x at 195 and a mark 10 wide, it moves back to 190 and covers the end of the item
        // before it, which is why it is raised below.
        const int markX = std::max(inner.left(), std::min(x, right - mark.width()));
        markAt = QRect(markX, inner.top() + (inner.height() - mark.height()) / 2, mark.width(), mark.height());
      }
    } else if (cut) {
      width = 0;
    }
    // Items without room get an empty rectangle, which placed() recognises by its zero width.
    item->setGeometry(width > 0 ? QRect(x, y, width, height) : QRect(right, y, 0, 0));
    x += width;
  }
  if (markAt) {
    mark_->setGeometry(*markAt);
    mark_->raise();
  }
  mark_->setVisible(markAt.has_value());
}

}  // namespace quv::app
