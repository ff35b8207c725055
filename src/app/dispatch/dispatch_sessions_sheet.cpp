/*
 * Lists the active sessions, keeps one of them picked and sends it the typed message. load()
 * stores the list and its labels, fillList() rebuilds the rows from them, and redraw() refreshes
 * the address, hint, page and buttons. The pick is held as a key, not as an index or pointer, so
 * it survives a reload that reorders the list. load() and sending() hold a running count in the
 * driver while they wait, and check that the sheet still exists before they touch it again.
 */
#include "app/dispatch/dispatch_sessions_sheet.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "app/dispatch/dispatch_sheet_texts.h"
#include "app/dispatch/dispatch_sheet_widgets.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/style/quv_colors.h"
#include "core/status/dispatch_text.h"

namespace quv::app {

namespace texts = dispatch_sheet_texts;

// For example, kind "cli" and id "42" give "cli/42". The kind keeps equal ids of different clients
// apart.
std::string DispatchSessionsSheet::keyOf(const DispatchActiveSession& session) {
  return session.clientKind + "/" + session.sessionID;
}

// All widgets must exist before the redraw() at the end, which dereferences them without checks.
DispatchSessionsSheet::DispatchSessionsSheet(AppModel& model, const ViewEnv& view, DispatchSheetOptions options,
                                             QWidget* parent)
    : DispatchMessageSheet(model, view, std::move(options), parent, "dispatchSessionsSheet", 600, 520) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(10);

  column->addWidget(sheetTitle(view, texts::sessionsTitle));
  address_ = sheetLabel(view, QuvColors::ink, TextStyle::callout, "address");
  column->addWidget(address_);

  auto* renameLine = new QHBoxLayout;
  name_ = new QLineEdit;
  name_->setObjectName(QStringLiteral("name"));
  name_->setPlaceholderText(qtext(texts::namePlaceholder));
  renameLine->addWidget(name_, 1);
  auto* renameButton = new QPushButton(qtext(texts::rename));
  renameButton->setObjectName(QStringLiteral("rename"));
  renameButton->setAutoDefault(false);
  renameLine->addWidget(renameButton);
  column->addLayout(renameLine);
  QLabel* note = sheetLabel(view, QuvColors::secondary, TextStyle::caption, "renameNote");
  note->setText(qtext(texts::renameNote));
  column->addWidget(note);
  column->addWidget(sheetDivider());

  column->addWidget(sheetHeading(view, texts::activeSessions));
  list_ = new QStackedWidget;
  list_->setObjectName(QStringLiteral("sessionList"));
  loading_ = loadingView(view);
  list_->addWidget(loading_);
  empty_ = sheetLabel(view, QuvColors::secondary, TextStyle::body, "empty");
  empty_->setText(qtext(texts::noSessions));
  empty_->setAlignment(Qt::AlignCenter);
  list_->addWidget(empty_);
  QScrollArea* scroll = scrolledColumn(rowsColumn_, 0, QFrame::StyledPanel);
  scroll->setObjectName(QStringLiteral("rowsScroll"));
  list_->addWidget(scroll);
  column->addWidget(list_, 1);

  column->addWidget(sheetHeading(view, texts::messageHeader));
  hint_ = sheetLabel(view, QuvColors::secondary, TextStyle::caption, "hint");
  column->addWidget(hint_);
  addMessage(column, 90);
  addButtons(column);
  send_->setText(qtext(texts::send));
  send_->setToolTip(qtext(texts::sendHelp));

  connect(renameButton, &QPushButton::clicked, this, &DispatchSessionsSheet::rename);
  // Return in the name field renames, just as the button does.
  connect(name_, &QLineEdit::returnPressed, this, &DispatchSessionsSheet::rename);
  DispatchModel* dispatch = driver_->dispatch();
  if (dispatch) {
    connect(&dispatch->publisher, &Publisher::changed, this, [this](Field field) {
      if (field.is(DispatchField::dispatchSession)) redraw();
    });
    // The name field starts with this session's name; reloads leave it as typed.
    if (*dispatch->dispatchSession) name_->setText(QString::fromStdString((*dispatch->dispatchSession)->agent));
  }

  // No list has arrived yet, so this first draw shows the loading state and disables the editor.
  redraw();
  // This only hands over the load. It first runs when the sheet is shown, or earlier if the app
  // becomes active before that.
  driver_->start(this, [this] { return load(); });
}

