/*
 * Writes one colour into a copy of the widget's palette for three text roles, then sets that copy
 * once.
 */
#include "app/controls/text_colour.h"

#include <QtGui/QPalette>

namespace quv::app {

void setTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
    // The disabled group is left out, so disabled text keeps its own colour.
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
  }
  widget->setPalette(palette);
}

}  // namespace quv::app
