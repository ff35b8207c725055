/*
 * Drives a form through three stages: reading the choices, a preview run and the create run.
 * `form_` and `options_` hold the state, and redraw() derives the widgets from them and from the
 * loading, busy and done flags. An edit writes one member of `form_` and calls formChanged(),
 * which drops a preview that no longer matches. load() and running() are coroutines that do their
 * blocking work on a worker, then check that the sheet still exists before they touch it. An
 * unreachable GitLab hands control to a reconnector, which calls load() again through
 * reconnectAttempt().
 */
#include "app/sheets/workflow_new_sheet.h"

#include <QtCore/QPointer>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/controls/text_colour.h"
#include "app/model/runtime/on_worker.h"
#include "app/sheets/sheet_parts.h"
#include "app/sheets/workflow_new_sheet_texts.h"
#include "app/style/quv_colors.h"
#include "core/composer/slash_texts.h"
#include "core/settings/quv_strings.h"
#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_failure.h"
#include "engine/workflow/newproject/workflow_new_options.h"
#include "engine/workflow/newproject/workflow_new_run.h"

namespace quv::app {
namespace {

namespace texts = workflow_new_sheet_texts;
using sheet_parts::text;
using Place = WorkflowNewForm::Place;

constexpr int columnSpacing = 10;
constexpr int goalMinLines = 2;
constexpr int goalMaxLines = 5;

// The form's rows, in order.
enum Row { nameRow, subdirRow, hostRow, placeRow, groupRow, newGroupRow, parentRow, agentRow, goalRow };

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string utf8(const QString& s) { return s.toStdString(); }

QPushButton* button(std::string_view words, const char* name) {
  auto* made = new QPushButton(text(words));
  made->setObjectName(QString::fromLatin1(name));
  // Auto-default buttons become the dialog's default when they get the focus; with this off, Enter
  // in a field goes to the create button alone.
  made->setAutoDefault(false);
  return made;
}

QLineEdit* field(std::string_view prompt, const char* name) {
  auto* made = new QLineEdit;
  made->setObjectName(QString::fromLatin1(name));
  made->setPlaceholderText(text(prompt));
  return made;
}

// A picker whose first entry stands for the empty value, then the values in order; `current` selected (the
// first entry when it is none of them).
void fillPicker(QComboBox* picker, std::string_view empty, const std::vector<std::string>& values,
                const std::string& current) {
  // Clearing and refilling emits currentIndexChanged, so the caller must have `filling_` set, or
  // the picker's handler would write passing values into the form.
  picker->clear();
  picker->addItem(text(empty), QString());
  for (const std::string& value : values) picker->addItem(qs(value), qs(value));
  // With the values "a" and "b", "b" is found at index 2, since index 0 is the empty entry. A
  // value that is not in the list gives -1 and falls back to index 0.
  const int at = picker->findData(qs(current));
  picker->setCurrentIndex(at < 0 ? 0 : at);
}

// Reads the data, not the words shown, so the first entry gives an empty string, as does a picker
// with nothing selected.
std::string pickerValue(const QComboBox* picker) { return utf8(picker->currentData().toString()); }

}  // namespace

WorkflowNewSheet::Engine WorkflowNewSheet::engine() {
  return Engine{
      .options = [](const Env& env, const std::optional<std::string>& host,
                    std::stop_token stop) { return workflow::workflow_new::options(env, host, stop); },
      .run = [](const Env& env, const Request& request,
                std::stop_token stop) { return workflow::workflow_new::run(env, request, stop); },
      .jitter = {},
  };
}

WorkflowNewSheet::WorkflowNewSheet(AppModel& model, const ViewEnv& view, WorkflowNewForm form, QWidget* parent,
                                   Engine engine)
    : QDialog(parent), model_(model), view_(view), engine_(std::move(engine)), form_(std::move(form)) {
  const Engine own = WorkflowNewSheet::engine();
  // Missing calls are filled in one by one, so a caller may replace just one of them. `jitter` may
  // stay empty.
  if (!engine_.options) engine_.options = own.options;
  if (!engine_.run) engine_.run = own.run;
  // The order matters: redraw() and load() use the widgets build() makes. load() runs on this
  // thread up to its first wait, and dropping the returned task does not cancel it.
  build();
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { recolour(); });
  redraw();
  load(std::nullopt);
}

