/*
 * Holds the one maximised pane and lets each button set and mirror it. A click only writes to the
 * layout; the button's look changes when changed() comes back to follow(), so it is right whoever
 * set the value.
 */
#include "app/controls/pane_layout.h"

namespace quv::app {

PaneLayout& PaneLayout::shared() {
  static PaneLayout* layout = new PaneLayout;  // lives for the whole process
  return *layout;
}

void PaneLayout::setMaximized(std::optional<Pane> pane) {
  if (maximized_ == pane) return;
  // Stored before the signal, because follow() reads the value back through isMaximized().
  maximized_ = pane;
  emit changed();
}

MaximizeButton::MaximizeButton(PaneLayout& layout, PaneLayout::Pane pane, const Icons& icons, QWidget* parent)
    : QToolButton(parent), layout_(layout), pane_(pane), icons_(icons) {
  setObjectName(QStringLiteral("maximizeButton"));
  setAutoRaise(true);
  connect(this, &QToolButton::clicked, this, [this] {
    // With the terminal maximised, the browser's button moves the maximising to the browser, while
    // the terminal's own button restores the split.
    layout_.setMaximized(isMaximized() ? std::nullopt : std::optional<PaneLayout::Pane>(pane_));
  });
  connect(&layout_, &PaneLayout::changed, this, &MaximizeButton::follow);
  follow();
}

void MaximizeButton::follow() {
  const bool maximized = isMaximized();
  const std::string_view text = maximized ? restoreText : maximizeText;
  const QString help = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  setIcon(icons_.icon(maximized ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right",
                      palette().color(QPalette::ButtonText)));
  setToolTip(help);
  setAccessibleName(help);
}

}  // namespace quv::app
