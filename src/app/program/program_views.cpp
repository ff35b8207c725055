#include "app/program/program_views.h"

#include "app/chat/chat_view.h"
#include "app/chat/live_runs_panel.h"
#include "app/composer/app_model_composer.h"
#include "app/composer/composer.h"
#include "app/controls/pane_layout.h"
#include "app/dispatch/dispatch_sessions_sheet.h"
#include "app/dispatch/inbox_sheet.h"
#include "app/dispatch/workgroup_sheet.h"
#include "app/panes/terminal_pane.h"
#include "app/panes/terminal_store.h"
#include "app/panes/web_offer_banner.h"
#include "app/settings/settings_window.h"
#include "app/sheets/bug_sheet.h"
#include "app/sheets/compact_sheet.h"
#include "app/sheets/context_sheet.h"
#include "app/sheets/goal_sheet.h"
#include "app/sheets/login_card_view.h"
#include "app/sheets/mode_recommendation_sheet.h"
#include "app/sheets/persona_sheet.h"
#include "app/sheets/sign_in_sheet.h"
#include "app/sheets/status_sheet.h"
#include "app/sheets/workflow_new_sheet.h"
#include "app/shell/quv_app.h"
#include "app/sidebar/session_list.h"
#include "app/updater/views/update_sheet.h"
#include "app/updater/views/update_status.h"

namespace quv::app {

ViewFactories programViews(ProgramViewParts parts) {
  ViewFactories factories = ViewFactories::placeholders();
  // Dereferenced at once, so parts.view must be set even if no view is ever made. The lambdas'
  // reference captures bind to the ViewEnv itself, not to this local name, and stay valid after
  // the function returns.
  ViewEnv& view = *parts.view;
  factories.sessionList = [&view, confirmer = parts.confirmer](AppModel& model) -> QWidget* {
    return new SessionList(model, view, *confirmer);
  };
  factories.chat = [&view, preferences = parts.preferences, app = parts.app](AppModel& model) {
    ChatViewSlots pieces;
    pieces.composer = [&view, preferences, app](AppModel& shown, ChatDraft& draft) -> QWidget* {
      SlashServices services;
      services.openSettings = [preferences](SettingsTab tab) { SettingsWindow::open(*preferences, tab); };
      // This and the other commands below call app() when the command runs, not when the composer
      // is built.
      services.showUpdateSheet = [app] { app()->updater().setShowSheet(true); };
      services.relaunchLog = [app] { return app()->updater().dataFolder() / AppUpdater::relaunchLogName; };
      // The model keeps the shown session and its loops for the next launch, then relaunches through the
      // hooks the app set.
      services.restart = [&shown](const std::filesystem::path& log) { shown.restartApp(log); };
      services.quit = [app] { app()->quitController().requestQuit(); };
      // release() gives up ownership, so whoever receives the raw widget must own it, normally by
      // giving it a parent.
      return Composer::over(shown, draft, view, nullptr, std::move(services)).release();
    };
    pieces.addFiles = [](AppModel& shown, ChatDraft& draft, const std::vector<std::string>& paths) {
      // The port ends with this call, so nothing may hold on to it after Composer::addFiles
      // returns.
      AppModelComposer port(shown);
      Composer::addFiles(paths, port, draft);
    };
    pieces.banners = [&view](AppModel& shown) -> QWidget* { return new WebOfferBanner(shown, view); };
    pieces.liveRuns = [&view](AppModel& shown) -> QWidget* { return new LiveRunsPanel(shown, view); };
    return new ChatView(model, view, std::move(pieces));
  };
  factories.loginCard = [&view](AppModel& model) -> QWidget* { return new LoginCardView(model, view); };
  // The model parameter goes unused: the pane works from the session and the shared store, which
  // all terminal panes made here have in common.
  factories.terminal = [&view](AppModel&, const SessionMeta& session) -> QWidget* {
    return new TerminalPane(TerminalStore::shared(), session, view, PaneLayout::shared());
  };
  // Without a browser module the entry set by placeholders() stays in the table.
  if (parts.browsers != nullptr) {
    factories.browser = [&view, browsers = parts.browsers](AppModel& model, const SessionMeta& session) {
      return browsers->pane(session, view, PaneLayout::shared(), model.env().opener.get());
    };
  }
  factories.updateStatus = [&view, app = parts.app](AppModel& model) -> QWidget* {
    return new UpdateStatus(model, app()->updater(), view);
  };
  // Maps a Sheet value to a new dialog with the window as its parent. Because of the default
  // branch, a value added to Sheet later still compiles and shows a placeholder until it gets a
  // case here.
  factories.sheet = [&view, app = parts.app](Sheet sheet, AppModel& model, QWidget* window) -> QDialog* {
    switch (sheet) {
      case Sheet::update: return new UpdateSheet(model, app()->updater(), view, window);
      case Sheet::inbox: return new InboxSheet(model, view, {}, window);
      case Sheet::dispatchSessions: return new DispatchSessionsSheet(model, view, {}, window);
      case Sheet::workgroup: return new WorkgroupSheet(model, view, {}, window);
      case Sheet::context: return new ContextSheet(model, view, window);
      case Sheet::compact: return new CompactSheet(model, view, window);
      case Sheet::signIn: return new SignInSheet(model, view, window);
      case Sheet::goal: return new GoalSheet(model, view, window);
      case Sheet::persona: return new PersonaSheet(model, view, window);
      // If none is held, value_or supplies a default-constructed request, so the sheet still gets
      // a value and an empty optional is not read.
      case Sheet::modeRecommendation:
        // Presented while a recommendation is held.
        return new ModeRecommendationSheet(model, view, model.state().modeRecommendation->value_or(ModeRecommendationRequest{}), window);
      case Sheet::status: return new StatusSheet(model, view, window);
      // The false tells the sheet that it was not opened from the settings; programBugSheet passes
      // its caller's flag in the same position.
      case Sheet::bugs: return new BugSheet(model, view, false, window);
      case Sheet::workflowNew: {
        // Prefilled with the name given after "/workflow new".
        WorkflowNewForm form;
        form.name = model.state().workflowNewName;
        return new WorkflowNewSheet(model, view, std::move(form), window);
      }
      default: return placeholderSheet(sheet, window);
    }
  };
  return factories;
}

// Copies the view pointer and the app function out of the parts, so the parts themselves may go
// away before the opener is called. The app and the window to cover are looked up afresh on each
// call.
SettingsFrame::BugSheetOpener programBugSheet(const ProgramViewParts& parts) {
  return [view = parts.view, app = parts.app](bool fromSettings) {
    QuvApp* made = app();
    // Until the app has been made there is no model or window to use, and the call does nothing.
    if (made == nullptr) return;
    QWidget* over = SettingsWindow::current();
    if (over == nullptr) over = &made->window();
    auto* sheet = new BugSheet(made->model(), *view, fromSettings, over);
    // open() returns at once and the sheet lives on after this function, so it is freed on
    // closing. Otherwise each closed sheet would stay in memory until its parent window went.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
  };
}

}  // namespace quv::app
