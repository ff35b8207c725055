/*
 * Finds the first wanted presentation, builds and opens its dialog, and when that finishes writes
 * the member back and asks for another pass. Changes of the model, the account, the dispatch topic
 * and the updater are gathered by one coalescer, which then runs refresh. current_, kind_ and
 * accept_ describe the dialog on screen and are cleared together in ended. Each kind has to be
 * covered by wanted, make and ended: a member left set after its dialog ended would bring the same
 * dialog back.
 */
#include "app/shell/presentations.h"

#include <QtWidgets/QPushButton>

#include "app/model/dispatch/dispatch_model.h"
#include "app/shell/account_changes.h"
#include "app/model/sessions/state/sessions_runs.h"
#include "app/shell/shell_texts.h"

namespace quv::app {
namespace {

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Earlier entries win: with closeAsk and notice both set, the close question shows and the notice
// waits until it has ended. A kind missing from this list would never show.
constexpr Presentations::Kind order[] = {
    Presentations::Kind::closeAsk, Presentations::Kind::update,  Presentations::Kind::signIn,
    Presentations::Kind::context,
    Presentations::Kind::compact,  Presentations::Kind::goal,    Presentations::Kind::persona,
    Presentations::Kind::workflowNew,
    Presentations::Kind::status,   Presentations::Kind::modeRecommendation, Presentations::Kind::dispatch,
    Presentations::Kind::goalProposal, Presentations::Kind::notice,
};

Sheet sheetOf(DispatchSheet sheet) {
  switch (sheet) {
    case DispatchSheet::inbox: return Sheet::inbox;
    case DispatchSheet::sessions: return Sheet::dispatchSessions;
    case DispatchSheet::bugs: return Sheet::bugs;
    // Leaves the switch for the shared return below, which also gives a result for a value outside
    // the enum. Without a default, compilers can warn about a case not handled.
    case DispatchSheet::workgroup: break;
  }
  return Sheet::workgroup;
}

std::optional<Sheet> sheetOf(Presentations::Kind kind) {
  using K = Presentations::Kind;
  switch (kind) {
    case K::update: return Sheet::update;
    case K::signIn: return Sheet::signIn;
    case K::context: return Sheet::context;
    case K::compact: return Sheet::compact;
    case K::goal: return Sheet::goal;
    case K::persona: return Sheet::persona;
    case K::workflowNew: return Sheet::workflowNew;
    case K::status: return Sheet::status;
    case K::modeRecommendation: return Sheet::modeRecommendation;
    // No fixed sheet: dispatch picks its sheet from its member's value, and closeAsk, goalProposal
    // and notice are message boxes built in make.
    default: return std::nullopt;
  }
}

QMessageBox* alert(QWidget* window, const QString& title, const QString& message) {
  // The window is the parent, but the box does not wait for the window to go: ended schedules its
  // deletion.
  auto* box = new QMessageBox(window);
  box->setWindowModality(Qt::WindowModal);
  box->setIcon(QMessageBox::NoIcon);
  box->setWindowTitle(title);
  box->setText(title);
  box->setInformativeText(message);
  return box;
}

}  // namespace

Presentations::Presentations(AppModel& model, AppUpdater& updater, ViewFactories::SheetFactory sheets, Ops ops,
                             QWidget* window)
    : QObject(window), model_(model), updater_(updater), sheets_(std::move(sheets)), ops_(std::move(ops)),
      window_(window) {
  coalescer_.watch(model_.publisher());
  // The account and dispatch models are optional, and are watched only if they are there at
  // construction.
  if (AccountModels* account = accountModels(model_)) coalescer_.watch(account->publisher);
  if (DispatchModel* topic = dispatch()) coalescer_.watch(topic->publisher);
  connect(&updater_, &AppUpdater::changed, this, [this](AppUpdater::Field field) {
    // Only showSheet decides whether the update sheet is wanted, so other updater changes cause no
    // pass.
    if (field == AppUpdater::Field::showSheet) coalescer_.mark(Field{typeid(AppUpdater), static_cast<int>(field)});
  });
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { refresh(); });
  // Something may already be wanted before the first change arrives, so a dialog can open during
  // construction.
  refresh();
}

