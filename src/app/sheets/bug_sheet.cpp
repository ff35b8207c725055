/*
 * Builds the sheet's widgets once and afterwards draws them from a few state fields: the loaded
 * items, the picked id, the error, the note and the writing and busy flags. User actions and
 * answers change those fields and then call redraw(), which works out visibility, texts and
 * enabled states afresh, so one step need not undo another's widget changes. load() and sending()
 * are coroutines that mark the sheet busy, wait for the dispatch model and stop if the sheet has
 * gone meanwhile. A filed report runs from the form's send callback through sending() to
 * reported(), which closes the form and reloads the list.
 */
#include "app/sheets/bug_sheet.h"

#include <QtCore/QPointer>
#include <QtCore/QTimeZone>
#include <QtGui/QKeySequence>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include "app/controls/text_colour.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/sheets/bug_list.h"
#include "app/sheets/bug_report_form.h"
#include "app/sheets/sheet_parts.h"
#include "app/style/quv_colors.h"
#include "core/settings/feedback_kind.h"
#include "core/settings/quv_strings.h"
#include "core/status/bug_text.h"
#include "core/status/dispatch_text.h"

namespace quv::app {
namespace {

// The values are page indices of listArea_, so their order must match the addWidget() calls in the
// constructor: the plain widget is 0, the spinner page 1, the empty page 2 and the table 3.
enum ListPage { blank, loading, empty, table };
constexpr int symbolSize = 18;

QString t(std::string_view key, const std::map<std::string, std::string>& values = {}) {
  return QString::fromStdString(QuvStrings::t(key, values));
}

// Push buttons in a dialog are auto-default unless told otherwise, and Return could then press one
// of these.
QPushButton* button(std::string_view key, const char* name) {
  auto* made = new QPushButton(t(key));
  made->setObjectName(QString::fromLatin1(name));
  made->setAutoDefault(false);
  return made;
}

}  // namespace

// newReport(), redraw() and load() use the labels, the table and the buttons without null checks,
// so they may run only at the end, once the widgets exist.
BugSheet::BugSheet(AppModel& model, const ViewEnv& view, bool fromSettings, QWidget* parent, std::string timeZone)
    : QDialog(parent),
      model_(model),
      view_(view),
      fromSettings_(fromSettings),
      timeZone_(timeZone.empty() ? QTimeZone::systemTimeZoneId().toStdString() : std::move(timeZone)),
      writing_(fromSettings) {
  setObjectName(QStringLiteral("bugSheet"));
  setWindowModality(Qt::WindowModal);
  setWindowTitle(t("desktop.bug.heading"));
  setFixedSize(fromSettings_ ? narrowWidth : wideWidth, sheetHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  titleSymbol_ = new QLabel;
  titleSymbol_->setObjectName(QStringLiteral("titleSymbol"));
  header->addWidget(titleSymbol_);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("titleText"));
  title_->setFont(view_.fonts.font(TextStyle::title3, QFont::DemiBold));
  header->addWidget(title_);
  header->addStretch(1);
  count_ = sheet_parts::label(view_, TextStyle::body, "count", true);
  count_->setWordWrap(false);
  header->addWidget(count_);
  column->addLayout(header);

  QLabel* intro = sheet_parts::label(view_, TextStyle::caption, "intro", true);
  intro->setText(t("desktop.mac.bug.intro"));
  column->addWidget(intro);

  body_ = new QVBoxLayout;
  body_->setSpacing(10);
  column->addLayout(body_, 1);

  listMode_ = new QWidget;
  auto* listColumn = new QVBoxLayout(listMode_);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(10);
  listArea_ = new QStackedWidget;
  listArea_->setObjectName(QStringLiteral("listArea"));
  listArea_->addWidget(new QWidget);
  auto* loadingPage = new QWidget;
  loadingPage->setObjectName(QStringLiteral("loading"));
  auto* loadingColumn = new QVBoxLayout(loadingPage);
  loadingColumn->addStretch(1);
  auto* spinner = new QProgressBar;
  // A range of 0 to 0 makes the bar a busy indicator without a measured value.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setMaximumWidth(160);
  loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
  QLabel* loadingText = sheet_parts::label(view_, TextStyle::body, "loadingText", true);
  loadingText->setText(t("desktop.bug.loading"));
  loadingText->setAlignment(Qt::AlignCenter);
  loadingColumn->addWidget(loadingText);
  loadingColumn->addStretch(1);
  listArea_->addWidget(loadingPage);
  auto* emptyPage = new QWidget;
  emptyPage->setObjectName(QStringLiteral("none"));
  auto* emptyColumn = new QVBoxLayout(emptyPage);
  emptyColumn->setSpacing(8);
  emptyColumn->addStretch(1);
  auto* tray = new QLabel;
  tray->setObjectName(QStringLiteral("noneSymbol"));
  if (view_.icons) {
    tray->setPixmap(view_.icons->pixmap("tray", QSize(28, 28), view_.appearance->resolve(QuvColors::secondary)));
  }
  emptyColumn->addWidget(tray, 0, Qt::AlignHCenter);
  QLabel* none = sheet_parts::label(view_, TextStyle::body, "noneText", true);
  none->setText(t("desktop.mac.bug.none"));
  none->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(none);
  emptyColumn->addStretch(1);
  listArea_->addWidget(emptyPage);
  table_ = new QTableView;
  table_->setObjectName(QStringLiteral("bugTable"));
  list_ = new BugListModel(view_, table_);
  table_->setModel(list_);
  table_->setItemDelegateForColumn(BugListModel::status, new BugStatusDelegate(view_, table_));
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  // The title column takes the width the others leave. It must lie outside the range of the loop
  // below, which would make it fixed again.
  table_->horizontalHeader()->setSectionResizeMode(BugListModel::title, QHeaderView::Stretch);
  for (int c = BugListModel::kind; c < BugListModel::columns; ++c) {
    table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
    table_->setColumnWidth(c, BugListModel::widths[c]);
  }
  // setModel() has to come first, since it creates the selection model listened to here. The row
  // number indexes items_ directly, so list_ must keep its rows in the order of items_: with row 2
  // selected, the id is that of (*items_)[2]. A row past the end leaves picked_ as it was.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
      picked_.reset();
    } else if (items_ && rows.front().row() < static_cast<int>(items_->size())) {
      picked_ = (*items_)[static_cast<std::size_t>(rows.front().row())].id;
    }
    pickedChanged();
  });
  listArea_->addWidget(table_);
  listColumn->addWidget(listArea_, 1);
  noteBox_ = new QGroupBox(t("desktop.mac.bug.noteHeading"));
  noteBox_->setObjectName(QStringLiteral("noteBox"));
  auto* noteColumn = new QVBoxLayout(noteBox_);
  noteText_ = sheet_parts::label(view_, TextStyle::body, "noteText", false);
  noteText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  noteColumn->addWidget(noteText_);
  listColumn->addWidget(noteBox_);
  noteLine_ = sheet_parts::label(view_, TextStyle::callout, "noteLine", true);
  listColumn->addWidget(noteLine_);
  body_->addWidget(listMode_, 1);

  errorLine_ = sheet_parts::label(view_, TextStyle::callout, "errorLine", false);
  errorLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(errorLine_);

  buttonRow_ = new QWidget;
  auto* buttons = new QHBoxLayout(buttonRow_);
  buttons->setContentsMargins(0, 0, 0, 0);
  close_ = button("desktop.dialog.close", "closeButton");
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(close_);
  refresh_ = button("desktop.bug.refresh", "refreshButton");
  refresh_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  connect(refresh_, &QPushButton::clicked, this, [this] { load(); });
  buttons->addWidget(refresh_);
  buttons->addStretch(1);
  new_ = button("desktop.mac.bug.newReport", "newButton");
  new_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  connect(new_, &QPushButton::clicked, this, &BugSheet::newReport);
  buttons->addWidget(new_);
  column->addWidget(buttonRow_);

  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { redraw(); });
  // The flag from the initialiser only says which mode to open in. newReport() sets it again along
  // with form_, so both change together.
  if (writing_) {
    writing_ = false;
    newReport();
  }
  redraw();
  // Without a dispatch model load() never suspends and runs to its end inside the constructor, so
  // nothing it needs may be set up after this call.
  load();
}

