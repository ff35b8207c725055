// A one-line label that shortens its text to its width with "…" in the given place (the middle by default);
// the whole text is kept in fullText().
#pragma once

#include <QtWidgets/QLabel>

namespace quv::app {

class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(QString text = {}, Qt::TextElideMode mode = Qt::ElideMiddle, QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();

  QString full_;
  Qt::TextElideMode mode_;
  mutable QSize hint_;  // the size hint for full_ in the font, once asked
};

}  // namespace quv::app
