// WorkflowMenuPresenter: the composer's showing of the workflow menu sheet over its window while the app model's
// showWorkflowMenu is set. A pick goes to the composer's own workflow pick handler, which clears the flag and so
// closes the sheet; "닫기" or Escape clears the flag with no pick. Each showing makes a new sheet, which starts at
// the top level.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "app/sheets/workflow_menu_sheet.h"

namespace quv::app {

class AppModel;
class ComposerController;

class WorkflowMenuPresenter final : public QObject {
  Q_OBJECT
 public:
  // The parts outlive the presenter, which lives as long as `composer`.
  WorkflowMenuPresenter(AppModel& model, ComposerController& controller, const ViewEnv& view, QWidget* composer);
  ~WorkflowMenuPresenter() override;

  // The sheet shown now; null while none is.
  WorkflowMenuSheet* sheet() const { return sheet_.data(); }

 private:
  void follow();

  AppModel& model_;
  ComposerController& controller_;
  const ViewEnv& view_;
  QWidget* composer_;
  QPointer<WorkflowMenuSheet> sheet_;
};

}  // namespace quv::app
