// The pieces the settings pages build their forms from: a form section (a header, its rows, a caption footer),
// a label in one of the named colours that follows the appearance, and a segmented picker (an exclusive group
// of checkable tool buttons).
#pragma once

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <string_view>
#include <vector>

#include "app/platform/appearance.h"
#include "app/platform/view_env.h"
#include "app/style/quv_colors.h"

class QFrame;
class QHBoxLayout;
class QVBoxLayout;

namespace quv::app {

QString qtext(std::string_view text);

// A sunken horizontal line between the parts of the settings window.
QFrame* horizontalDivider();

// Fills `page` with a frameless scroll area over a column 20 px in at the sides and 12 px at the top and bottom,
// and gives that column.
QVBoxLayout* scrolledColumn(QWidget* page);

// A label drawn in a named colour, recoloured when the appearance changes.
class ToneLabel : public QLabel {
  Q_OBJECT
 public:
  ToneLabel(const QString& text, const ColorPair& tone, const Appearance& appearance, QWidget* parent = nullptr);
  const ColorPair& tone() const { return tone_; }
  void setTone(const ColorPair& tone);

 private:
  void recolor();
  ColorPair tone_;
  const Appearance& appearance_;
};

// A warning in caption size: the symbol ("exclamationmark.triangle" unless another is named) and the text, both
// in the warning colour unless another tone is named (none: the text colour) and in caption size unless another
// style is named.
// A caption-size label in `tone`, wrapped, plain text; selectable when asked.
ToneLabel* captionLabel(const QString& text, const ColorPair& tone, const ViewEnv& view, bool selectable = false);

// A setting row's frame inside `row`: a column 3 px apart with 3 px above and below, and its first line, a
// widget named "line" holding a row of controls without margins.
struct SettingRowFrame {
  QVBoxLayout* column;
  QWidget* line;
  QHBoxLayout* controls;
};
SettingRowFrame settingRowFrame(QWidget* row);

class WarningLine : public QWidget {
  Q_OBJECT
 public:
  WarningLine(const QString& text, const ViewEnv& view, QWidget* parent = nullptr,
              const char* symbol = "exclamationmark.triangle", const ColorPair* tone = &QuvColors::warning,
              TextStyle style = TextStyle::caption);
  QString text() const { return text_->text(); }
  ToneLabel* label() const { return text_; }

 private:
  ToneLabel* text_;
};

class FormSection : public QWidget {
  Q_OBJECT
 public:
  // An empty header shows none.
  FormSection(const QString& header, const Appearance& appearance, QWidget* parent = nullptr);
  QString header() const { return header_; }
  QVBoxLayout* rows() const { return rows_; }
  void setFooter(const QString& text);

 private:
  QString header_;
  const Appearance& appearance_;
  QVBoxLayout* rows_;
};

class SegmentedPicker : public QWidget {
  Q_OBJECT
 public:
  // One segment per label, the first chosen.
  explicit SegmentedPicker(const std::vector<QString>& labels, QWidget* parent = nullptr);
  QButtonGroup* group() const { return group_; }
  int current() const { return group_->checkedId(); }
  void choose(int index);

 signals:
  void chosen(int index);

 private:
  QButtonGroup* group_;
};

}  // namespace quv::app