WorkflowNewSheet::~WorkflowNewSheet() {
  // This reaches load() alone, which passes the token to its worker. running() does not use it.
  stop_.request_stop();
  if (reconnector_) reconnector_->stop();
}

void WorkflowNewSheet::build() {
  QVBoxLayout* column = sheet_parts::sheetColumn(this, view_, "workflowNewSheet", sheetWidth, texts::symbol, texts::title);
  column->setSpacing(columnSpacing);
  column->setAlignment(Qt::AlignTop);

  QLabel* note = sheet_parts::label(view_, TextStyle::callout, "workflowNewNote", true);
  note->setText(text(texts::note));
  column->addWidget(note);

  loadingRow_ = new QWidget;
  loadingRow_->setObjectName(QStringLiteral("loadingRow"));
  auto* loadingLayout = new QHBoxLayout(loadingRow_);
  loadingLayout->setContentsMargins(0, 0, 0, 0);
  auto* loadingSpinner = new QProgressBar;
  // A range of 0 to 0 makes the bar show endless motion in place of a percentage.
  loadingSpinner->setRange(0, 0);
  loadingSpinner->setTextVisible(false);
  loadingSpinner->setFixedSize(60, 6);
  loadingLayout->addWidget(loadingSpinner);
  QLabel* reading = sheet_parts::label(view_, TextStyle::body, "loadingText", false);
  reading->setText(text(texts::reading));
  loadingLayout->addWidget(reading, 1);
  column->addWidget(loadingRow_);

  problem_ = sheet_parts::label(view_, TextStyle::body, "problemText", false);
  column->addWidget(problem_);

  formBox_ = buildForm();
  formBox_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  column->addWidget(formBox_);

  linesView_ = new QPlainTextEdit;
  linesView_->setObjectName(QStringLiteral("reportLines"));
  linesView_->setReadOnly(true);
  linesView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  linesView_->setLineWrapMode(QPlainTextEdit::NoWrap);
  linesView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  linesView_->setFont(view_.fonts.fixed(TextStyle::caption));
  linesView_->setMinimumHeight(linesMinHeight);
  linesView_->setMaximumHeight(linesMaxHeight);
  column->addWidget(linesView_);

  summaryLabel_ = sheet_parts::label(view_, TextStyle::callout, "summaryText", false);
  summaryLabel_->setFont(view_.fonts.font(TextStyle::callout, QFont::Medium));
  column->addWidget(summaryLabel_);

  column->addStretch(1);
  auto* buttons = new QHBoxLayout;
  cancel_ = button(texts::cancel, "cancelButton");
  connect(cancel_, &QPushButton::clicked, this, &WorkflowNewSheet::reject);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  spinner_ = new QProgressBar;
  spinner_->setObjectName(QStringLiteral("busySpinner"));
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setFixedSize(40, 6);
  buttons->addWidget(spinner_);
  preview_ = button(texts::preview, "previewButton");
  connect(preview_, &QPushButton::clicked, this, [this] { run(true); });
  buttons->addWidget(preview_);
  create_ = button(texts::create, "createButton");
  // Enter clicks the default button only while it is enabled, so it does nothing until redraw()
  // enables the create button.
  create_->setDefault(true);
  connect(create_, &QPushButton::clicked, this, [this] { run(false); });
  buttons->addWidget(create_);
  column->addLayout(buttons);

  hint_ = sheet_parts::label(view_, TextStyle::caption, "hintText", true);
  column->addWidget(hint_);

  recolour();
}

