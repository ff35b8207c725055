// A push button in one of the app's two capsule styles: "primary" (filled with ink, paper text in the body
// text style at semibold, at least 48 px high with 24 px insets) or "outline" (ink text, 1 px border, the chip
// fill while pressed; 48/24 at the large size, 28/12 otherwise). QuvStyle paints it; only the capsule takes
// clicks.
#pragma once

#include <QtWidgets/QPushButton>

#include <optional>

namespace quv::app {

class QuvButton : public QPushButton {
  Q_OBJECT
 public:
  enum class Kind { primary, outline };
  enum class Size { regular, large };

  QuvButton(const QString& text, Kind kind, Size size = Size::regular, QWidget* parent = nullptr);

  Kind kind() const { return kind_; }
  Size size() const { return size_; }

 protected:
  bool hitButton(const QPoint& pos) const override;

 private:
  Kind kind_;
  Size size_;
};

// What the style reads from a button's properties.
struct ButtonLook {
  QuvButton::Kind kind;
  int minHeight;
  int inset;  // on the left and on the right
};
// The look of a widget that carries "quvStyle" ("primary" or "outline"; "quvSize" "large" makes an outline
// button large), or of a plain push button inside a part of its window that carries "quvButtons" "outline"
// (a regular outline button); nothing for any other widget.
std::optional<ButtonLook> buttonLook(const QWidget* widget);
// Makes every push button under `root` measure itself again: a button keeps the size it first measured, and
// one built before it was placed under a "quvButtons" part measured the base style's narrower look.
void restyleButtons(QWidget* root);

}  // namespace quv::app
