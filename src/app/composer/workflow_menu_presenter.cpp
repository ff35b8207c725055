/*
 * Keeps one sheet in step with a flag of the app model, in both directions. A change of the flag
 * runs follow, which opens a sheet or rejects the open one. The sheet's finished signal then drops
 * the pointer, schedules the deletion and clears the flag if it is still set.
 */
#include "app/composer/workflow_menu_presenter.h"

#include "app/composer/composer_controller.h"
#include "app/model/app_model.h"
#include "app/model/sessions/state/sessions_runs.h"

namespace quv::app {

WorkflowMenuPresenter::WorkflowMenuPresenter(AppModel& model, ComposerController& controller, const ViewEnv& view,
                                             QWidget* composer)
    : QObject(composer), model_(model), controller_(controller), view_(view), composer_(composer) {
  connect(&model_.publisher(), &Publisher::changed, this, [this](const Field& field) {
    if (field.is(SessionsField::showWorkflowMenu)) follow();
  });
  // A flag set before the composer came: shown once the composer stands in its window.
  QMetaObject::invokeMethod(this, &WorkflowMenuPresenter::follow, Qt::QueuedConnection);
}

WorkflowMenuPresenter::~WorkflowMenuPresenter() { delete sheet_.data(); }

void WorkflowMenuPresenter::follow() {
  const bool wanted = *model_.state().showWorkflowMenu;
  if (!wanted) {
    if (sheet_) sheet_->reject();
    return;
  }
  if (sheet_) return;
  auto* sheet = new WorkflowMenuSheet(
      view_, [this](const std::string& path, bool fill) { controller_.pickWorkflow(path, fill); }, composer_->window());
  sheet_ = sheet;
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    // The pointer is emptied before the flag is cleared, so a follow run by that change finds no
    // sheet to reject again.
    if (sheet_ == sheet) sheet_ = nullptr;
    sheet->deleteLater();
    // Closed without a pick: the flag goes with the sheet.
    if (*model_.state().showWorkflowMenu) model_.state().showWorkflowMenu = false;
  });
  sheet->open();
}

}  // namespace quv::app
