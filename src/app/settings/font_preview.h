// The fonts page's preview: a sample set in the chosen font, 10 px in from every side of a rounded field-coloured
// panel that follows the appearance; the sample breaks into lines at the panel's width and is always shown whole.
#pragma once

#include <QtWidgets/QWidget>

#include "app/platform/appearance.h"

namespace quv::app {

class FontPreview : public QWidget {
  Q_OBJECT
 public:
  FontPreview(QString sample, const Appearance& appearance, QWidget* parent = nullptr);

  const QString& sample() const { return sample_; }
  // The font the sample is set in (the widget's own font).
  QFont sampleFont() const { return font(); }
  void setSampleFont(const QFont& font);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString sample_;
  const Appearance& appearance_;
};

}  // namespace quv::app
