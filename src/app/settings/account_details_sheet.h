// AccountDetailsSheet: what the account service told the app about the signed-in account, as label and value
// rows whose values can be selected, then the organisation key section and the close button (Escape). Nothing
// is kept: the rows are built again, with the app's clock, whenever the account, the session or the model
// list changes, and only while both an account and a session exist. The expiry text does not tick.
#pragma once

#include <QtWidgets/QDialog>

#include <string>

#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"

class QFormLayout;
class QPushButton;
class QVBoxLayout;

namespace quv::app {

class AccountModels;
class AppModel;
class OrgKeySection;

class AccountDetailsSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int sheetWidth = 520;
  static constexpr int sheetHeight = 480;

  // `timeZone` is an IANA zone id; empty: the system's.
  AccountDetailsSheet(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr, std::string timeZone = {});

  // The account rows as last built (none while signed out), the organisation key section's slot, and the close button.
  QWidget* rows() const { return rows_; }
  QWidget* orgKeySlot() const { return orgKeySlot_; }
  OrgKeySection* orgKeySection() const { return orgKeySection_; }
  QPushButton* closeButton() const { return close_; }
  // The rows' labels and values as last built.
  std::vector<std::pair<QString, QString>> shownRows() const;

  // Builds the rows again from the model now.
  void rebuild();

 private:
  AppModel& model_;
  AccountModels& account_;
  const ViewEnv& view_;
  std::string timeZone_;
  RefreshCoalescer coalescer_;
  QVBoxLayout* form_;
  QWidget* rows_ = nullptr;
  QWidget* orgKeySlot_;
  OrgKeySection* orgKeySection_;
  QPushButton* close_;
};

}  // namespace quv::app
