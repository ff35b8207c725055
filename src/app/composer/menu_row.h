// One row of the composer's menus: a flat button that draws an optional icon, its main text and a dimmed
// tail on one line (each cut as the menu says), and the accent at 20 % behind it while highlighted.
#pragma once

#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractButton>

namespace quv::app {

class Appearance;

class MenuRow final : public QAbstractButton {
  Q_OBJECT
 public:
  MenuRow(Appearance& appearance, QWidget* parent = nullptr);

  // Repaints only when something shown changed.
  void setRow(const QIcon& icon, const QString& main, const QString& tail, Qt::TextElideMode mainElide,
              bool highlighted);
  bool highlighted() const { return highlighted_; }
  const QString& main() const { return main_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Appearance& appearance_;
  QIcon icon_;
  // The icon drawn once at the row's size and scale; redrawn only when the icon or the scale changes.
  QPixmap iconPixmap_;
  qint64 iconPixmapKey_ = 0;
  qreal iconPixmapScale_ = 0;
  QString main_;
  QString tail_;
  Qt::TextElideMode mainElide_ = Qt::ElideNone;
  bool highlighted_ = false;
};

// The menus' panel behind a widget: the panel colour in a rounded rectangle of radius 6, outlined in the
// secondary colour at 25 %. Drawn once per size, scale and colours; a paint copies the part asked for, so a
// menu that changes a few rows does not draw the whole antialiased outline again.
class MenuPanel final {
 public:
  void paint(QWidget& widget, Appearance& appearance, const QRect& dirty);

 private:
  QPixmap drawn_;
  QSize size_;
  qreal scale_ = 0;
  QRgb fill_ = 0;
  QRgb stroke_ = 0;
};

}  // namespace quv::app
