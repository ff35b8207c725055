/*
 * Builds unparented widgets and layouts that a sheet then puts into its own layout, which takes
 * ownership of them. Nothing is remembered between calls: fonts, icons and colours are read from
 * the view at the moment of the call. Labels made by label(), including those of section() and
 * rowGrid(), carry a flag instead of a colour, and recolour() later turns that flag into one. A
 * caller therefore builds its tree first, then recolours it, and does so again when the appearance
 * changes.
 */
#include "app/sheets/sheet_parts.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>

#include "app/controls/text_colour.h"
#include "app/style/quv_colors.h"

namespace quv::app::sheet_parts {
namespace {

// Written by label() and read by recolour(); were the two names to differ, the dimmed labels would
// silently keep the default colour.
constexpr const char* secondaryProperty = "secondaryText";
constexpr int titleSymbolSize = 18;

}  // namespace

// The size is passed along because a string_view need not end in a zero byte.
QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QVBoxLayout* sheetColumn(QDialog* dialog, const ViewEnv& view, const char* name, int width, std::string_view symbol,
                         std::string_view words) {
  dialog->setObjectName(QString::fromLatin1(name));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(text(words));
  dialog->setFixedWidth(width);
  // Passing the dialog installs the layout on it, so whatever is added to the column becomes the
  // dialog's child and is deleted with it. At a width of 620 the insets leave 620 - 2 * 20 = 580
  // for the content.
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  column->addWidget(title(view, symbol, words));
  return column;
}

QWidget* title(const ViewEnv& view, std::string_view symbol, std::string_view words) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("title"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("titleSymbol"));
  // Keeps the symbol's name on the label even when the view has no icons and no pixmap is set.
  icon->setProperty("symbol", text(symbol));
  if (view.icons) {
    icon->setPixmap(view.icons->pixmap(symbol, QSize(titleSymbolSize, titleSymbolSize),
                                       view.appearance->resolve(QuvColors::ink)));
  }
  layout->addWidget(icon);
  auto* label = new QLabel(text(words));
  label->setObjectName(QStringLiteral("titleText"));
  label->setFont(view.fonts.font(TextStyle::title3, QFont::DemiBold));
  layout->addWidget(label);
  layout->addStretch(1);
  return row;
}

QLabel* label(const ViewEnv& view, TextStyle style, const char* name, bool secondary) {
  auto* label = new QLabel;
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(view.fonts.font(style));
  // Markup in a text is shown as typed, so "<b>" appears as three characters.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  // Its first line at the top of whatever height the layout gives it, level with what stands beside it.
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setProperty(secondaryProperty, secondary);
  return label;
}

QVBoxLayout* freshReport(QVBoxLayout* into, QWidget*& content, int position) {
  if (content != nullptr) {
    // Taken out at once because deleteLater() only acts back in the event loop; until then the old
    // widget would still hold a place in the layout and be laid out beside the new one.
    into->removeWidget(content);
    content->deleteLater();
  }
  content = new QWidget;
  content->setObjectName(QStringLiteral("report"));
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(14);
  into->insertWidget(position, content);
  return stack;
}

QWidget* section(const ViewEnv& view, const char* name, std::string_view title, QVBoxLayout*& column) {
  auto* box = new QWidget;
  box->setObjectName(QString::fromLatin1(name));
  column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  QLabel* heading = label(view, TextStyle::headline, "sectionTitle", false);
  heading->setText(text(title));
  column->addWidget(heading);
  return box;
}

// Row i of the report is grid row i, and the stretch goes to the row after the last: three rows
// fill 0 to 2 and row 3 stretches. An empty report gives a grid with nothing but that stretch.
QGridLayout* rowGrid(const ViewEnv& view, const std::vector<ReportRow>& rows) {
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(4);
  grid->setColumnStretch(1, 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i);
    QLabel* name = label(view, TextStyle::callout, "rowLabel", true);
    name->setText(QString::fromStdString(rows[i].label));
    // Names stay on one line, so their column is as wide as the longest and the stretching column
    // 1 gets the rest.
    name->setWordWrap(false);
    name->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(name, row, 0, Qt::AlignRight | Qt::AlignTop);
    QLabel* value = label(view, TextStyle::callout, "rowValue", false);
    value->setText(QString::fromStdString(rows[i].value));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    grid->addWidget(value, row, 1, Qt::AlignTop);
  }
  // Height a wrapping value did not need goes below the last row, not between rows.
  grid->setRowStretch(static_cast<int>(rows.size()), 1);
  return grid;
}

void recolour(const ViewEnv& view, QWidget* root) {
  const QColor secondary = view.appearance->resolve(QuvColors::secondary);
  // Searches all descendants but not `root` itself, so labels must already be in the tree. A label
  // without the flag reads as false and keeps its colour.
  for (QLabel* label : root->findChildren<QLabel*>()) {
    if (label->property(secondaryProperty).toBool()) setTextColour(label, secondary);
  }
}

}  // namespace quv::app::sheet_parts
