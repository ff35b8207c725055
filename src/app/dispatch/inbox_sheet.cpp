/*
 * Moves one sheet between a list of unread requests and the single request opened from it. The
 * constructor builds both pages once, and redraw() shows the one that inbox_ and reading_ call
 * for, so a method changes the fields first and redraws after. Service calls are coroutines; after
 * a wait they check that the sheet still exists and its driver is open before they touch a member.
 * done() and the destructor close the driver, so an answer that comes later changes nothing. The
 * list's selection feeds picked_ through the selection handler.
 */
#include "app/dispatch/inbox_sheet.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "app/dispatch/dispatch_sheet_texts.h"
#include "app/dispatch/dispatch_sheet_widgets.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/style/quv_colors.h"
#include "core/settings/quv_strings.h"
#include "core/status/dispatch_text.h"

namespace quv::app {

namespace texts = dispatch_sheet_texts;

namespace {

// Each list item carries its message id under this role. The visible row is a separate widget, so
// the id is the item's link back to inbox_.
constexpr int idRole = Qt::UserRole;

// Without the line breaks it begins and ends with.
std::string_view withoutOuterBreaks(std::string_view text) {
  // Only line breaks count, so outer spaces stay. For "\n\nhi\r\n" first is 2 and last is 3, which
  // gives the two characters "hi"; a text of breaks alone gives an empty view. The result points
  // into the caller's text and must not outlive it.
  const auto first = text.find_first_not_of("\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of("\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

InboxSheet::InboxSheet(AppModel& model, const ViewEnv& view, DispatchSheetOptions options, QWidget* parent)
    : QDialog(parent), model_(model), view_(view), driver_(new DispatchSheetDriver(model, std::move(options), this)) {
  setObjectName(QStringLiteral("inboxSheet"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(600, 440);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(10);

  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("title"));
  title_->setFont(view.fonts.font(TextStyle::title3, QFont::DemiBold));
  column->addWidget(title_);
  address_ = sheetLabel(view, QuvColors::secondary, TextStyle::caption, "address");
  column->addWidget(address_);

  body_ = new QStackedWidget;
  body_->setObjectName(QStringLiteral("body"));
  loading_ = loadingView(view);
  body_->addWidget(loading_);
  empty_ = sheetLabel(view, QuvColors::secondary, TextStyle::body, "empty");
  empty_->setText(qtext(texts::noUnread));
  empty_->setAlignment(Qt::AlignCenter);
  body_->addWidget(empty_);
  list_ = new QListWidget;
  list_->setObjectName(QStringLiteral("list"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setAlternatingRowColors(false);
  list_->setFrameShape(QFrame::StyledPanel);
  body_->addWidget(list_);
  detail_ = new QWidget;
  detail_->setObjectName(QStringLiteral("detail"));
  detailColumn_ = new QVBoxLayout(detail_);
  detailColumn_->setContentsMargins(0, 0, 0, 0);
  detailColumn_->setSpacing(6);
  body_->addWidget(detail_);
  column->addWidget(body_, 1);

  errorLabel_ = sheetLabel(view, QuvColors::danger, TextStyle::callout, "error");
  errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(errorLabel_);

  auto* buttons = new QHBoxLayout;
  close_ = new QPushButton(qtext(texts::close));
  close_->setObjectName(QStringLiteral("close"));
  close_->setAutoDefault(false);
  toSessions_ = new QPushButton(qtext(texts::toSessions));
  toSessions_->setObjectName(QStringLiteral("toSessions"));
  toSessions_->setToolTip(qtext(texts::toSessionsHelp));
  toSessions_->setAutoDefault(false);
  read_ = new QPushButton(qtext(texts::read));
  read_->setObjectName(QStringLiteral("read"));
  read_->setToolTip(qtext(texts::readHelp));
  instruct_ = new QPushButton(qtext(texts::instruct));
  instruct_->setObjectName(QStringLiteral("instruct"));
  instruct_->setToolTip(qtext(texts::instructHelp));
  buttons->addWidget(close_);
  buttons->addWidget(toSessions_);
  buttons->addStretch(1);
  buttons->addWidget(read_);
  buttons->addWidget(instruct_);
  column->addLayout(buttons);

  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(toSessions_, &QPushButton::clicked, this, &InboxSheet::toSessions);
  connect(read_, &QPushButton::clicked, this, &InboxSheet::read);
  connect(instruct_, &QPushButton::clicked, this, &InboxSheet::instruct);
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    const auto items = list_->selectedItems();
    // This handler is the one place that puts an id into picked_; a click and pick() both end
    // here.
    picked_ = items.isEmpty() ? std::nullopt : std::optional(items.front()->data(idRole).toString().toStdString());
    redraw();
  });
  connect(driver_, &DispatchSheetDriver::busyChanged, this, [this] { redraw(); });
  if (DispatchModel* dispatch = driver_->dispatch()) {
    // The address line shows the dispatch session, which can change while the sheet is open.
    connect(&dispatch->publisher, &Publisher::changed, this, [this](Field field) {
      if (field.is(DispatchField::dispatchSession)) redraw();
    });
  }

  // No answer has come yet, so this first redraw shows the loading page. The driver gets load()
  // last, when the widgets that load() fills and redraws exist.
  redraw();
  driver_->start(this, [this] { return load(); });
}

InboxSheet::~InboxSheet() {
  // While this destructor runs, a QPointer to the sheet is not yet cleared, so closed() is what
  // turns away a coroutine that resumes meanwhile.
  driver_->close();
  // The children go after this part of the sheet; what they signal while going must not reach it.
  list_->disconnect(this);
  driver_->disconnect(this);
  if (DispatchModel* dispatch = driver_->dispatch()) dispatch->publisher.disconnect(this);
}

void InboxSheet::done(int result) {
  // accept(), reject() and closing the window pass through here, so the driver is closed whichever
  // way the user leaves the sheet.
  driver_->close();
  QDialog::done(result);
}

// Returns true when the list arrived. The driver is given it at the start and accepting() awaits
// it after a key change, so it has to cope with a list and a pick that are already there.
QCoro::Task<bool> InboxSheet::load() {
  QPointer self(this);
  DispatchModel* dispatch = driver_->dispatch();
  if (!dispatch || driver_->closed()) co_return false;
  driver_->countLoad();
  auto running = driver_->begin();
  auto answer = co_await dispatch->loadInbox(driver_->stopToken());
  // self is tested first, because driver_ is reached through the sheet and cannot be read once
  // that is deleted.
  if (!self || driver_->closed()) co_return false;
  if (answer) {
    inbox_ = std::move(*answer);
    error_.reset();
    // fillList() works with the list's signals blocked, so the selection handler would not clear a
    // pick whose message has gone. It is dropped here instead.
    if (picked_ && std::none_of(inbox_->messages.begin(), inbox_->messages.end(),
                                [&](const DispatchMessage& m) { return m.id == *picked_; })) {
      picked_.reset();
    }
    fillList();
  } else {
    error_ = answer.error().describe();
    // Without any list the sheet would stay on the loading page, so an empty one is put in its
    // place. A list from an earlier load is kept, with the error shown under it.
    if (!inbox_) {
      inbox_ = DispatchInbox{};
      fillList();
    }
    driver_->loadFailed(answer.error());
  }
  redraw();
  co_return !error_.has_value();
}

void InboxSheet::read() {
  // busy() keeps a second call from starting beside a running one, and reading_ keeps an opened
  // request from being replaced.
  if (!picked_ || driver_->busy() || reading_) return;
  reading(*picked_);
}

// The id comes by value, so the coroutine owns its copy and does not depend on picked_, which a
// new selection may change during the wait.
QCoro::Task<> InboxSheet::reading(std::string id) {
  QPointer self(this);
  DispatchModel* dispatch = driver_->dispatch();
  if (!dispatch || driver_->closed()) co_return;
  auto running = driver_->begin();
  auto answer = co_await dispatch->readRequest(std::move(id), driver_->stopToken());
  if (!self || driver_->closed()) co_return;
  if (answer) {
    // redraw() derives the title, page and buttons from reading_. On failure it stays empty, so
    // the list remains in view with the error.
    reading_ = std::move(*answer);
    error_.reset();
    fillDetail(*reading_);
  } else {
    error_ = answer.error().describe();
  }
  redraw();
}

void InboxSheet::acceptKey(const std::string& id) {
  // The row's button passes only the message id, so the new key is looked up in the current
  // inbox_. An id that has left the list, or a message without a new key, ends here with no
  // effect.
  if (!inbox_ || driver_->busy() || reading_) return;
  const auto found = std::find_if(inbox_->messages.begin(), inbox_->messages.end(),
                                  [&](const DispatchMessage& m) { return m.id == id; });
  if (found == inbox_->messages.end() || !found->newKey) return;
  accepting(*found->newKey);
}

// The change comes by value because it is taken from inbox_, which the load at the end replaces.
QCoro::Task<> InboxSheet::accepting(DispatchMessage::NewKey change) {
  QPointer self(this);
  DispatchModel* dispatch = driver_->dispatch();
  if (!dispatch || driver_->closed()) co_return;
  {
    // The braces end running before load() calls begin() for itself.
    auto running = driver_->begin();
    co_await dispatch->acceptNewKey(std::move(change));
  }
  if (!self || driver_->closed()) co_return;
  co_await load();
}

void InboxSheet::toSessions() {
  // The model is fetched before reject() closes the driver. As the context object of the queued
  // call, it also makes Qt drop that call if the model is destroyed first.
  DispatchModel* dispatch = driver_->dispatch();
  reject();
  if (!dispatch) return;
  // After the dismissal has cleared the inbox's turn, on the next turn of the event loop.
  QMetaObject::invokeMethod(
      dispatch, [dispatch] { dispatch->dispatchSheet = DispatchSheet::sessions; }, Qt::QueuedConnection);
}

void InboxSheet::instruct() {
  if (!reading_) return;
  // The request is copied to the model before accept(), so it is already there when the end of the
  // dialog is signalled.
  if (DispatchModel* dispatch = driver_->dispatch()) dispatch->attachedRequest = *reading_;
  accept();
}

void InboxSheet::pick(const std::optional<std::string>& id) {
  // Clearing a selection runs the handler, which empties picked_; setCurrentRow() then runs it
  // again with the new id. An id that is not in the list therefore leaves nothing picked.
  list_->clearSelection();
  if (!id) return;
  for (int row = 0; row < list_->count(); ++row) {
    if (list_->item(row)->data(idRole).toString().toStdString() == *id) {
      list_->setCurrentRow(row);
      return;
    }
  }
}

QString InboxSheet::timeOf(const DispatchMessage& message) const {
  return QString::fromStdString(dispatch_text::time(message.createdAt, model_.env().clock->now(), driver_->timeZone()));
}

void InboxSheet::fillList() {
  // Unblocked, clear() could report an empty selection and wipe picked_, which the loop below
  // needs to select the same message again.
  const QSignalBlocker quiet(list_);
  list_->clear();
  if (!inbox_) return;
  for (const DispatchMessage& message : inbox_->messages) {
    auto* item = new QListWidgetItem(list_);
    item->setData(idRole, QString::fromStdString(message.id));
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 3, 6, 3);
    QLabel* sender = sheetLabel(view_, QuvColors::secondary, TextStyle::body, "sender");
    sender->setText(QString::fromStdString(dispatch_text::sender(message.from)));
    line->addWidget(sender);
    auto* title = new ElidedLabel(QString::fromStdString(dispatch_text::keyChanged(message) + dispatch_text::title(message)),
                                  Qt::ElideRight);
    title->setObjectName(QStringLiteral("rowTitle"));
    title->setTextFormat(Qt::PlainText);
    line->addWidget(title, 1);
    if (message.newKey) {
      auto* accept = new QPushButton(QString::fromStdString(QuvStrings::t(texts::acceptNewKeyKey)));
      accept->setObjectName(QStringLiteral("acceptKey"));
      accept->setToolTip(QString::fromStdString(QuvStrings::t(texts::acceptNewKeyHelpKey)));
      accept->setAutoDefault(false);
      // The id is captured by value, since message belongs to inbox_ and the next load replaces
      // that.
      connect(accept, &QPushButton::clicked, this, [this, id = message.id] { acceptKey(id); });
      line->addWidget(accept);
    }
    QLabel* time = sheetLabel(view_, QuvColors::secondary, TextStyle::caption, "time");
    time->setText(timeOf(message));
    line->addWidget(time);
    // An item does not measure the widget set on it, so the row's size is handed over explicitly.
    item->setSizeHint(row->sizeHint());
    list_->setItemWidget(item, row);
    if (picked_ && *picked_ == message.id) item->setSelected(true);
  }
}

// This only appends to detailColumn_ and removes nothing. That works because read() refuses once
// reading_ is set and nothing in the sheet empties it again, so a sheet lays out a single request.
void InboxSheet::fillDetail(const DispatchMessage& message) {
  const bool reply = message.kind == "reply";
  std::string head = std::string(reply ? texts::reply : texts::request) + std::string(texts::fromSession) +
                     dispatch_text::sender(message.from) + std::string(texts::dot) + timeOf(message).toStdString() +
                     dispatch_text::e2e(message);
  QLabel* header = sheetLabel(view_, QuvColors::secondary, TextStyle::caption, "detailHeader");
  header->setText(QString::fromStdString(head));
  detailColumn_->addWidget(header);
  if (!message.e2eWarning.empty()) {
    QLabel* warning = sheetLabel(view_, QuvColors::warning, TextStyle::caption, "keyWarning");
    warning->setText(QString::fromStdString(dispatch_text::keyWarning(message.e2eWarning)));
    detailColumn_->addWidget(warning);
  }
  QLabel* title = sheetLabel(view_, QuvColors::ink, TextStyle::headline, "detailTitle");
  title->setText(QString::fromStdString(dispatch_text::line(message.title)));
  title->setTextInteractionFlags(Qt::TextSelectableByMouse);
  detailColumn_->addWidget(title);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("detailScroll"));
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inside = new TintedBox(view_, 0.08, 6);
  auto* content = new QVBoxLayout(inside);
  content->setContentsMargins(8, 8, 8, 8);
  content->setSpacing(6);
  QLabel* body = sheetLabel(view_, QuvColors::ink, TextStyle::callout, "detailBody");
  // Replaces the proportional font from sheetLabel() with the fixed one of the same style, so text
  // aligned by spaces keeps its columns.
  body->setFont(view_.fonts.fixed(TextStyle::callout));
  body->setText(QString::fromStdString(dispatch_text::multiline(withoutOuterBreaks(message.body))));
  body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  content->addWidget(body);
  for (const DispatchMessage::Link& link : message.links) {
    QLabel* line = sheetLabel(view_, QuvColors::ink, TextStyle::caption, "link");
    line->setText(qtext(texts::linkPrefix) + QString::fromStdString(dispatch_text::line(link.label) + " " +
                                                                    dispatch_text::line(link.url)));
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content->addWidget(line);
  }
  // Keeps a short body at the top, as the resizable scroll area stretches the box to its full
  // height.
  content->addStretch(1);
  scroll->setWidget(inside);
  detailColumn_->addWidget(scroll, 1);

  QLabel* caution = sheetLabel(view_, QuvColors::secondary, TextStyle::caption, "outsideWarning");
  caution->setText(qtext(texts::outsideWarning));
  detailColumn_->addWidget(caution);
}

void InboxSheet::redraw() {
  const bool open = reading_.has_value();
  title_->setText(qtext(open ? texts::readingTitle : texts::inboxTitle));
  DispatchModel* dispatch = driver_->dispatch();
  address_->setText(qtext(texts::thisSession) +
                    QString::fromStdString(dispatch_text::address(dispatch ? *dispatch->dispatchSession
                                                                           : std::optional<DispatchSession>())));
  // An opened request wins over the list's state. Below it, a missing inbox_ means that no load
  // has finished yet, which is different from an inbox without messages.
  if (open) {
    body_->setCurrentWidget(detail_);
  } else if (!inbox_) {
    body_->setCurrentWidget(loading_);
  } else if (inbox_->messages.empty()) {
    body_->setCurrentWidget(empty_);
  } else {
    body_->setCurrentWidget(list_);
  }
  errorLabel_->setVisible(error_.has_value());
  errorLabel_->setText(error_ ? QString::fromStdString(dispatch_text::line(*error_)) : QString());

  close_->setToolTip(qtext(open ? texts::closeDetailHelp : texts::closeListHelp));
  toSessions_->setVisible(!open);
  read_->setVisible(!open);
  read_->setEnabled(picked_.has_value() && !driver_->busy());
  instruct_->setVisible(open);
  // Enter presses the default button, so the default moves along with the page: one of the two
  // buttons is hidden at a time.
  read_->setDefault(!open);
  instruct_->setDefault(open);
}

}  // namespace quv::app
