/*
 * Stacks the window's parts in one column and keeps the sign-out row in step with the account. A
 * change of account or session marks the coalescer, whose refresh signal runs followAccount(),
 * which adds or drops the row. The tail's support entry and the shortcut both end in
 * openFeedback().
 */
#include "app/settings/settings_frame.h"

#include <QtGui/QShortcut>
#include <QtWidgets/QFrame>
#include <QtWidgets/QVBoxLayout>

#include <utility>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/settings/settings_common_tail.h"
#include "app/settings/settings_form.h"
#include "app/settings/settings_header.h"
#include "app/settings/settings_logout_row.h"

namespace quv::app {
SettingsFrame::SettingsFrame(AppModel& model, const ViewEnv& view, BugSheetOpener openBugSheet, QWidget* parent)
    : QWidget(parent), model_(model), view_(view), openBugSheet_(std::move(openBugSheet)) {
  setObjectName(QStringLiteral("SettingsFrame"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  header_ = new SettingsHeader(model_, view_);
  column_->addWidget(header_);
  column_->addWidget(horizontalDivider());
  tabs_ = new QWidget;
  tabs_->setObjectName(QStringLiteral("tabs"));
  // This layout is left empty for the owner, who reaches it through tabs()->layout().
  auto* tabs = new QVBoxLayout(tabs_);
  tabs->setContentsMargins(0, 0, 0, 0);
  // The stretch gives spare height to the tabs.
  column_->addWidget(tabs_, 1);
  tail_ = new SettingsCommonTail(model_, view_, [this] { openFeedback(); });
  column_->addWidget(tail_);
  logoutDivider_ = horizontalDivider();
  column_->addWidget(logoutDivider_);

  // The window's own shortcut: it fires wherever the focus is in the window.
  shortcut_ = new QShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_U)), this);
  shortcut_->setContext(Qt::WindowShortcut);
  connect(shortcut_, &QShortcut::activated, this, &SettingsFrame::openFeedback);

  // With another kind of account topic nothing is watched, and followAccount() treats the window
  // as signed out.
  if (auto* account = dynamic_cast<AccountModels*>(model_.topics().account.get())) {
    connect(&account->publisher, &Publisher::changed, this, [this](Field field) {
      if (field.is(AccountField::account) || field.is(AccountField::session)) coalescer_.mark(field);
    });
  }
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { followAccount(); });
  // Sets the first state, as no change has been signalled yet.
  followAccount();
}

void SettingsFrame::openFeedback() {
  if (openBugSheet_) openBugSheet_(true);
}

// Can run repeatedly: it acts only when the wanted state and the row's presence differ. An account
// without a session counts as not shown.
void SettingsFrame::followAccount() {
  auto* account = dynamic_cast<AccountModels*>(model_.topics().account.get());
  const bool shown = account && *account->account != nullptr && account->session->has_value();
  logoutDivider_->setVisible(shown);
  if (shown && !logoutRow_) {
    logoutRow_ = new SettingsLogoutRow(model_, view_);
    column_->addWidget(logoutRow_);
  } else if (!shown && logoutRow_) {
    // The row goes with its state; a later sign-in makes a fresh one.
    logoutRow_->hide();
    // Deletion waits for the event loop, so a call still running inside the row can finish.
    // Clearing the pointer now lets a new row be made before then.
    logoutRow_->deleteLater();
    logoutRow_ = nullptr;
  }
}

}  // namespace quv::app
