/*
 * Lets the user pick a persona in two steps within one list: first a category, then a persona of
 * that category. category_ tells the step (empty means categories) and picked_ holds the name of
 * the chosen row, and both survive a redraw. showCategories() and choose() set these two and then
 * call fill(), which builds the rows, selects the picked one and updates colours and buttons.
 * apply() ends the dialog, sending a command to the model when the choice differs from the
 * session's persona.
 */
#include "app/sheets/persona_sheet.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "app/controls/elided_label.h"
#include "app/controls/text_colour.h"
#include "app/sheets/goal_sheet_texts.h"
#include "app/sheets/sheet_parts.h"
#include "app/style/quv_colors.h"
#include "engine/policy/prompts/persona.h"

namespace quv::app {

namespace texts = persona_sheet_texts;
using sheet_parts::text;

namespace {

// Plain text keeps a name with angle brackets from being read as markup.
QLabel* cell(const QString& words, const QFont& font, const char* name) {
  auto* label = new QLabel(words);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  return label;
}

}  // namespace

// Each of the two catalogue functions is replaced by the built-in one just when it is empty, so a
// caller may supply either alone. Both must be set before showCategories() at the end, which calls
// into the catalogue.
PersonaSheet::PersonaSheet(AppModel& model, const ViewEnv& view, QWidget* parent, Catalogue catalogue)
    : QDialog(parent), model_(model), view_(view), catalogue_(std::move(catalogue)) {
  if (!catalogue_.categories) {
    catalogue_.categories = [](std::string_view current) { return slash_commands::personaCategoryRows(current); };
  }
  if (!catalogue_.personas) {
    catalogue_.personas = [](std::string_view category, std::string_view current) {
      return slash_commands::personaRows(category, current);
    };
  }
  QVBoxLayout* column = sheet_parts::sheetColumn(this, view_, "personaSheet", sheetWidth, texts::symbol, texts::title);
  note_ = sheet_parts::label(view_, TextStyle::callout, "note", true);
  column->addWidget(note_);
  list_ = new QListWidget;
  list_->setObjectName(QStringLiteral("personaList"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setAlternatingRowColors(false);
  list_->setFrameShape(QFrame::StyledPanel);
  list_->setMinimumHeight(listMinHeight);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column->addWidget(list_, 1);

  auto* buttons = new QHBoxLayout;
  back_ = new QPushButton(text(texts::back));
  back_->setObjectName(QStringLiteral("backButton"));
  back_->setAutoDefault(false);
  buttons->addWidget(back_);
  buttons->addStretch(1);
  close_ = new QPushButton(text(texts::close));
  close_->setObjectName(QStringLiteral("closeButton"));
  close_->setAutoDefault(false);
  buttons->addWidget(close_);
  primary_ = new QPushButton;
  primary_->setObjectName(QStringLiteral("primaryButton"));
  primary_->setDefault(true);
  buttons->addWidget(primary_);
  column->addLayout(buttons);

  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return;  // a cleared selection keeps what was picked
    // The row's name travels in the item's user data, since the visible text sits in a separate
    // widget.
    picked_ = selected.front()->data(Qt::UserRole).toString().toStdString();
    tintRows();
    updateButtons();
  });
  connect(list_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toString().toStdString()); });
  connect(back_, &QPushButton::clicked, this, &PersonaSheet::showCategories);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(primary_, &QPushButton::clicked, this, [this] {
    if (!picked_.empty()) choose(picked_);
  });
  // The marker and the preselection depend on the selected session and its persona. A redraw
  // through fill() keeps the step and the picked row.
  connect(&model_.publisher(), &Publisher::changed, this, [this](Field field) {
    if (field.is(SessionsField::personas) || field.is(SessionsField::selectedID)) coalescer_.mark(field);
  });
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { fill(); });
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { fill(); });
  showCategories();
}

// Gives an empty string both when no session is selected and when the model reports no persona for
// it.
std::string PersonaSheet::current() {
  const std::optional<std::string> id = *model_.state().selectedID;
  return id ? model_.persona(*id) : std::string();
}

// Returns to the first step and preselects the category that holds the current persona. With no
// persona, or one that belongs to no known category, the row for none is picked.
void PersonaSheet::showCategories() {
  category_.reset();
  const std::string now = current();
  const std::optional<persona::Category> owner = now.empty() ? std::nullopt : persona::categoryOf(now);
  picked_ = owner ? owner->id : std::string(slash_commands::personaNoneRowName);
  fill();
}

// In the persona step any name is applied. In the category step the none row is applied directly,
// as it has nothing to open, and any other name opens that category.
void PersonaSheet::choose(const std::string& name) {
  if (category_ || name == slash_commands::personaNoneRowName) return apply(name);
  category_ = name;
  const std::string now = current();
  const std::vector<Row> personas = catalogue_.personas(name, now);
  const auto held = std::find_if(personas.begin(), personas.end(), [](const Row& row) { return row.isCurrent; });
  // Prefers the session's current persona, then the first row. An empty category leaves picked_
  // empty, which turns the primary button off.
  picked_ = held != personas.end() ? held->name : personas.empty() ? std::string() : personas.front().name;
  fill();
}

