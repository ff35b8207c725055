/*
 * Puts either the workflow menu sheet or the workflow settings page into a window of its own. The
 * menu needs only the view environment, while the page needs a model with an open session, so that
 * branch creates a folder and a session on disk, loads them and waits until the session is
 * selected. Both branches leave their widget in `shown`, which one layout then stretches over the
 * window.
 */
#include "workflow_views_window.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QVBoxLayout>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/settings/workflow_settings.h"
#include "app/sheets/workflow_menu_sheet.h"
#include "core/workspace/workspace.h"
#include "model_sheets_window.h"
#include "support/app/event_loop.h"

namespace quv::scenarios {

using State = WorkflowViewsWindow::State;

WorkflowViewsWindow::WorkflowViewsWindow(Context& context, State state, QWidget* parent) : QWidget(parent) {
  QWidget* shown = nullptr;
  if (state == State::settings) {
    test::TestEnv& t = context.model;
    // Points the managed settings into the test's home before the model is built, so the page does
    // not depend on a file of the machine it runs on.
    t.env.paths.managedSettings = t.home.path() / "etc" / "managed-settings.json";
    app::AccountModels* account = nullptr;
    model_ = modelWithAccount(t, account);
    const auto folder = t.home.path() / "quv";
    std::filesystem::create_directories(folder);
    // The session is written straight to the store under the data root, past the model. That is
    // why the model must reload its list before it can open this id.
    const std::string id =
        Workspace{SessionStore(t.env.paths.dataRoot)}.newSession(folder, "claude-sonnet-4-5", PermissionMode::defaultMode)->id;
    model_->reloadSessions();
    model_->openSession(id);
    // Opening completes over later turns of the event loop. Both conditions are awaited, so the
    // page is created with the session's details at hand.
    test::pumpUntil([&] { return !model_->isOpening() && model_->selectedMeta().has_value(); });
    auto* page = new app::WorkflowSettings(*model_, context.view);
    page->verboseSwitch()->setChecked(true);
    shown = page;
  } else {
    auto* sheet = new app::WorkflowMenuSheet(context.view, [](const std::string&, bool) {});
    // The setup scene is the same sheet moved one level down, by choosing the item as a user
    // would.
    if (state == State::menuSetup) sheet->choose(workflow_menu::Item{"setup", "", false});
    // Drawn inside this window rather than as a dialog of its own.
    sheet->setWindowFlags(Qt::Widget);
    shown = sheet;
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(shown, 1);
  test::pumpTurns(3);
}

// Defined where AppModel is complete, as the unique_ptr to it requires.
WorkflowViewsWindow::~WorkflowViewsWindow() = default;

// Each entry stores a factory holding its own copy of the state, so listing the scenes creates no
// model, session or widget.
std::vector<Scenario> WorkflowViewsWindow::scenarios() {
  auto make = [](std::string name, std::string about, State state, QSize size) {
    return Scenario{std::move(name), std::move(about), size, [state](Context& context) -> std::unique_ptr<QWidget> {
                      return std::make_unique<WorkflowViewsWindow>(context, state);
                    }};
  };
  return {
      make("workflow-menu", "the workflow menu at its top level: eight commands, chevrons on the three levels",
           State::menu, QSize(440, 480)),
      make("workflow-menu-setup", "the workflow menu's setup level: its heading, four rows and the back row",
           State::menuSetup, QSize(440, 480)),
      make("settings-workflow", "the workflow page of a session folder not set up, with the pack's digests",
           State::settings, QSize(720, 560)),
  };
}

}  // namespace quv::scenarios
