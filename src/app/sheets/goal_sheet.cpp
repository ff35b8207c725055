/*
 * Lays out the widgets once, then lets refresh() decide from the model's goal status and run state
 * what is visible, enabled and worded how. Button clicks go to the model, and their effect comes
 * back as published fields, which the coalescer turns into a refresh. The rows have a path of
 * their own: showRows() is called by refresh() and by the one-second ticker, and rebuilds the grid
 * when the texts differ from the cached rows_. The primary button's enabled state also depends on
 * the typed text, so updatePrimary() runs on each edit too.
 */
#include "app/sheets/goal_sheet.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/controls/text_colour.h"
#include "app/sheets/goal_sheet_texts.h"
#include "app/sheets/sheet_parts.h"
#include "app/style/quv_colors.h"
#include "engine/base/text.h"

namespace quv::app {

namespace texts = goal_sheet_texts;
using sheet_parts::text;

namespace {

// Created without a parent; the layout it is added to gives it one. Auto-default is off so that
// Return stays with the primary button.
QPushButton* button(std::string_view words, const char* name) {
  auto* b = new QPushButton(text(words));
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

GoalSheet::GoalSheet(AppModel& model, const ViewEnv& view, QWidget* parent)
    : QDialog(parent), model_(model), view_(view) {
  QVBoxLayout* column = sheet_parts::sheetColumn(this, view_, "goalSheet", sheetWidth, texts::symbol, texts::title);
  column->setSizeConstraint(QLayout::SetMinAndMaxSize);
  QLabel* explanation = sheet_parts::label(view_, TextStyle::callout, "explanation", true);
  explanation->setText(text(texts::explanation));
  column->addWidget(explanation);

  // The rows and the goal buttons each get a container widget, so that refresh() can hide a whole
  // group with one call.
  rowsBox_ = new QWidget;
  rowsBox_->setObjectName(QStringLiteral("goalRows"));
  grid_ = new QGridLayout(rowsBox_);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(12);
  grid_->setVerticalSpacing(4);
  grid_->setColumnStretch(1, 1);
  column->addWidget(rowsBox_);
  goalButtons_ = new QWidget;
  goalButtons_->setObjectName(QStringLiteral("goalButtons"));
  auto* goalRow = new QHBoxLayout(goalButtons_);
  goalRow->setContentsMargins(0, 0, 0, 0);
  pause_ = button(texts::pause, "pauseButton");
  resume_ = button(texts::resume, "resumeButton");
  clear_ = button(texts::clear, "clearButton");
  clear_->setProperty("destructive", true);
  goalRow->addWidget(pause_);
  goalRow->addWidget(resume_);
  goalRow->addWidget(clear_);
  goalRow->addStretch(1);
  column->addWidget(goalButtons_);
  noGoal_ = sheet_parts::label(view_, TextStyle::body, "noGoal", true);
  noGoal_->setText(text(texts::noGoal));
  column->addWidget(noGoal_);

  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  fieldLabel_ = sheet_parts::label(view_, TextStyle::callout, "fieldLabel", false);
  column->addWidget(fieldLabel_);
  field_ = new DirectiveField(nullptr, fieldMaxLines);
  field_->setObjectName(QStringLiteral("objective"));
  field_->setPlaceholderText(text(texts::fieldPrompt));
  field_->setFont(view_.fonts.font(TextStyle::body));
  fieldLabel_->setBuddy(field_);
  column->addWidget(field_);
  QLabel* note = sheet_parts::label(view_, TextStyle::caption, "budgetNote", true);
  note->setText(text(texts::budgetNote));
  column->addWidget(note);

  auto* bottom = new QHBoxLayout;
  close_ = button(texts::close, "closeButton");
  bottom->addWidget(close_);
  bottom->addStretch(1);
  primary_ = new QPushButton;
  primary_->setObjectName(QStringLiteral("primaryButton"));
  primary_->setDefault(true);
  bottom->addWidget(primary_);
  column->addLayout(bottom);
  runningNote_ = sheet_parts::label(view_, TextStyle::caption, "runningNote", true);
  runningNote_->setText(text(texts::runningNote));
  column->addWidget(runningNote_);

  connect(pause_, &QPushButton::clicked, this, [this] { model_.pauseGoal(); });
  // Resuming closes the sheet, whereas pausing and clearing leave it open to show the changed
  // state.
  connect(resume_, &QPushButton::clicked, this, [this] {
    model_.resumeGoal();
    accept();
  });
  connect(clear_, &QPushButton::clicked, this, [this] { model_.clearGoal(); });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(primary_, &QPushButton::clicked, this, &GoalSheet::setGoal);
  connect(field_, &QPlainTextEdit::textChanged, this, [this] { updatePrimary(); });
  // The text field handles Return itself, so the dialog's default button does not see it there.
  // Passing the signal on as a click gives the key the same path as the mouse.
  connect(field_, &DirectiveField::returnPressed, this, [this] {
    if (primary_->isEnabled()) primary_->click();
  });
  // Marks just the fields that the status, the run state and the selection are drawn from. If
  // refresh() comes to read something else, its field has to be added here or the sheet will go
  // stale.
  connect(&model_.publisher(), &Publisher::changed, this, [this](Field field) {
    if (field.is(SessionsField::goalSnapshots) || field.is(SessionsField::runs) || field.is(SessionsField::runStart) ||
        field.is(SessionsField::selectedID) || field.is(SessionsField::sessions)) {
      coalescer_.mark(field);
    }
  });
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { refresh(); });
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] {
    // A new scheme leaves the row texts equal, so showRows() would return early and keep labels in
    // the old colour. Emptying the cache makes the comparison fail and the labels are built again.
    rows_.clear();
    refresh();
  });
  refresh();
  field_->setFocus();
}

