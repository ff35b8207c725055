// The text colour of a widget and its children, whatever role they draw their text in (a label on a base-coloured
// pane draws in Text, on a window in WindowText, a button in ButtonText).
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

namespace quv::app {

void setTextColour(QWidget* widget, const QColor& colour);

}  // namespace quv::app
