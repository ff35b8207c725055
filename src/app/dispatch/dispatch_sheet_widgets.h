// The small pieces the dispatch sheets are drawn with: a plain-text label in a named colour and text style, the
// title, headings and dividers, the centred "loading" view, a scrolled column and the stack that shows a list or
// why there is none, the rows of a pick list with their mark, and a box tinted with the secondary colour behind a
// message body.
#pragma once

#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <string_view>

#include "app/controls/elided_label.h"
#include "app/platform/view_env.h"
#include "app/settings/settings_form.h"

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace quv::app {

// A word-wrapped plain-text label named `name`: text from other sessions is never read as markup.
ToneLabel* sheetLabel(const ViewEnv& view, const ColorPair& tone, TextStyle style, std::string_view name);
// A busy indicator over "불러오는 중…", centred in the space it gets; named "loading".
QWidget* loadingView(const ViewEnv& view);
// The sheet's title, named "title".
QLabel* sheetTitle(const ViewEnv& view, std::string_view text);
// A section's heading.
QLabel* sheetHeading(const ViewEnv& view, std::string_view text);
// A sunken line between sections.
QFrame* sheetDivider();
// A scroll area framed with `frame` over a top-aligned column whose items are `spacing` apart; gives the column.
QScrollArea* scrolledColumn(QVBoxLayout*& column, int spacing, QFrame::Shape frame = QFrame::NoFrame);
// Shows `loading` until the list is `loaded`, then `none` when it is `empty`, else the list, the stack's third page.
void showList(QStackedWidget* stack, QWidget* loading, QWidget* none, bool loaded, bool empty);

// One entry of a list the user picks one of: a flat button the whole width of the list, tinted with the
// selection colour while it is the picked one.
class PickRow : public QPushButton {
  Q_OBJECT
 public:
  PickRow(const ViewEnv& view, bool picked, QWidget* parent = nullptr);
  bool picked() const { return picked_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const ViewEnv& view_;
  bool picked_;
};

// The mark at the head of a row: "checkmark.circle.fill" in the selection colour when picked, else "circle"
// in the tertiary colour (drawn clear when not `shown`); named "mark", its symbol in the property "symbol".
QLabel* pickMark(const ViewEnv& view, bool picked, bool shown = true);

// A rounded box filled with the secondary colour at `opacity`.
class TintedBox : public QWidget {
  Q_OBJECT
 public:
  TintedBox(const ViewEnv& view, qreal opacity, qreal radius, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const ViewEnv& view_;
  qreal opacity_;
  qreal radius_;
};

}  // namespace quv::app