DispatchSessionsSheet::~DispatchSessionsSheet() {
  quiet();
  // The publisher belongs to the model and can emit while this sheet is being destroyed. Qt would
  // drop the connection only in the QObject base's destructor, after this class's members are
  // gone.
  if (DispatchModel* dispatch = driver_->dispatch()) dispatch->publisher.disconnect(this);
}

// False as well while no list has been loaded.
bool DispatchSessionsSheet::hasOthers() const {
  return sessions_ && std::any_of(sessions_->begin(), sessions_->end(),
                                  [](const DispatchActiveSession& s) { return !s.isSelf; });
}

// Run by the first showing, app activations, retries and a successful rename. The result tells the
// driver's retry whether to go on.
QCoro::Task<bool> DispatchSessionsSheet::load() {
  // The sheet may be deleted during the wait, so this pointer is checked before any member is used
  // again.
  QPointer self(this);
  DispatchModel* dispatch = driver_->dispatch();
  if (!dispatch || driver_->closed()) co_return false;
  driver_->countLoad();
  // Keeps the sheet busy until the coroutine ends on whichever path, so the send button stays
  // disabled meanwhile.
  auto running = driver_->begin();
  auto ran = co_await driver_->call(
      [](const DispatchTools& tools, const MCPCallScope& scope) { return tools.sessions(scope); });
  if (!ran || !self) co_return false;
  auto& answer = *ran;
  if (answer) {
    // The labels are made before the list is moved out of the answer, and stay parallel to
    // sessions_ by index.
    labels_ = dispatch_text::labels(*answer, driver_->timeZone());
    sessions_ = std::move(*answer);
    error_.reset();
    // The pick is dropped when its session has left the list or is now this session. Otherwise a
    // send could target a row that cannot be picked.
    if (picked_ && std::none_of(sessions_->begin(), sessions_->end(), [&](const DispatchActiveSession& s) {
          return !s.isSelf && keyOf(s) == *picked_;
        })) {
      picked_.reset();
    }
  } else {
    error_ = answer.error().describe();
    // A failed first load leaves an empty list, so the sheet stops showing the loading state. A
    // failed reload keeps what it had: with three rows loaded, the three rows and the pick stay
    // under the error line.
    if (!sessions_) {
      sessions_.emplace();
      labels_.clear();
    }
    driver_->loadFailed(answer.error());
  }
  fillList();
  redraw();
  co_return !error_.has_value();
}

void DispatchSessionsSheet::rename() {
  DispatchModel* dispatch = driver_->dispatch();
  if (!dispatch) return;
  // An empty result means success. On failure the field keeps what was typed and the error line
  // says why.
  error_ = dispatch->renameDispatchSession(name_->text().toStdString());
  if (!error_) {
    const auto& session = *dispatch->dispatchSession;
    // Shows the name as the model now holds it, which need not be the text as typed.
    name_->setText(session ? QString::fromStdString(session->agent) : QString());
    done_ = std::string(texts::renamed) + dispatch_text::address(session);
    // The task starts at once and goes on by itself after the returned object is dropped. The
    // reload brings the new name into the list.
    load();
  }
  redraw();
}

// An unknown key or this session's own key leaves the current pick as it was.
void DispatchSessionsSheet::pick(const std::string& key) {
  if (!sessions_) return;
  for (const DispatchActiveSession& session : *sessions_) {
    if (keyOf(session) != key || session.isSelf) continue;
    picked_ = key;
    fillList();
    redraw();
    return;
  }
}

void DispatchSessionsSheet::send() {
  // send() is public and can be called without the button, so it checks the pick and the busy
  // state itself.
  if (!picked_ || !sessions_ || driver_->busy()) return;
  const auto to = std::find_if(sessions_->begin(), sessions_->end(),
                               [&](const DispatchActiveSession& s) { return keyOf(s) == *picked_; });
  if (to == sessions_->end()) return;
  auto parts = split();
  if (!parts) return;
  // The recipient is passed by value, because a reload may replace sessions_ while the send is
  // waiting.
  sending(*to, std::move(parts->first), std::move(parts->second));
}