QString Presentations::closeAskMessage(int count) {
  return text(shell_texts::closeAskStart) + QString::number(count) + text(shell_texts::closeAskEnd);
}

DispatchModel* Presentations::dispatch() const {
  // Gives null both when there is no dispatch topic and when it is of another type; callers check
  // for it.
  return dynamic_cast<DispatchModel*>(model_.topics().dispatch.get());
}

bool Presentations::wanted(Kind kind) const {
  const SessionsAndRuns& s = model_.state();
  switch (kind) {
    case Kind::closeAsk: return s.closeAsk->has_value();
    case Kind::update: return updater_.showSheet();
    case Kind::signIn: {
      const AccountModels* account = accountModels(model_);
      return account != nullptr && account->signIn->has_value();
    }
    case Kind::context: return *s.showContext;
    case Kind::compact: return *s.showCompact;
    case Kind::goal: return *s.showGoal;
    case Kind::persona: return *s.showPersona;
    case Kind::workflowNew: return *s.showWorkflowNew;
    case Kind::status: return *s.showStatus;
    case Kind::modeRecommendation: return s.modeRecommendation->has_value();
    case Kind::dispatch: return dispatch() != nullptr && dispatch()->dispatchSheet->has_value();
    case Kind::goalProposal: return s.goalProposal->has_value();
    case Kind::notice: return s.notice->has_value();
  }
  return false;
}

void Presentations::refresh() {
  if (current_ != nullptr) {
    // The sign-in sheet closes by itself once the sign-in is over (signed in, or cancelled elsewhere).
    if (kind_ == Kind::signIn && !wanted(Kind::signIn)) {
      // reject emits finished, which runs ended before returning and clears current_ and kind_.
      // Nothing below may use them after that, and the next dialog waits for the pass that ended
      // asks for.
      current_->reject();
      return;
    }
    // The notice shows the latest text; an empty one when it went meanwhile.
    if (kind_ == Kind::notice) {
      const auto& notice = *model_.state().notice;
      // The cast relies on make building a QMessageBox for the notice kind.
      static_cast<QMessageBox*>(current_.data())->setText(notice ? QString::fromStdString(*notice) : QString());
    }
    // Whatever is showing stays, even if something earlier in the order has become wanted since.
    return;
  }
  for (Kind kind : order) {
    if (!wanted(kind)) continue;
    QDialog* dialog = make(kind);
    // Set before open, so that the state already matches the dialog if opening it leads to another
    // refresh.
    current_ = dialog;
    kind_ = kind;
    // The kind and the dialog are captured, so ended writes back the member this dialog was opened
    // for, whatever current_ holds by then.
    connect(dialog, &QDialog::finished, this, [this, kind, dialog](int result) { ended(kind, dialog, result); });
    dialog->open();
    return;
  }
}