// A failed load keeps the items already shown and only adds the error. An earlier error is cleared
// here only once a load has succeeded, so it stays up during a retry.
QCoro::Task<> BugSheet::load() {
  QPointer self(this);
  auto* dispatch = dynamic_cast<DispatchModel*>(model_.topics().dispatch.get());
  setBusy(true);
  // Stands as the answer when the dispatch topic is not a DispatchModel, so that case takes the
  // same path as a failed request.
  std::expected<std::vector<BugItem>, BugFailure> answer =
      std::unexpected(BugFailure{BugError{BugError::Kind::noServer}});
  if (dispatch != nullptr) answer = co_await dispatch->loadBugs();
  // The sheet can be destroyed during the wait. The QPointer lives in the coroutine's frame and is
  // null then, so no member may be touched between the co_await and this test.
  if (!self) co_return;
  if (answer) {
    items_ = std::move(*answer);
    error_.reset();
    // Drops the pick if the new list no longer holds its id, so rowOf() below is asked only for a
    // report that is there.
    if (picked_ && std::ranges::none_of(*items_, [&](const BugItem& item) { return item.id == *picked_; })) {
      picked_.reset();
    }
    // If setItems() disturbs the table's selection, the selection handler overwrites picked_, so
    // the id is kept aside and put back. The row is then looked up anew: a report picked at row 0
    // is selected at row 1 if another now stands before it.
    const std::optional<std::string> keep = picked_;
    list_->setItems(*items_, model_.env().clock->now(), timeZone_);
    picked_ = keep;
    if (picked_) table_->selectRow(list_->rowOf(*picked_));
  } else {
    error_ = answer.error().describe();
  }
  setBusy(false);
}

