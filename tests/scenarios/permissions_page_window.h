// The permissions page in a window of its own, over an app model in the scenario's temporary home: rules in
// every scope, a grant from the approval window, an administrator's rule, a rule that does not parse, two
// trusted folders, and a count over every session with its tool rows.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "scenario.h"

namespace quv::app {
class AppModel;
}

namespace quv::scenarios {

class PermissionsPageWindow final : public QWidget {
 public:
  explicit PermissionsPageWindow(Context& context, QWidget* parent = nullptr);
  ~PermissionsPageWindow() override;

 private:
  std::unique_ptr<app::AppModel> model_;
};

}  // namespace quv::scenarios