QDialog* Presentations::make(Kind kind) {
  // Sheets and the notice have no answer button; a pointer left from an earlier alert must not be
  // compared with theirs.
  accept_ = nullptr;
  if (const auto sheet = sheetOf(kind)) return sheets_(*sheet, model_, window_);
  // The first star reads the published member and the second its optional, so both the topic and a
  // value must be there, as wanted checks.
  if (kind == Kind::dispatch) return sheets_(sheetOf(**dispatch()->dispatchSheet), model_, window_);
  const SessionsAndRuns& s = model_.state();
  if (kind == Kind::closeAsk) {
    // Counted once, when the alert is built; without a terminal service the message says 0.
    const int count = model_.env().terminals ? model_.env().terminals->runningShellCount(**s.closeAsk) : 0;
    QMessageBox* box = alert(window_, text(shell_texts::closeAskTitle), closeAskMessage(count));
    box->setObjectName(QStringLiteral("closeAskAlert"));
    accept_ = box->addButton(text(shell_texts::closeAskConfirm), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(text(shell_texts::cancel), QMessageBox::RejectRole);
    // Return and Escape both cancel here, since confirming ends running shells. In the goal
    // proposal below, Return approves and only Escape declines.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
  }
  if (kind == Kind::goalProposal) {
    QMessageBox* box = alert(window_, text(shell_texts::goalProposalTitle),
                             QString::fromStdString((*s.goalProposal)->objective) + text(shell_texts::goalProposalNote));
    box->setObjectName(QStringLiteral("goalProposalAlert"));
    accept_ = box->addButton(text(shell_texts::goalApprove), QMessageBox::AcceptRole);
    QPushButton* decline = box->addButton(text(shell_texts::goalDecline), QMessageBox::RejectRole);
    box->setDefaultButton(static_cast<QPushButton*>(accept_));
    box->setEscapeButton(decline);
    return box;
  }
  // The notice: the product name over the text, one button.
  auto* box = new QMessageBox(window_);
  box->setObjectName(QStringLiteral("noticeAlert"));
  box->setWindowModality(Qt::WindowModal);
  box->setWindowTitle(text(shell_texts::noticeTitle));
  box->setText(QString::fromStdString(s.notice->value_or(std::string())));
  QPushButton* ok = box->addButton(text(shell_texts::noticeOK), QMessageBox::AcceptRole);
  box->setDefaultButton(ok);
  box->setEscapeButton(ok);
  return box;
}

void Presentations::ended(Kind kind, QDialog* dialog, int) {
  SessionsAndRuns& s = model_.state();
  const auto* box = qobject_cast<QMessageBox*>(dialog);
  // True only for an alert whose action button was clicked. A sheet is no QMessageBox, so it gives
  // false and its result is not used; Escape counts as the alert's cancel or decline button.
  const bool accepted = box != nullptr && accept_ != nullptr && box->clickedButton() == accept_;
  switch (kind) {
    case Kind::closeAsk: {
      // Copied out, because the member is emptied below.
      const auto id = *s.closeAsk;
      if (accepted && id && ops_.closeSession) ops_.closeSession(*id);
      s.closeAsk = std::nullopt;
      break;
    }
    case Kind::update: updater_.setShowSheet(false); break;
    case Kind::signIn:
      // However the sheet closed, a sign-in still under way ends with it.
      if (AccountModels* account = accountModels(model_); account && account->signIn->has_value()) {
        // When refresh closed the sheet because the sign-in was over, the member is already empty
        // and nothing is cancelled.
        account->cancelSignIn();
      }
      break;
    case Kind::context: s.showContext = false; break;
    case Kind::compact: s.showCompact = false; break;
    case Kind::goal: s.showGoal = false; break;
    case Kind::persona: s.showPersona = false; break;
    case Kind::workflowNew: s.showWorkflowNew = false; break;
    case Kind::status: s.showStatus = false; break;
    case Kind::modeRecommendation: s.modeRecommendation = std::nullopt; break;
    case Kind::dispatch:
      if (DispatchModel* topic = dispatch()) topic->dispatchSheet = std::nullopt;
      break;
    case Kind::goalProposal: {
      const auto request = *s.goalProposal;
      // Emptied before the answer goes out, so a new proposal set while answerGoal runs is not
      // wiped. The copy above keeps the request for the call.
      s.goalProposal = std::nullopt;
      if (request && ops_.answerGoal) ops_.answerGoal(*request, accepted);
      break;
    }
    case Kind::notice: model_.setNotice(std::nullopt); break;
  }
  // Clears the state only if it still belongs to this dialog.
  if (current_ == dialog) {
    current_ = nullptr;
    kind_.reset();
    accept_ = nullptr;
  }
  // This runs inside the dialog's own finished signal, so deleting it directly would destroy the
  // sender while it is still emitting.
  dialog->deleteLater();
  // The next one shows in a later turn, after this one is gone.
  coalescer_.mark(Field{typeid(Presentations), 0});
}

}  // namespace quv::app
