// What the web-search and usage pages share: the folder whose settings they show, the fields whose change
// redraws them, and the section that replaces their controls while their settings value
// cannot be read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/model/app_model.h"
#include "app/platform/view_env.h"
#include "app/settings/settings_form.h"

namespace quv::app {

namespace service_page {

// The selected session's folder; nothing without a selected session.
std::optional<std::string> folder(AppModel& model);
// The settings revision, the selection and the session list.
bool settingsField(const Field& field);

// A section without a header: the warning line with the problem, selectable, and the hint under it.
class ProblemSection : public FormSection {
  Q_OBJECT
 public:
  ProblemSection(std::string_view hint, const ViewEnv& view, QWidget* parent = nullptr);
  void setProblem(const std::string& problem);
  QString problem() const { return line_->text(); }

 private:
  WarningLine* line_;
};

}  // namespace service_page
}  // namespace quv::app