// On failure the form stays open with what the user typed, and only the error line changes. The
// draft is taken by value so that it belongs to the coroutine and not to the caller.
QCoro::Task<> BugSheet::sending(BugDraft draft) {
  QPointer self(this);
  auto* dispatch = dynamic_cast<DispatchModel*>(model_.topics().dispatch.get());
  setBusy(true);
  std::expected<BugItem, BugFailure> answer = std::unexpected(BugFailure{BugError{BugError::Kind::noServer}});
  if (dispatch != nullptr) answer = co_await dispatch->reportBug(std::move(draft));
  if (!self) co_return;
  if (!answer) {
    error_ = QuvStrings::t("desktop.bug.sendFailed", {{"why", answer.error().describe()}});
    setBusy(false);
    co_return;
  }
  // Done before the list's reload starts, which is busy again until it ends.
  error_.reset();
  setBusy(false);
  reported(*answer);
}

// Clears the pick as well as the table's selection, so coming back to the list shows no old
// choice, and drops the note about the previous report.
void BugSheet::newReport() {
  error_.reset();
  note_.reset();
  picked_.reset();
  table_->clearSelection();
  writing_ = true;
  // The form gets its parent from body_->addWidget() below, which puts it under the sheet its
  // callbacks capture.
  form_ = new BugReportForm(view_, BugFormHost{.setError = [this](std::optional<std::string> e) { setError(std::move(e)); },
                                               .send = [this](BugDraft draft) { sending(std::move(draft)); },
                                               .cancel = [this] { cancelled(); },
                                               .appVersion = model_.version()});
  form_->setBusy(busy_);
  body_->addWidget(form_, 1);
  form_->titleField()->setFocus();
  redraw();
}

// Also runs after a report was filed. Escape during sending closes the form without stopping
// sending(), so form_ can already be null when reported() calls this.
void BugSheet::cancelled() {
  writing_ = false;
  error_.reset();
  if (form_ != nullptr) {
    // The call can come from the form's own cancel callback, so deleting at once would destroy an
    // object whose code is still running. It is hidden now, deleted from the event loop, and form_
    // is cleared so that redraw() no longer reaches it.
    form_->hide();
    form_->deleteLater();
    form_ = nullptr;
  }
  redraw();
}