QCoro::Task<> DispatchSessionsSheet::sending(DispatchActiveSession to, std::string title, std::string body) {
  QPointer self(this);
  DispatchModel* dispatch = driver_->dispatch();
  if (!dispatch || driver_->closed()) co_return;
  auto running = driver_->begin();
  // The lambda captures locals, never the coroutine's parameters (see DispatchSheetDriver::call).
  DispatchActiveSession recipient = to;
  // The title and body go through locals before the lambda captures them, for the reason given
  // above. The recipient is copied instead, since its label is needed again after the send.
  std::string heading = std::move(title);
  std::string text = std::move(body);
  auto send = [recipient = std::move(recipient), heading = std::move(heading), text = std::move(text)](
                  const DispatchTools& tools, const MCPCallScope& scope) {
    return tools.send(recipient, heading, text, scope);
  };
  auto ran = co_await driver_->call(std::move(send));
  // Nothing came back because the sheet closed or went away, so no outcome is shown.
  if (!ran || !self) co_return;
  if (*ran) {
    sent(dispatch_text::sent(dispatch_text::label(to, ""), **ran));
  } else {
    sendFailed(ran->error().describe());
  }
  // The send still counts as running here, so the button stays disabled. It can be enabled again
  // once the count drops to zero and busyChanged redraws the sheet.
  redraw();
}

void DispatchSessionsSheet::fillList() {
  // Deletion is deferred because a click on a row leads here through pick(): the row, and the
  // lambda holding its key, are still in use.
  for (QPushButton* row : rows_) row->deleteLater();
  rows_.clear();
  if (!sessions_) return;
  for (std::size_t i = 0; i < sessions_->size(); ++i) {
    const DispatchActiveSession& session = (*sessions_)[i];
    const std::string key = keyOf(session);
    const bool picked = !session.isSelf && picked_ == key;
    auto* row = new PickRow(view_, picked);
    row->setObjectName(QStringLiteral("row"));
    row->setProperty("key", QString::fromStdString(key));
    row->setProperty("picked", picked);
    // This session's row is disabled, so it gets no clicks. pick() refuses its key as well.
    row->setEnabled(!session.isSelf);
    row->setToolTip(qtext(session.isSelf ? texts::selfHelp : texts::otherHelp));
    row->setAccessibleDescription(picked ? QStringLiteral("selected") : QString());
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 8, 4);
    line->addWidget(pickMark(view_, picked, !session.isSelf));
    // A missing label gives an empty row text rather than a read past the end.
    auto* label = new ElidedLabel(i < labels_.size() ? QString::fromStdString(labels_[i]) : QString(), Qt::ElideRight);
    label->setObjectName(QStringLiteral("label"));
    // Names come from other sessions. Without this, Qt could take markup in them for rich text.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     view_.appearance->resolve(session.isSelf ? QuvColors::secondary : QuvColors::ink));
    label->setPalette(palette);
    line->addWidget(label, 1);
    if (session.isSelf) {
      QLabel* self = sheetLabel(view_, QuvColors::secondary, TextStyle::body, "selfMark");
      self->setWordWrap(false);
      self->setText(qtext(texts::selfMark));
      line->addWidget(self);
    }
    line->addStretch(0);
    // A push button's own size hint comes from its text and icon, not from a layout placed inside
    // it, so the height is taken from the layout.
    row->setMinimumHeight(line->sizeHint().height());
    // The key is captured by value, since the session it came from may be replaced by the next
    // load.
    connect(row, &QPushButton::clicked, this, [this, key] { pick(key); });
    // Inserts before the layout's last item, which stays last: with a count of 3 the row goes in
    // at index 2.
    rowsColumn_->insertWidget(rowsColumn_->count() - 1, row);
    rows_.push_back(row);
  }
}

void DispatchSessionsSheet::redraw() {
  DispatchModel* dispatch = driver_->dispatch();
  address_->setText(qtext(texts::thisSession) +
                    QString::fromStdString(dispatch_text::address(dispatch ? *dispatch->dispatchSession
                                                                           : std::optional<DispatchSession>())));
  showList(list_, loading_, empty_, sessions_.has_value(), sessions_ && sessions_->empty());
  const bool others = hasOthers();
  std::string_view hint = texts::hintReady;
  // The first matching case wins. A list holding only this session gives hintNoOthers, even though
  // nothing is picked either.
  if (!sessions_) {
    hint = texts::hintLoading;
  } else if (!others) {
    hint = texts::hintNoOthers;
  } else if (!picked_) {
    hint = texts::hintPick;
  }
  hint_->setText(qtext(hint));
  // With nobody to send to, the editor is disabled but keeps its text.
  editor_->setEnabled(others);
  showOutcome(false, picked_.has_value());
}

}  // namespace quv::app
