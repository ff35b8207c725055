#include "app/dispatch/dispatch_sessions_sheet.h"

#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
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
#include "app/model/dispatch_model.h"
#include "app/style/quv_colors.h"
#include "core/status/dispatch_text.h"
#include "engine/base/text.h"

namespace quv::app {

namespace texts = dispatch_sheet_texts;

namespace {

QFont headline(const ViewEnv& view) { return view.fonts.font(TextStyle::headline); }

}  // namespace

std::string DispatchSessionsSheet::keyOf(const DispatchActiveSession& session) {
  return session.clientKind + "/" + session.sessionID;
}

DispatchSessionsSheet::DispatchSessionsSheet(AppModel& model, const ViewEnv& view, DispatchSheetOptions options,
                                             QWidget* parent)
    : QDialog(parent), model_(model), view_(view),
      driver_(new DispatchSheetDriver(model, std::move(options), this)) {
  setObjectName(QStringLiteral("dispatchSessionsSheet"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(600, 520);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(10);

  auto* title = new QLabel(qtext(texts::sessionsTitle));
  title->setObjectName(QStringLiteral("title"));
  title->setFont(view.fonts.font(TextStyle::title3, QFont::DemiBold));
  column->addWidget(title);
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
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  column->addWidget(divider);

  auto* listHeader = new QLabel(qtext(texts::activeSessions));
  listHeader->setFont(headline(view));
  column->addWidget(listHeader);
  list_ = new QStackedWidget;
  list_->setObjectName(QStringLiteral("sessionList"));
  loading_ = loadingView(view);
  list_->addWidget(loading_);
  empty_ = sheetLabel(view, QuvColors::secondary, TextStyle::body, "empty");
  empty_->setText(qtext(texts::noSessions));
  empty_->setAlignment(Qt::AlignCenter);
  list_->addWidget(empty_);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("rowsScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::StyledPanel);
  rowsBox_ = new QWidget;
  rowsColumn_ = new QVBoxLayout(rowsBox_);
  rowsColumn_->setContentsMargins(0, 0, 0, 0);
  rowsColumn_->setSpacing(0);
  rowsColumn_->addStretch(1);
  scroll->setWidget(rowsBox_);
  list_->addWidget(scroll);
  column->addWidget(list_, 1);

  auto* messageHeader = new QLabel(qtext(texts::messageHeader));
  messageHeader->setFont(headline(view));
  column->addWidget(messageHeader);
  hint_ = sheetLabel(view, QuvColors::secondary, TextStyle::caption, "hint");
  column->addWidget(hint_);
  editor_ = new QPlainTextEdit;
  editor_->setObjectName(QStringLiteral("message"));
  editor_->setFont(view.fonts.font(TextStyle::callout));
  editor_->setFixedHeight(90);
  editor_->setTabChangesFocus(true);
  column->addWidget(editor_);
  errorLabel_ = sheetLabel(view, QuvColors::danger, TextStyle::callout, "error");
  errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(errorLabel_);
  doneLabel_ = sheetLabel(view, QuvColors::secondary, TextStyle::callout, "done");
  column->addWidget(doneLabel_);

  auto* buttons = new QHBoxLayout;
  auto* close = new QPushButton(qtext(texts::close));
  close->setObjectName(QStringLiteral("close"));
  close->setAutoDefault(false);
  buttons->addWidget(close);
  buttons->addStretch(1);
  send_ = new QPushButton(qtext(texts::send));
  send_->setObjectName(QStringLiteral("send"));
  send_->setToolTip(qtext(texts::sendHelp));
  send_->setAutoDefault(false);
  buttons->addWidget(send_);
  column->addLayout(buttons);

  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  auto* enterShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
  enterShortcut->setContext(Qt::WidgetWithChildrenShortcut);
  const auto sendIfEnabled = [this] {
    if (send_->isEnabled()) send();
  };
  connect(shortcut, &QShortcut::activated, this, sendIfEnabled);
  connect(enterShortcut, &QShortcut::activated, this, sendIfEnabled);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(send_, &QPushButton::clicked, this, &DispatchSessionsSheet::send);
  connect(renameButton, &QPushButton::clicked, this, &DispatchSessionsSheet::rename);
  connect(name_, &QLineEdit::returnPressed, this, &DispatchSessionsSheet::rename);
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] { redraw(); });
  connect(driver_, &DispatchSheetDriver::busyChanged, this, [this] { redraw(); });
  DispatchModel* dispatch = driver_->dispatch();
  if (dispatch) {
    connect(&dispatch->publisher, &Publisher::changed, this, [this](Field field) {
      if (field.is(DispatchField::dispatchSession)) redraw();
    });
    // The name field starts with this session's name; reloads leave it as typed.
    if (*dispatch->dispatchSession) name_->setText(QString::fromStdString((*dispatch->dispatchSession)->agent));
  }

  redraw();
  driver_->start(this, [this] { return load(); });
}

DispatchSessionsSheet::~DispatchSessionsSheet() {
  driver_->close();
  // The children go after this part of the sheet; what they signal while going must not reach it.
  editor_->disconnect(this);
  driver_->disconnect(this);
  if (DispatchModel* dispatch = driver_->dispatch()) dispatch->publisher.disconnect(this);
}

void DispatchSessionsSheet::done(int result) {
  driver_->close();
  QDialog::done(result);
}

bool DispatchSessionsSheet::hasOthers() const {
  return sessions_ && std::any_of(sessions_->begin(), sessions_->end(),
                                  [](const DispatchActiveSession& s) { return !s.isSelf; });
}

std::string DispatchSessionsSheet::message() const { return editor_->toPlainText().toStdString(); }

QCoro::Task<bool> DispatchSessionsSheet::load() {
  QPointer self(this);
  DispatchModel* dispatch = driver_->dispatch();
  if (!dispatch || driver_->closed()) co_return false;
  driver_->countLoad();
  auto running = driver_->begin();
  auto ran = co_await driver_->call(
      [](const DispatchTools& tools, const MCPCallScope& scope) { return tools.sessions(scope); });
  if (!ran || !self) co_return false;
  auto& answer = *ran;
  if (answer) {
    labels_ = dispatch_text::labels(*answer, driver_->timeZone());
    sessions_ = std::move(*answer);
    error_.reset();
    if (picked_ && std::none_of(sessions_->begin(), sessions_->end(), [&](const DispatchActiveSession& s) {
          return !s.isSelf && keyOf(s) == *picked_;
        })) {
      picked_.reset();
    }
  } else {
    error_ = answer.error().describe();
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
  error_ = dispatch->renameDispatchSession(name_->text().toStdString());
  if (!error_) {
    const auto& session = *dispatch->dispatchSession;
    name_->setText(session ? QString::fromStdString(session->agent) : QString());
    done_ = std::string(texts::renamed) + dispatch_text::address(session);
    load();
  }
  redraw();
}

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
  if (!picked_ || !sessions_ || driver_->busy()) return;
  const auto to = std::find_if(sessions_->begin(), sessions_->end(),
                               [&](const DispatchActiveSession& s) { return keyOf(s) == *picked_; });
  if (to == sessions_->end()) return;
  const auto split = DispatchTools::split(message());
  if (!split) {
    error_ = std::string(texts::sendFailed) + split.error().describe();
    redraw();
    return;
  }
  if (!*split) return;
  sending(*to, (*split)->first, (*split)->second);
}

QCoro::Task<> DispatchSessionsSheet::sending(DispatchActiveSession to, std::string title, std::string body) {
  QPointer self(this);
  DispatchModel* dispatch = driver_->dispatch();
  if (!dispatch || driver_->closed()) co_return;
  auto running = driver_->begin();
  // The lambda captures locals, never the coroutine's parameters (see DispatchSheetDriver::call).
  DispatchActiveSession recipient = to;
  std::string heading = std::move(title);
  std::string text = std::move(body);
  auto send = [recipient = std::move(recipient), heading = std::move(heading), text = std::move(text)](
                  const DispatchTools& tools, const MCPCallScope& scope) {
    return tools.send(recipient, heading, text, scope);
  };
  auto ran = co_await driver_->call(std::move(send));
  if (!ran || !self) co_return;
  if (*ran) {
    done_ = dispatch_text::sent(dispatch_text::label(to, ""), **ran);
    error_.reset();
    editor_->clear();
  } else {
    error_ = std::string(texts::sendFailed) + ran->error().describe();
  }
  redraw();
}

void DispatchSessionsSheet::fillList() {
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
    row->setEnabled(!session.isSelf);
    row->setToolTip(qtext(session.isSelf ? texts::selfHelp : texts::otherHelp));
    row->setAccessibleDescription(picked ? QStringLiteral("selected") : QString());
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 8, 4);
    line->addWidget(pickMark(view_, picked, !session.isSelf));
    auto* label = new ElidedLabel(i < labels_.size() ? QString::fromStdString(labels_[i]) : QString(), Qt::ElideRight);
    label->setObjectName(QStringLiteral("label"));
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
    row->setMinimumHeight(line->sizeHint().height());
    connect(row, &QPushButton::clicked, this, [this, key] { pick(key); });
    rowsColumn_->insertWidget(rowsColumn_->count() - 1, row);
    rows_.push_back(row);
  }
}

