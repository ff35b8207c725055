/*
 * Shows one of three sheets over the model of a ContextSheetRig, embedded in the window's layout.
 * The compacting state swaps the real compaction for a coroutine that parks itself in compaction_,
 * and the destructor resumes it. The help state sends "/help" through a composer controller and
 * slash executor, then has Presentations make the notice sheet from the same model.
 */
#include "context_sheets_window.h"

#include <QtWidgets/QVBoxLayout>

#include <utility>

#include "app/composer/composer_controller.h"
#include "app/composer/app_model_composer.h"
#include "app/composer/app_model_slash.h"
#include "app/composer/slash_executor.h"
#include "app/shell/presentations.h"
#include "app/sheets/compact_sheet.h"
#include "app/sheets/context_sheet.h"
#include "app/sheets/sheet_test_rig.h"
#include "app/updater/app_updater.h"

namespace quv::scenarios {
namespace {

// The dialog as a plain child of the window, shown with it.
void embed(QWidget* window, QDialog* dialog) {
  // Without this flag change the dialog would stay a top-level window of its own, outside the
  // grab. The window must already have its layout.
  dialog->setWindowFlags(Qt::Widget);
  window->layout()->addWidget(dialog);
}

// A compaction that waits until the window goes, so it is under way while the screenshot is taken.
struct Held {
  // Refers to the window's compaction_, so the suspended coroutine can be reached from the
  // destructor.
  std::coroutine_handle<>& slot;
  bool await_ready() const { return false; }
  void await_suspend(std::coroutine_handle<> handle) { slot = handle; }
  void await_resume() const {}
};

// The flag stays true from the first run up to the suspension until the handle is resumed. The
// last line writes to the model again, so the model must still be alive then.
QCoro::Task<> heldCompaction(app::AppModel& model, std::coroutine_handle<>& slot) {
  model.state().isCompacting = true;
  co_await Held{slot};
  model.state().isCompacting = false;
}

}  // namespace

ContextSheetsWindow::ContextSheetsWindow(Context& context, State state, QWidget* parent)
    : QWidget(parent), rig_(std::make_unique<app::ContextSheetRig>()) {
  app::ContextSheetRig& rig = *rig_;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  switch (state) {
    case State::context:
      embed(this, new app::ContextSheet(rig.model(), context.view));
      break;
    case State::compacting: {
      // The string argument is ignored, as nothing is really compacted.
      auto* sheet = new app::CompactSheet(rig.model(), context.view, nullptr,
                                          [&model = rig.model(), this](std::string) {
                                            return heldCompaction(model, compaction_);
                                          });
      embed(this, sheet);
      sheet->field()->setPlainText(QStringLiteral("바꾼 파일 경로는 모두 남겨"));
      sheet->start();
      // By now the coroutine has set isCompacting, and the refresh lets the sheet show it.
      sheet->refresh();
      break;
    }
    case State::helpNotice: {
      app::AppModelComposer port(rig.model());
      app::AppModelSlash slash(rig.model(), {});
      app::SlashExecutor executor(slash, *rig.f.t->env.timers);
      ComposerDraft draft;
      app::ComposerController controller(port, draft);
      // The executor is attached before the send, so that the command has something to run it.
      controller.setSlashExecutor(&executor);
      controller.draftEdited("/help");
      controller.send(false);
      app::AppUpdater updater(rig.f.t->env.paths.dataRoot);
      app::Presentations presentations(rig.model(), updater, app::ViewFactories::placeholders().sheet, {}, this);
      embed(this, presentations.make(app::Presentations::Kind::notice));
      break;
    }
  }
}

// The exchange clears the slot, so the handle is resumed at most once; in the other states it is
// null and skipped. This runs in the destructor body because rig_, which holds the model, is
// destroyed right after it.
ContextSheetsWindow::~ContextSheetsWindow() {
  if (auto handle = std::exchange(compaction_, {})) handle.resume();
}

}  // namespace quv::scenarios