// Waits until the sheet is shown to ask for the controller. The constructor's refresh may have
// found no goal by then; the published snapshot brings a further refresh through the connection
// made there.
void GoalSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Makes the session's controller when it has none, which publishes its snapshot.
  if (const std::optional<SessionMeta> selected = model_.selectedMeta()) (void)model_.goalController(*selected);
}

std::optional<goals::GoalSnapshot> GoalSheet::snapshot() const { return model_.selectedGoal(); }

// A missing snapshot and a snapshot without a record both count as having no goal, and refresh()
// takes its hasGoal from this.
std::optional<goals::GoalStatus> GoalSheet::status() const {
  const auto shown = snapshot();
  if (!shown || !shown->record) return std::nullopt;
  return shown->record->status;
}

std::optional<WallTime> GoalSheet::rowsRunStart() const {
  // An empty status compares unequal to active, so a session without a goal ends here too.
  if (!model_.isRunning() || status() != goals::GoalStatus::active) return std::nullopt;
  return *model_.state().runStart;
}

void GoalSheet::refresh() {
  const std::optional<goals::GoalStatus> current = status();
  const bool hasGoal = current.has_value();
  const bool running = model_.isRunning();
  rowsBox_->setVisible(hasGoal);
  goalButtons_->setVisible(hasGoal);
  noGoal_->setVisible(!hasGoal);
  // During a run with a paused goal both buttons are off: pause needs an active goal, and resume
  // needs the run to be over.
  pause_->setEnabled(current == goals::GoalStatus::active);
  resume_->setEnabled(!running && (current == goals::GoalStatus::paused || current == goals::GoalStatus::complete ||
                                   current == goals::GoalStatus::impossible));
  // Needs no condition, because the box around it is hidden while there is no goal.
  clear_->setEnabled(true);
  fieldLabel_->setText(text(hasGoal ? texts::fieldReplace : texts::fieldNew));
  primary_->setText(text(hasGoal ? texts::replace : texts::start));
  runningNote_->setVisible(running);
  updatePrimary();

  // One timer, only while a run goes on with an active goal; it rebuilds the rows and nothing else.
  const bool tick = rowsRunStart().has_value();
  // A ticker that already runs is left alone. Starting it anew on each refresh would restart its
  // second, and frequent changes during a run could keep it from firing.
  if (tick && !ticker_.active()) {
    ticker_ = model_.env().timers->every(std::chrono::seconds(1), this, [this] { showRows(); });
  } else if (!tick) {
    ticker_.stop();
  }
  showRows();
  sheet_parts::recolour(view_, this);
}

void GoalSheet::showRows() {
  const auto shown = snapshot();
  std::vector<goal_text::Row> rows =
      goal_text::rows(shown ? &*shown : nullptr, model_.env().clock->now(), rowsRunStart());
  // Skips the rebuild when nothing changed, which also keeps text the user has selected in a
  // value. Each row puts two labels in the grid, so 4 rows must give a count of 8; the count check
  // makes sure that the grid really holds what the cache says.
  if (rows == rows_ && grid_->count() == static_cast<int>(2 * rows.size())) return;
  rows_ = std::move(rows);
  // takeAt() hands over the layout item, but the item does not own its label. Deleting the item
  // alone would leave the old label standing in rowsBox_.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QColor secondary = view_.appearance->resolve(QuvColors::secondary);
  const QFont font = view_.fonts.font(TextStyle::callout);
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    auto* label = new QLabel(QString::fromStdString(rows_[i].label));
    label->setObjectName(QStringLiteral("rowLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    setTextColour(label, secondary);
    auto* value = new QLabel(QString::fromStdString(rows_[i].value));
    value->setObjectName(QStringLiteral("rowValue"));
    // Plain text keeps characters such as < in a value from being read as markup.
    value->setTextFormat(Qt::PlainText);
    value->setFont(font);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    grid_->addWidget(label, i, 0, Qt::AlignRight | Qt::AlignTop);
    grid_->addWidget(value, i, 1);
  }
}

// Needs text that is more than blanks, no run in progress and a selected session. Three spaces,
// for example, leave the button disabled.
void GoalSheet::updatePrimary() {
  const bool typed = !text::isBlank(field_->toPlainText().toStdString());
  primary_->setEnabled(typed && !model_.isRunning() && model_.selectedMeta().has_value());
}

void GoalSheet::setGoal() {
  // Repeats the check for calls that arrive while the button is disabled.
  if (!primary_->isEnabled()) return;
  model_.setGoal(field_->toPlainText().toStdString());
  // Comes after the text has been read for the model. Clearing emits textChanged, so
  // updatePrimary() disables the button and the same goal cannot be sent twice.
  field_->clear();
  accept();
}

}  // namespace quv::app