void PersonaSheet::apply(const std::string& name) {
  const std::optional<std::string> id = *model_.state().selectedID;
  // With no session or no name there is nothing to change, so the sheet just closes.
  if (!id || name.empty()) return accept();
  const std::string now = current();
  // The model says "no persona" with an empty string, the list with the none row's name, so the
  // two are matched first. With no persona set, choosing the none row compares equal and no
  // command is sent.
  if (name == (now.empty() ? std::string(slash_commands::personaNoneRowName) : now)) return accept();
  // The reverse translation: choosing the none row sends an empty argument.
  const std::string argument = name == slash_commands::personaNoneRowName ? std::string() : name;
  model_.setNotice(model_.personaCommand(argument, *id, false));
  accept();
}

void PersonaSheet::fill() {
  const std::string now = current();
  rows_ = category_ ? catalogue_.personas(*category_, now) : catalogue_.categories(now);
  if (category_) {
    // Stays empty when no category has this id; the note then shows its fixed ending alone.
    std::string label;
    for (const persona::Category& c : persona::allCategories()) {
      if (c.id == *category_) label = c.label;
    }
    note_->setText(QString::fromStdString(label) + text(texts::personaNoteEnd));
  } else {
    note_->setText(text(texts::categoryNote));
  }
  // Clearing the list and selecting a row would each run the selection handler in the middle of
  // the rebuild. The signals stay blocked until the end of the method, which is why tintRows() and
  // updateButtons() are called by hand.
  const QSignalBlocker quiet(list_);
  list_->clear();
  QFont mono = view_.fonts.font(TextStyle::body);
  mono.setFamily(QStringLiteral("monospace"));
  mono.setStyleHint(QFont::Monospace);
  const QFont body = view_.fonts.font(TextStyle::body);
  const QColor secondary = view_.appearance->resolve(QuvColors::secondary);
  for (const Row& row : rows_) {
    auto* item = new QListWidgetItem(list_);
    item->setData(Qt::UserRole, QString::fromStdString(row.name));
    // The item has no text of its own, so a screen reader gets the name and description from here.
    item->setData(Qt::AccessibleTextRole, QString::fromStdString(row.name + " " + row.description));
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("personaRow"));
    line->setAttribute(Qt::WA_TransparentForMouseEvents);  // the list takes the clicks and double clicks
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(8);
    // The blank is as wide as the star in a monospaced font, so the names line up.
    layout->addWidget(cell(row.isCurrent ? QStringLiteral("*") : QStringLiteral(" "), mono, "marker"));
    layout->addWidget(cell(QString::fromStdString(row.name), mono, "name"));
    // One line, cut at the list's edge.
    auto* description = new ElidedLabel(QString::fromStdString(row.description), Qt::ElideRight);
    description->setObjectName(QStringLiteral("description"));
    description->setFont(body);
    // The text's natural width is ignored, so a long description is shortened instead of pushing
    // the row wider.
    description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextColour(description, secondary);
    layout->addWidget(description, 1);
    // An item without text would not measure the widget laid over it, so the height is taken from
    // the widget.
    item->setSizeHint(QSize(0, line->sizeHint().height()));
    // The list owns the widget from here and deletes it with the item on the next clear().
    list_->setItemWidget(item, line);
    if (row.name == picked_) item->setSelected(true);
  }
  sheet_parts::recolour(view_, this);
  // Comes after the sheet-wide recolouring, so the colours of a selected row are set last.
  tintRows();
  updateButtons();
}

// The labels are widgets over the items, so the list does not switch their text colour on
// selection. A selected row gets the highlight's text colour throughout; otherwise the description
// is secondary and the marker and name are ink.
void PersonaSheet::tintRows() {
  const QColor ink = view_.appearance->resolve(QuvColors::ink);
  const QColor secondary = view_.appearance->resolve(QuvColors::secondary);
  const QColor selected = list_->palette().color(QPalette::HighlightedText);
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    QWidget* line = list_->itemWidget(item);
    if (line == nullptr) continue;
    for (QLabel* label : line->findChildren<QLabel*>()) {
      const bool description = label->objectName() == QLatin1String("description");
      setTextColour(label, item->isSelected() ? selected : description ? secondary : ink);
    }
  }
}

void PersonaSheet::updateButtons() {
  back_->setVisible(category_.has_value());
  primary_->setEnabled(!picked_.empty());
  // Says whether choose() would apply at once: in the category step an ordinary category reads
  // "open" and the none row "apply"; in the persona step it is "apply" for each row. This
  // condition must match the first test in choose().
  const bool applies = category_.has_value() || picked_ == slash_commands::personaNoneRowName;
  primary_->setText(text(applies ? texts::apply : texts::open));
}

}  // namespace quv::app
