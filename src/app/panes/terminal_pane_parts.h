// The pieces the terminal pane's tabs are built of: the header row above a terminal, a symbol drawn in a
// colour, borderless icon buttons with their help text, the divider, and text in a colour.
#pragma once

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <string_view>

#include "app/platform/appearance.h"
#include "app/platform/view_env.h"

namespace quv::app::terminal_pane_parts {

QString text(std::string_view utf8);

// A header row: spacing 8, padded 10 on both sides and 6 above and below.
QHBoxLayout* headerRow(QWidget* header);
// A one-line divider under a header.
QFrame* divider(QWidget* parent);
// A borderless button showing `symbol`, with its help text and accessible name.
QToolButton* iconButton(QWidget* parent, std::string_view objectName);
void setIconButton(QToolButton* button, const ViewEnv& view, std::string_view symbol, std::string_view help,
                   std::string_view accessible);
// `symbol` at `side` pixels in `colour` on a label.
void setSymbol(QLabel* label, const ViewEnv& view, std::string_view symbol, int side, const ColorPair& colour);

}  // namespace quv::app::terminal_pane_parts
