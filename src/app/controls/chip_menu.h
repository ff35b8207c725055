// The chip button the status bar shows for a pull-down menu: an icon and a text, a QMenu whose content is
// rebuilt each time it is about to show, with tooltips on. A section header is a disabled title action; the
// current row carries the "checkmark" icon. It looks like a status chip: the callout text style, 8 px of
// padding left and right and 3 px above and below around the icon, the text and the menu indicator, on a
// rounded fill (radius 6) of the chip colour under a 0.5 px outline of the secondary colour at 25 %; it is
// never narrower than its label.
#pragma once

#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <string_view>

#include "app/platform/view_env.h"

namespace quv::app {

class ChipMenu : public QToolButton {
  Q_OBJECT
 public:
  explicit ChipMenu(const ViewEnv& view, QWidget* parent = nullptr);

  QMenu* popup() const { return menu_; }
  // Fills the menu again from the current state (the menu does it on aboutToShow).
  void rebuild();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static constexpr int padX = 8;
  static constexpr int padY = 3;
  static constexpr qreal radius = 6;

 protected:
  virtual void fill(QMenu& menu) = 0;
  void paintEvent(QPaintEvent* event) override;
  void setLabel(std::string_view symbol, const QString& text);
  // A disabled title row.
  QAction* addHeader(QMenu& menu, const QString& title) const;
  // A row with the checkmark when it is the current one.
  QAction* addRow(QMenu& menu, const QString& name, bool current, const QString& tip) const;

  const ViewEnv& view_;

 private:
  QMenu* menu_;
  // The label's icon and the menu indicator as last drawn, drawn again only when the label or the
  // appearance changes.
  QString glyphKey_;
  QPixmap iconGlyph_;
  QPixmap indicatorGlyph_;
};

}  // namespace quv::app
