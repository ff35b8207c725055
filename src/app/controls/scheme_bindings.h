// Colours a widget keeps, in its palette or in the pictures it was handed, bound to a named colour: set now in
// the named colour's value for the current appearance and set again at every change of the scheme, for as long
// as the widget lives. Binding a widget again replaces its binding of the same kind.
#pragma once

#include <QtCore/QSize>

#include <string>

#include "app/platform/view_env.h"

class QAbstractButton;
class QLabel;
class QWidget;

namespace quv::app {

// The text of `widget` and its children (see setTextColour) in `pair`.
void followTextColour(QWidget* widget, const Appearance& appearance, const ColorPair& pair);
// The button's icon: `symbol` drawn in `pair`.
void followIcon(QAbstractButton* button, const ViewEnv& view, std::string symbol, const ColorPair& pair);
// The label's picture: `symbol` at `size` drawn in `pair`, at the label's pixel scale.
void followPixmap(QLabel* label, const ViewEnv& view, std::string symbol, QSize size, const ColorPair& pair);

}  // namespace quv::app
