// The settings window's permissions page: a form that adds a rule to one of the allow, ask and deny lists of
// the selected session, its project or every project; the rules by where they live (the session's, its grants
// from the approval window, the project's personal file, the app's file, the administrator's), each removable
// but the administrator's; a warning naming the rules that do not parse; then the trusted folders and the
// decision log. It changes rules only through the app model and rebuilds its rule sections whenever the
// settings revision, the selection, the session list or the session rules change; the typed text, the
// pickers and the last add's failure stay.
#pragma once

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <optional>
#include <string>

#include "app/model/app_model.h"
#include "app/platform/view_env.h"
#include "app/settings/settings_form.h"
#include "core/settings/rule_list.h"

class QVBoxLayout;

namespace quv::app {

class PermissionLogSection;
class TrustedFoldersSection;

class PermissionsSettings : public QWidget {
  Q_OBJECT
 public:
  // Where a new rule goes, in the scope picker's order.
  enum class Scope { session, project, user };
  // The model's rule scope: none for the session.
  static std::optional<RuleScope> ruleScope(Scope scope);

  PermissionsSettings(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  RuleList list() const;
  Scope scope() const;
  const std::optional<std::string>& error() const { return error_; }
  // Runs Add: the button and Return in the rule field, whether or not the button is enabled.
  void add();

  QLineEdit* field() const { return field_; }
  SegmentedPicker* listPicker() const { return listPicker_; }
  SegmentedPicker* scopePicker() const { return scopePicker_; }
  QPushButton* addButton() const { return add_; }
  QLabel* errorLabel() const { return errorLabel_; }
  // The rule sections as last built (the bad-rules warning and sections 3 to 7).
  QWidget* rulesArea() const { return rules_; }
  TrustedFoldersSection* trustedFolders() const { return trusted_; }
  PermissionLogSection* permissionLog() const { return log_; }

 private:
  void rebuild();
  void refreshForm();
  void addRuleSection(QVBoxLayout* column, std::string_view header, const PermissionRules& rules,
                      bool removable, std::optional<RuleScope> scope = std::nullopt);

  AppModel& model_;
  const ViewEnv& view_;
  std::optional<std::string> error_;
  QLineEdit* field_;
  SegmentedPicker* listPicker_;
  SegmentedPicker* scopePicker_;
  QLabel* hint_;
  QPushButton* add_;
  ToneLabel* errorLabel_;
  QVBoxLayout* rulesSlot_;
  QWidget* rules_ = nullptr;
  TrustedFoldersSection* trusted_;
  PermissionLogSection* log_;
};

}  // namespace quv::app