// cancelled() leaves note_ alone, so the note set here lasts until the next newReport(). With 0
// images the plain text is used, with 2 the attachments text with n = 2.
void BugSheet::reported(const BugItem& item) {
  cancelled();
  const std::string kind = feedback_kind::label(feedback_kind::fromAPIKind(item.kind));
  const std::string status = bug_text::status(item.status);
  note_ = item.imageCount < 1 ? QuvStrings::t("desktop.bug.submitted", {{"kind", kind}, {"status", status}})
                              : QuvStrings::t("desktop.mac.bug.submittedAttachments",
                                              {{"kind", kind}, {"status", status}, {"n", std::to_string(item.imageCount)}});
  redraw();
  load();
}

// The Close button, Escape and the window's own close button end up here. In writing mode the
// first of them only returns to the list, and a second one closes the sheet.
void BugSheet::reject() {
  if (writing_) {
    cancelled();
    return;
  }
  QDialog::reject();
}

void BugSheet::setError(std::optional<std::string> error) {
  error_ = std::move(error);
  redraw();
}

void BugSheet::setBusy(bool busy) {
  busy_ = busy;
  redraw();
}

void BugSheet::pickedChanged() { redraw(); }

void BugSheet::redraw() {
  titleSymbol_->setProperty("symbol", writing_ ? QStringLiteral("ladybug") : QStringLiteral("tray.full"));
  if (view_.icons) {
    titleSymbol_->setPixmap(view_.icons->pixmap(writing_ ? "ladybug" : "tray.full", QSize(symbolSize, symbolSize),
                                                view_.appearance->resolve(QuvColors::ink)));
  }
  title_->setText(t(writing_ ? "desktop.bug.heading" : "desktop.mac.bug.mine"));
  count_->setVisible(!writing_ && items_.has_value());
  if (items_) count_->setText(t("desktop.mac.bug.count", {{"n", std::to_string(items_->size())}}));

  listMode_->setVisible(!writing_);
  // Before the first successful load an error shows the blank page, leaving the error line to
  // speak, and no error means loading. Once items_ is set, a later failure or reload keeps the
  // table or the empty page in view.
  if (!items_) {
    listArea_->setCurrentIndex(error_ ? ListPage::blank : ListPage::loading);
  } else {
    listArea_->setCurrentIndex(items_->empty() ? ListPage::empty : ListPage::table);
  }
  // Points into items_, so it is good only within this call. It stays null when nothing is picked,
  // and then the note box gives way to the note line, if there is a note.
  const BugItem* selected = nullptr;
  if (items_ && picked_) {
    for (const BugItem& item : *items_) {
      if (item.id == *picked_) {
        selected = &item;
        break;
      }
    }
  }
  noteBox_->setVisible(selected != nullptr);
  noteLine_->setVisible(selected == nullptr && note_.has_value());
  if (selected != nullptr) {
    // A written note is shown in the ink colour. Without one, a closed report says there is no
    // note and one with another status says it is not processed yet, both in the secondary colour.
    const bool has = !selected->note.empty();
    noteText_->setText(has                           ? QString::fromStdString(dispatch_text::multiline(selected->note))
                       : selected->status == "closed" ? t("desktop.mac.bug.noNote")
                                                      : t("desktop.mac.bug.notProcessed"));
    setTextColour(noteText_, view_.appearance->resolve(has ? QuvColors::ink : QuvColors::secondary));
  }
  if (note_) noteLine_->setText(QString::fromStdString(*note_));

  errorLine_->setVisible(error_.has_value());
  if (error_) errorLine_->setText(QString::fromStdString(dispatch_text::line(*error_)));
  setTextColour(errorLine_, view_.appearance->resolve(QuvColors::red));
  // Hiding the row also silences the buttons' shortcuts, so Ctrl+N cannot open a second form while
  // one is being written.
  buttonRow_->setVisible(!writing_);
  refresh_->setEnabled(!busy_);
  new_->setEnabled(!busy_);
  // The form has its own Send button, so the busy state is passed on with each redraw.
  if (form_ != nullptr) form_->setBusy(busy_);
  sheet_parts::recolour(view_, this);
}

}  // namespace quv::app