QWidget* WorkflowNewSheet::buildForm() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("workflowNewForm"));
  rows_ = new QFormLayout(box);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

  name_ = boundField(texts::namePrompt, "nameField", &WorkflowNewForm::name);
  rows_->addRow(text(texts::name), name_);

  subdir_ = new QCheckBox;
  subdir_->setObjectName(QStringLiteral("subdirToggle"));
  connect(subdir_, &QCheckBox::toggled, this, [this](bool on) {
    // setChecked() in fillForm() emits toggled too; the flag keeps that from counting as an edit.
    if (filling_) return;
    form_.subdir = on;
    formChanged();
  });
  // The checkbox spans both columns but still counts as one row, `subdirRow`, in the numbering
  // fillForm() uses.
  rows_->addRow(subdir_);

  auto* hostBox = new QWidget;
  hostBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* hostLayout = new QHBoxLayout(hostBox);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  hostValue_ = new QLabel;
  hostValue_->setObjectName(QStringLiteral("hostValue"));
  hostValue_->setTextFormat(Qt::PlainText);
  hostLayout->addWidget(hostValue_, 1);
  hostPicker_ = new QComboBox;
  hostPicker_->setObjectName(QStringLiteral("hostPicker"));
  connect(hostPicker_, &QComboBox::currentIndexChanged, this, [this] {
    if (filling_) return;
    form_.host = pickerValue(hostPicker_);
    formChanged();
    // The choices belong to a host, so a new host needs a new read. The form is updated first,
    // since hostArgument() takes the host from it and an existing preview has to go at once.
    load(hostArgument());
  });
  hostLayout->addWidget(hostPicker_, 1);
  rows_->addRow(text(texts::host), hostBox);

  auto* placeBox = new QWidget;
  placeBox->setObjectName(QStringLiteral("placePicker"));
  placeBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* placeLayout = new QHBoxLayout(placeBox);
  placeLayout->setContentsMargins(0, 0, 0, 0);
  placeLayout->setSpacing(0);
  place_ = new QButtonGroup(this);
  place_->setExclusive(true);
  for (const Place place : WorkflowNewForm::places) {
    auto* segment = button(WorkflowNewForm::placeLabel(place), "placeSegment");
    segment->setCheckable(true);
    segment->setProperty("place", QString::fromLatin1(WorkflowNewForm::placeText(place).data()));
    // The button's id is the enum value, which the click handler casts back and fillForm() uses to
    // find the segment. The values must not be negative: QButtonGroup takes -1 as a request to
    // assign an id itself.
    place_->addButton(segment, static_cast<int>(place));
    placeLayout->addWidget(segment);
  }
  placeLayout->addStretch(1);
  // idClicked comes from clicks, not from setChecked(), so this handler needs no check of
  // `filling_`.
  connect(place_, &QButtonGroup::idClicked, this, [this](int id) {
    form_.place = static_cast<Place>(id);
    formChanged();
  });
  rows_->addRow(text(texts::place), placeBox);

  group_ = boundPicker("groupPicker", &WorkflowNewForm::group);
  rows_->addRow(text(texts::group), group_);

  newGroup_ = boundField({}, "newGroupField", &WorkflowNewForm::newGroup);
  rows_->addRow(text(texts::newGroup), newGroup_);

  parent_ = boundPicker("parentPicker", &WorkflowNewForm::parent);
  rows_->addRow(text(texts::parent), parent_);

  agent_ = boundField(texts::agentPrompt, "agentField", &WorkflowNewForm::agent);
  rows_->addRow(text(texts::agent), agent_);

  goal_ = new QPlainTextEdit;
  goal_->setObjectName(QStringLiteral("goalField"));
  goal_->setPlaceholderText(text(texts::goalPrompt));
  goal_->setTabChangesFocus(true);
  connect(goal_, &QPlainTextEdit::textChanged, this, [this] {
    // Two to five lines high, growing with the text.
    const int lines = std::clamp(static_cast<int>(goal_->document()->size().height()), goalMinLines, goalMaxLines);
    const QMargins margins = goal_->contentsMargins();
    goal_->setFixedHeight(lines * goal_->fontMetrics().lineSpacing() + 2 * static_cast<int>(goal_->document()->documentMargin()) +
                          margins.top() + margins.bottom() + 2 * goal_->frameWidth());
    if (filling_) return;
    form_.goal = utf8(goal_->toPlainText());
    formChanged();
  });
  rows_->addRow(text(texts::goal), goal_);
  return box;
}

