// The detail column's screens without a session. AccountPendingView: in the sign-in card, the wait for the
// service's approval with "recheck" (the default button, off while a recheck runs) and "sign out", and a
// progress bar while checking. EmptyState: the product title and the "새 세션…" button (the default button).
#pragma once

#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <string>

#include "app/platform/view_env.h"
#include "app/sheets/login_card.h"

namespace quv::app {

class AccountPendingView : public LoginCardFrame {
  Q_OBJECT
 public:
  AccountPendingView(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);
  void setChecking(bool checking);
  QPushButton* recheckButton() const { return recheck_; }
  QPushButton* signOutButton() const { return signOut_; }
  QProgressBar* progress() const { return progress_; }

 signals:
  void recheck();
  void signOut();

 private:
  QPushButton* recheck_;
  QPushButton* signOut_;
  QProgressBar* progress_;
};

class EmptyState : public QWidget {
  Q_OBJECT
 public:
  explicit EmptyState(const ViewEnv& view, QWidget* parent = nullptr);
  QPushButton* newButton() const { return new_; }

 signals:
  void newSession();

 private:
  QPushButton* new_;
};

}  // namespace quv::app