void DispatchSessionsSheet::redraw() {
  DispatchModel* dispatch = driver_->dispatch();
  address_->setText(qtext(texts::thisSession) +
                    QString::fromStdString(dispatch_text::address(dispatch ? *dispatch->dispatchSession
                                                                           : std::optional<DispatchSession>())));
  if (!sessions_) {
    list_->setCurrentWidget(loading_);
  } else if (sessions_->empty()) {
    list_->setCurrentWidget(empty_);
  } else {
    list_->setCurrentIndex(2);
  }
  const bool others = hasOthers();
  std::string_view hint = texts::hintReady;
  if (!sessions_) {
    hint = texts::hintLoading;
  } else if (!others) {
    hint = texts::hintNoOthers;
  } else if (!picked_) {
    hint = texts::hintPick;
  }
  hint_->setText(qtext(hint));
  editor_->setEnabled(others);
  errorLabel_->setVisible(error_.has_value());
  errorLabel_->setText(error_ ? QString::fromStdString(dispatch_text::line(*error_)) : QString());
  doneLabel_->setVisible(!error_ && done_);
  doneLabel_->setText(done_ ? QString::fromStdString(*done_) : QString());
  const std::string typed = message();
  const bool empty = text::trim(typed, text::TrimSet::whitespacesAndNewlines).empty();
  send_->setEnabled(picked_.has_value() && !driver_->busy() && !empty);
}

}  // namespace quv::app
