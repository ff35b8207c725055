// SettingsLogoutRow: the settings window's only way to sign out. The button is refused while any session runs
// (with the reason under it) and while a sign-out is under way; pressing it asks first, in a window-modal
// message box. Only the box's sign-out button, once, signs out; any other way of closing it cancels. The
// button reads "로그아웃하는 중…" until the session's presence changes.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <functional>

#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"
#include "core/settings/account_card.h"

class QLabel;
class QPushButton;

namespace quv::app {

class AccountModels;
class AppModel;

class SettingsLogoutRow : public QWidget {
  Q_OBJECT
 public:
  static const ColorPair labelColour;

  // `signOut` empty: the account topic's sign-out.
  SettingsLogoutRow(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr,
                    std::function<void()> signOut = {});

  QPushButton* button() const { return button_; }
  // The refusal under the button; hidden while nothing runs.
  QLabel* blocked() const { return blocked_; }
  // The confirmation while it is open, and its sign-out button.
  QMessageBox* confirmation() const { return box_; }
  QAbstractButton* confirmButton() const { return confirmButton_; }
  bool asking() const { return confirm_.isAsking; }
  bool signingOut() const { return signingOut_; }

  // What the button does: asks.
  void ask();

 private:
  void refresh();
  void confirmed();

  AppModel& model_;
  AccountModels& account_;
  const ViewEnv& view_;
  std::function<void()> signOut_;
  RefreshCoalescer coalescer_;
  QPushButton* button_;
  QLabel* blocked_;
  QPointer<QMessageBox> box_;
  QPointer<QAbstractButton> confirmButton_;
  SignOutConfirm confirm_;
  bool signingOut_ = false;
  bool sessionAbsent_ = true;
};

}  // namespace quv::app