// Uses textEdited, which setText() does not emit, so fillForm() can write the field without
// setting off the handler.
QLineEdit* WorkflowNewSheet::boundField(std::string_view prompt, const char* name, std::string WorkflowNewForm::*member) {
  QLineEdit* made = field(prompt, name);
  connect(made, &QLineEdit::textEdited, this, [this, member](const QString& value) {
    form_.*member = utf8(value);
    formChanged();
  });
  return made;
}

// currentIndexChanged is also emitted when the code changes the picker, so unlike boundField()
// this handler must check `filling_`.
QComboBox* WorkflowNewSheet::boundPicker(const char* name, std::string WorkflowNewForm::*member) {
  auto* made = new QComboBox;
  made->setObjectName(QString::fromLatin1(name));
  connect(made, &QComboBox::currentIndexChanged, this, [this, made, member] {
    if (filling_) return;
    form_.*member = pickerValue(made);
    formChanged();
  });
  return made;
}

// An empty host is turned into "no host", the same argument the constructor's first read uses.
std::optional<std::string> WorkflowNewSheet::hostArgument() const {
  if (form_.host.empty()) return std::nullopt;
  return form_.host;
}

void WorkflowNewSheet::formChanged() {
  // The whole form is compared. After a preview for the name "a", typing "ab" drops it, and going
  // back to "a" does not bring it back: a new preview is needed.
  if (previewed_ && *previewed_ != form_) previewed_.reset();
  redraw();
}

QCoro::Task<> WorkflowNewSheet::load(std::optional<std::string> host) {
  QPointer self(this);
  std::optional<Env> env = model_.workflowNewEnv();
  // With no environment there is nothing to read, so the problem text stands where the form would
  // be and no worker is started.
  if (!env) {
    options_.problem = std::string(slash_commands::noSession);
    loading_ = false;
    redraw();
    co_return;
  }
  loading_ = true;
  redraw();
  // The worker gets its own copies of the environment, the host and the function, so it doesn't
  // touch the sheet, which may be deleted meanwhile.
  auto read = [env = std::move(*env), host, options = engine_.options](std::stop_token stop) {
    return options(env, host, stop);
  };
  std::optional<Options> got = co_await onWorker(*model_.env().workers, this, std::move(read), stop_.get_token());
  // Nothing of the sheet may be used after the wait until `self` is checked; it lives in the
  // coroutine's frame, not in the sheet.
  if (!self || !got) co_return;
  options_ = std::move(*got);
  // Fills in just an empty host, so a host the user chose is not replaced by the one the read
  // reports.
  if (form_.host.empty()) form_.host = options_.host;
  if (!options_.canPersonal && form_.place == Place::personal) {
    // Leaves a place the user can't use: for an existing group when at least one is on offer,
    // otherwise for a new group.
    form_.place = options_.creatable.empty() ? Place::newGroup : Place::group;
  }
  loading_ = false;
  // formChanged() and not a bare redraw(), because the lines above may have changed the form and
  // so outdated a preview.
  formChanged();
  // This also runs when the read is itself a retry, so the reconnector is told of the loss during
  // its own attempt, before that attempt returns `failed`.
  if (options_.problem == workflow::gitlab::unreachableText) ensureReconnector().connectionLost();
}

// Makes the reconnector once and keeps it for later losses. Its attempt goes through a QPointer,
// so one that starts after the sheet is gone ends in settled() and not in a deleted object.
Reconnector& WorkflowNewSheet::ensureReconnector() {
  if (!reconnector_) {
    QPointer self(this);
    reconnector_ = std::make_unique<Reconnector>(
        model_.connectionEvents(), *model_.env().timers,
        Reconnector::Calls{
            .attempt = [self](std::stop_token) { return self ? self->reconnectAttempt() : settled(); },
            .refreshToken = {},
            .signInNeeded = {},
            .report = {},
        },
        engine_.jitter);
  }
  return *reconnector_;
}

