// The one painted delegate of the session list: a section header (the open sessions' plain title, or an age
// group's chevron, title and, when folded, count) or a session row (state glyph, title with unread badge and
// close button, folder, update time, fork source, in-use line). Rows are painted, never widgets; clicks on the
// close button and the tooltips of the row's parts are answered here.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

#include <optional>

#include "app/platform/view_env.h"

namespace quv::app {

class SessionRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  // Where the parts of a session row lie, within the row's rectangle.
  struct Layout {
    QRectF icon;    // the bubble of the state glyph
    QRect badge;    // empty without unread requests
    QRect close;    // empty for a closed session
  };

  explicit SessionRowDelegate(ViewEnv& view, QObject* parent = nullptr);

  Layout layout(const QStyleOptionViewItem& option, const QModelIndex& index) const;
  // The tooltip at `point` of the item: a header's fold hint, or the state glyph's, the unread badge's
  // ("받은 요청 3건") or the close button's text of a session row; empty elsewhere.
  QString toolTipAt(const QStyleOptionViewItem& option, const QModelIndex& index, QPoint point) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 signals:
  // The close button of a session row was clicked (only while it is enabled: the session does not run).
  void closeClicked(const QString& id);

 private:
  void paintHeader(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

  // Line heights of the row's text styles, measured once: sizeHint runs for every row when the list lays out.
  struct Heights {
    int body = 0, caption = 0, caption2 = 0;
  };
  const Heights& heights() const;

  ViewEnv& view_;
  mutable std::optional<Heights> heights_;
};

}  // namespace quv::app
