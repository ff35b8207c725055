// AccountCardView: the card near the top of the settings window. It says whether and as whom the user is
// signed in and offers what fits: a sign-in button per sign-in server, the re-check and sign-out of an account
// awaiting approval, and always the account details sheet. It keeps no account data: its state and rows are
// recomputed from the app model once per turn in which the session, the account, the pending account, its
// re-check or the organisation key changed.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <string>
#include <vector>

#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"
#include "app/settings/account_details_sheet.h"
#include "core/settings/account_card.h"
#include "engine/account/sign_in_server.h"

class QHBoxLayout;
class QPushButton;

namespace quv::app {

class AccountModels;
class AppModel;

class AccountCardView : public QWidget {
  Q_OBJECT
 public:
  static const ColorPair badgeText;
  static const ColorPair badgeFill;

  AccountCardView(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  // The state and the sign-in servers as last drawn.
  AccountCardState state() const { return state_; }
  const std::vector<SignInServer>& servers() const { return servers_; }
  // The state's content as last drawn, and the details button beside it.
  QWidget* content() const { return content_; }
  QPushButton* detailsButton() const { return details_; }
  // The details sheet while it is open.
  AccountDetailsSheet* detailsSheet() const { return sheet_; }
  void openDetails();

  // The object name of a server's sign-in button.
  static QString signInName(const std::string& serverID);

 private:
  void redraw();
  QWidget* signedIn();
  QWidget* pending();
  QWidget* loading();
  QWidget* noServers();
  QWidget* signedOut();

  AppModel& model_;
  AccountModels& account_;
  const ViewEnv& view_;
  RefreshCoalescer coalescer_;
  QHBoxLayout* line_;
  QWidget* content_ = nullptr;
  QPushButton* details_;
  QPointer<AccountDetailsSheet> sheet_;
  AccountCardState state_ = AccountCardState::noServers;
  std::vector<SignInServer> servers_;
};

}  // namespace quv::app