// Static, as it stands in for an attempt when there is no sheet left; `success` tells the
// reconnector that there is nothing more to retry.
QCoro::Task<ReconnectAttemptResult> WorkflowNewSheet::settled() { co_return ReconnectAttemptResult::success; }

QCoro::Task<ReconnectAttemptResult> WorkflowNewSheet::reconnectAttempt() {
  QPointer self(this);
  co_await load(hostArgument());
  if (!self) co_return ReconnectAttemptResult::success;
  // Only the unreachable text counts as a failure. Any other problem, such as having no session,
  // is reported as success, since the retries are for a lost connection.
  co_return options_.problem == workflow::gitlab::unreachableText ? ReconnectAttemptResult::failed
                                                                  : ReconnectAttemptResult::success;
}

void WorkflowNewSheet::run(bool plan) {
  if (busy_ || done_) return;
  std::optional<Env> env = model_.workflowNewEnv();
  if (!env) return;
  // The session is taken when the run starts, so the notice goes to that one even if the user
  // selects another meanwhile.
  const std::optional<std::string> session = *model_.state().selectedID;
  Request request = form_.request(options_, plan);
  busy_ = true;
  summary_ = std::string(plan ? texts::checking : texts::creating);
  redraw();
  // The form is passed by value: the copy is what this run really checked, whatever becomes of
  // `form_` before it ends.
  running(std::move(*env), std::move(request), form_, plan, session.value_or(std::string()));
}

QCoro::Task<> WorkflowNewSheet::running(Env env, Request request, WorkflowNewForm asked, bool plan,
                                        std::string session) {
  QPointer self(this);
  // The run is the model's work, not the sheet's: it goes on when the sheet closes, and its notice is told
  // through what is taken here.
  QPointer<AppModel> model(&model_);
  auto work = [env = std::move(env), request = std::move(request), run = engine_.run](std::stop_token stop) {
    return run(env, request, stop);
  };
  // The model is the context here, and no stop token is passed, whereas load() gives the sheet and
  // its token. That is what lets a run outlive the sheet.
  std::optional<Report> got = co_await onWorker(*model_.env().workers, &model_, std::move(work));
  if (!model || !got) co_return;
  const bool passed = got->status() == workflow::WorkflowCheckResult::Status::passed;
  std::string summary = WorkflowNewForm::summary(*got, plan);
  // Comes before the check of `self`, so the session is told of a passed create run even when the
  // sheet has gone. Previews and failed runs send no notice.
  if (!plan && passed && !session.empty()) {
    model->sessionNotice(session, std::string(texts::noticeStart) + summary);
  }
  if (!self) co_return;
  lines_ = WorkflowNewForm::lines(*got);
  summary_ = std::move(summary);
  // Only a passed preview leaves something to approve. A failed preview or a create run clears it,
  // so after a failed create the user must preview again.
  previewed_ = plan && passed ? std::optional(std::move(asked)) : std::nullopt;
  // A run that made the project but failed later also ends the sheet's work, because a second run
  // would try to create the same project again. If nothing was created, the form stays open for
  // another try.
  if (!plan && (passed || got->created)) done_ = true;
  busy_ = false;
  redraw();
}

// Escape and the window's own close button arrive here too, so a busy sheet can't be dismissed by
// any of them.
void WorkflowNewSheet::reject() {
  if (busy_) return;
  QDialog::reject();
}

void WorkflowNewSheet::hideEvent(QHideEvent* event) {
  if (reconnector_) reconnector_->stop();
  QDialog::hideEvent(event);
}

