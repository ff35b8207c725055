// One area's part of the fonts page: the family picker (the system row, a saved family that is not installed
// as "name (없음)", then the offered families), the size as slider, spin box and "13pt", the preview and the
// reset button. Every movement writes its key through the preferences at once; a change of the keys from
// elsewhere shows here too. The preferences, the appearance and the icons outlive the section.
#pragma once

#include <QtWidgets/QWidget>

#include "app/model/runtime/preferences.h"
#include "app/platform/appearance.h"
#include "app/platform/icons.h"
#include "app/settings/app_fonts.h"

class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace quv::app {

class FontPreview;
class QuvButton;

class FontSection : public QWidget {
  Q_OBJECT
 public:
  using Area = font_preferences::Area;

  FontSection(Area area, Preferences& preferences, const Appearance& appearance, const Icons& icons,
              QWidget* parent = nullptr);

  Area area() const { return area_; }
  // The stored choice (family and size, the size held within 9...32).
  FontChoice choice() const;
  // The families offered; built once, the first time the section is shown (or asked).
  const QStringList& families();

  QComboBox* picker() const { return picker_; }
  QSlider* slider() const { return slider_; }
  QSpinBox* stepper() const { return stepper_; }
  QLabel* sizeLabel() const { return sizeLabel_; }
  FontPreview* preview() const { return preview_; }
  QuvButton* resetButton() const { return reset_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void fillPicker(const FontChoice& choice);
  void chooseRow(int index);
  void chooseSize(int size);
  void resetToDefault();

  Area area_;
  Preferences& preferences_;
  const Appearance& appearance_;
  QStringList families_;
  bool familiesBuilt_ = false;
  QComboBox* picker_;
  QSlider* slider_;
  QSpinBox* stepper_;
  QLabel* sizeLabel_;
  FontPreview* preview_;
  QLabel* note_;
  QuvButton* reset_;
};

// The settings window's "font" tab: the chat section, then the terminal section.
class FontSettings : public QWidget {
  Q_OBJECT
 public:
  FontSettings(Preferences& preferences, const Appearance& appearance, const Icons& icons,
               QWidget* parent = nullptr);
  FontSection* chat() const { return chat_; }
  FontSection* terminal() const { return terminal_; }

 private:
  FontSection* chat_;
  FontSection* terminal_;
};

}  // namespace quv::app
