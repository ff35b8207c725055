// LoginCardView: what the detail column shows while there is no account. It names the environment the user
// signs in to (chips, read only), offers the one sign-in button for the first server the build and the
// organisation key give (without one: the no-environment text and the organisation key file's import),
// shows the first line of the last sign-in failure and ends with the footer. It keeps
// nothing: everything is derived from the model again once per turn in which the sign-in or the organisation
// key changed. The device code shows in the sign-in sheet the window presents over it.
#pragma once

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <optional>
#include <vector>

#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"
#include "app/sheets/login_card.h"
#include "app/sheets/org_key_import.h"
#include "core/settings/login_screen.h"
#include "engine/account/sign_in_server.h"

class QHBoxLayout;
class QProgressBar;

namespace quv::app {

class AccountModels;

class LoginCardView : public LoginCardFrame {
  Q_OBJECT
 public:
  static const ColorPair chipText;
  static const ColorPair chipFill;

  LoginCardView(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  // As last drawn: the chips, the server the button signs in to (nothing: the no-environment text instead).
  const std::vector<LoginChip>& chips() const { return chips_; }
  const std::optional<SignInServer>& server() const { return server_; }
  // The chip's text from the message tables.
  static QString label(LoginChip chip);

  QWidget* chipRow() const { return chipRow_; }
  QLabel* errorLine() const { return error_; }
  QPushButton* button() const { return button_; }
  QLabel* noRealm() const { return noRealm_; }
  // Shown with the no-environment text: imports an organisation key file as the account card's section does.
  QPushButton* importOrgKeyButton() const { return importOrgKey_; }
  OrgKeyImport* orgKeyImport() const { return importer_; }
  LoginFooter* footer() const { return footer_; }

  void refresh();
  // The button's action: starts a sign-in at the card's server.
  void signIn();

 private:
  void fillChips();

  AppModel& model_;
  AccountModels* account_;
  const ViewEnv& view_;
  RefreshCoalescer coalescer_;
  std::vector<LoginChip> chips_;
  std::optional<SignInServer> server_;
  QLabel* subtitle_;
  QWidget* chipRow_;
  QHBoxLayout* chipLayout_;
  QLabel* error_;
  QPushButton* button_;
  QProgressBar* working_;
  QLabel* noRealm_;
  QPushButton* importOrgKey_;
  OrgKeyImport* importer_;
  LoginFooter* footer_;
};

}  // namespace quv::app