void WorkflowNewSheet::fillForm() {
  // Set for the whole method, so the signals from the writes below are not taken for edits;
  // without it they would call redraw() and so come back here.
  filling_ = true;
  // Text is written only when it differs, here and in the fields below: setting it on each
  // keystroke would move the cursor to the end.
  if (name_->text() != qs(form_.name)) name_->setText(qs(form_.name));
  subdir_->setChecked(form_.subdir);
  subdir_->setText(text(texts::subdirStart) + (form_.name.empty() ? text(texts::subdirNoName) : qs(form_.name)) +
                   text(texts::subdirEnd));

  // The picker is for two hosts or more. With one or none, a plain label shows the host, followed
  // by the user when that is known.
  const bool picking = options_.hosts.size() >= 2;
  hostValue_->setVisible(!picking);
  hostPicker_->setVisible(picking);
  QString shown = qs(options_.host);
  if (!options_.user.empty()) shown += text(texts::userJoin) + qs(options_.user);
  hostValue_->setText(shown);
  if (picking) fillPicker(hostPicker_, texts::choose, options_.hosts, form_.host);

  if (QAbstractButton* segment = place_->button(static_cast<int>(form_.place))) segment->setChecked(true);
  // Rows are addressed by number, so the `Row` enum must follow the order of the addRow() calls in
  // buildForm(): name is 0, the checkbox 1, and group 4. Hiding a row hides its label too.
  rows_->setRowVisible(groupRow, form_.place == Place::group);
  rows_->setRowVisible(newGroupRow, form_.place == Place::newGroup);
  rows_->setRowVisible(parentRow, form_.place == Place::newGroup);
  fillPicker(group_, texts::choose, options_.creatable, form_.group);
  if (newGroup_->text() != qs(form_.newGroup)) newGroup_->setText(qs(form_.newGroup));
  fillPicker(parent_, texts::topLevel, options_.parents, form_.parent);
  if (agent_->text() != qs(form_.agent)) agent_->setText(qs(form_.agent));
  if (goal_->toPlainText() != qs(form_.goal)) goal_->setPlainText(qs(form_.goal));
  filling_ = false;
}

// Can be called at any time after build(), as it sets each widget from the current state and keeps
// nothing from the call before.
void WorkflowNewSheet::redraw() {
  fillForm();
  const std::optional<std::string_view> formProblem = form_.problem(options_);
  const bool problemShown = !loading_ && !options_.problem.empty();
  loadingRow_->setVisible(loading_);
  problem_->setVisible(problemShown);
  if (problemShown) {
    // The unreachable text is replaced by a waiting message, because the reconnector is to read
    // again without the user's help.
    problem_->setText(options_.problem == workflow::gitlab::unreachableText
                          ? qs(QuvStrings::t(texts::waitingKey, {}, "ko"))
                          : qs(options_.problem));
  }
  // The loading row, the problem and the form exclude one another: the form needs both a finished
  // read and no problem.
  formBox_->setVisible(!loading_ && options_.problem.empty());
  formBox_->setEnabled(!busy_ && !done_);

  linesView_->setVisible(!lines_.empty());
  std::string joined;
  // The break goes before every line but the first, so "a" and "b" give "a", a line break and "b",
  // with no empty line at the end.
  for (std::size_t i = 0; i < lines_.size(); ++i) joined += (i == 0 ? "" : "\n") + lines_[i];
  // Writing the same text again would lose the user's selection and scroll position.
  if (linesView_->toPlainText() != qs(joined)) linesView_->setPlainText(qs(joined));
  summaryLabel_->setVisible(!summary_.empty());
  summaryLabel_->setText(qs(summary_));

  cancel_->setText(text(done_ ? texts::close : texts::cancel));
  cancel_->setEnabled(!busy_);
  spinner_->setVisible(busy_);
  preview_->setEnabled(!busy_ && !done_ && !loading_ && !formProblem);
  // This ties creating to the preview: the stored form must equal the current one. The comparison
  // also covers a form that a read changed while the preview was running.
  create_->setEnabled(!busy_ && !done_ && previewed_ && *previewed_ == form_);
  // The hint tells what is wrong with the form, so it is shown only while the form itself is on
  // show and can still be used.
  const bool hinted = formProblem && !loading_ && options_.problem.empty() && !done_;
  hint_->setVisible(hinted);
  hint_->setText(hinted ? text(*formProblem) : QString());
}

void WorkflowNewSheet::recolour() {
  sheet_parts::recolour(view_, this);
  // Comes after the general pass, so that red is the colour the problem text ends up with.
  setTextColour(problem_, view_.appearance->resolve(QuvColors::red));
}

}  // namespace quv::app
