// The pieces the session window's small sheets are drawn with: a title with its symbol, labels in a text
// style (secondary ones dimmed), and the recolouring of those labels when the appearance changes.
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <string_view>
#include <vector>

#include "app/platform/view_env.h"
#include "core/status/report_rows.h"

class QGridLayout;

namespace quv::app::sheet_parts {

QString text(std::string_view utf8);
// Makes `dialog` a window-modal sheet of that width and title, and gives it its column (inset 20, spacing 12)
// with the title at the top.
QVBoxLayout* sheetColumn(QDialog* dialog, const ViewEnv& view, const char* name, int width, std::string_view symbol,
                         std::string_view title);
// The symbol and the title in the third title font, semibold.
QWidget* title(const ViewEnv& view, std::string_view symbol, std::string_view text);
// A plain-text, wrapping label in the style; `secondary` dims it.
QLabel* label(const ViewEnv& view, TextStyle style, const char* name, bool secondary);
// A fresh widget named "report" with a column (no margins, 14 apart) in place of `content`, which goes; the
// new one is inserted into `into` at `position` (-1: at the end). Gives its column.
QVBoxLayout* freshReport(QVBoxLayout* into, QWidget*& content, int position = -1);
// A section named `name`: its title in the headline font over what the caller adds to the column it gives
// (6 apart).
QWidget* section(const ViewEnv& view, const char* name, std::string_view title, QVBoxLayout*& column);
// The two-column grid of a report's rows: the labels dimmed and right-aligned, the values wrapping and
// selectable, 12 apart across and 4 down.
QGridLayout* rowGrid(const ViewEnv& view, const std::vector<ReportRow>& rows);
// Gives the labels under `root` their colours for the appearance now.
void recolour(const ViewEnv& view, QWidget* root);

}  // namespace quv::app::sheet_parts
