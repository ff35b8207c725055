/*
 * Puts the main window's content, or one alert in its place, into the state that a MainWindowState
 * describes. The constructor first fills the sign-in values and the disk, then makes the model,
 * then writes preferences and sessions into it. After that it either lays out the alert's dialog
 * and returns, or builds the content view, with real panes replacing the placeholder factories
 * where the state asks for them.
 */
#include "main_window_states.h"

#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>

#include <filesystem>

#include "app/composer/app_model_composer.h"
#include "app/composer/composer.h"
#include "app/model/sessions/state/sessions_runs.h"
#include "app/panes/terminal_pane.h"
#include "app/sidebar/session_list.h"
#include "core/settings/app_preferences.h"

namespace quv::scenarios {

MainWindowStates::MainWindowStates(Context& context, const MainWindowState& state) {
  *setup_.signedIn = state.signedIn;
  *setup_.pendingAccount = state.pending;
  if (state.pastSessions) {
    // What earlier launches left: sessions in three projects over the last days, some titled.
    SessionStore store(context.model.env.paths.dataRoot);
    const WallTime now = context.model.clock->now();
    const char* titles[] = {"파서 오류 고치기", "README 정리", nullptr, "테스트 속도 올리기", "릴리스 노트 초안"};
    for (int i = 0; i < 5; ++i) {
      // Sessions 0 and 3 go to parser, 1 and 4 to docs, and 2 to bench; the null title leaves
      // session 2 untitled.
      const auto folder = context.model.home.path() / (i % 3 == 0 ? "parser" : i % 3 == 1 ? "docs" : "bench");
      std::filesystem::create_directories(folder);
      // The offsets are 1, 21, 41, 61 and 81 hours before now, so the sessions spread over a
      // little more than three days.
      auto meta = *store.create(folder.string(), "claude-sonnet", "default", now - std::chrono::hours(i * 20 + 1));
      if (titles[i] != nullptr) {
        (void)store.updateMeta(meta, [&](SessionMeta& kept) { kept.title = std::string(titles[i]); });
      }
    }
  }
  model_ = std::make_unique<app::AppModel>(context.model.env, test::recordingTopics(setup_));
  updater_ = std::make_unique<app::AppUpdater>(context.model.env.paths.dataRoot);
  app::Preferences& preferences = *context.model.env.preferences;
  preferences.setBoolean(app_preferences::terminalVisibleKey, state.terminal);
  preferences.setBoolean(app_preferences::browserVisibleKey, state.browser);
  app::SessionsAndRuns& s = model_->state();
  app::ViewFactories factories = app::ViewFactories::placeholders();
  SessionMeta session{.id = "s1", .cwd = "/home/user/work/project"};
  if (state.terminalScene) {
    terminals_ = std::make_unique<TerminalPaneStates>(context.model, *state.terminalScene);
    session = terminals_->session();
    // Captures the view itself, and reaches the rest through this, so the factory can still run
    // after the constructor has returned.
    factories.terminal = [this, &view = context.view](app::AppModel&, const SessionMeta& shown) -> QWidget* {
      return new app::TerminalPane(terminals_->store(), shown, view, layout_);
    };
  }
  if (state.pastSessions) {
    factories.sessionList = [this, &view = context.view](app::AppModel& model) -> QWidget* {
      return new app::SessionList(model, view, confirmer_, "Asia/Seoul");
    };
  }
  // An alert lists the session even when none is selected, since the close question and the goal
  // proposal refer to the id s1.
  if (state.selected || state.alert) s.sessions = std::vector<SessionMeta>{session};
  if (state.selected) s.selectedID = std::optional<std::string>("s1");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  if (state.alert) {
    using Kind = app::Presentations::Kind;
    switch (*state.alert) {
      case Kind::closeAsk: s.closeAsk = std::optional<std::string>("s1"); break;
      case Kind::goalProposal:
        s.goalProposal = std::optional<app::GoalProposalRequest>(
            app::GoalProposalRequest{"s1", "모든 테스트가 통과하도록 파서의 오류를 고친다"});
        break;
      case Kind::notice:
        if (state.dropped.empty()) {
          s.notice = std::optional<std::string>("설정을 저장했습니다.");
        } else {
          // The notice is not written here: it comes from the composer refusing the files. The
          // draft is local and is thrown away.
          app::AppModelComposer port(*model_);
          ComposerDraft draft;
          app::Composer::addFiles(state.dropped, port, draft);
        }
        break;
      default: break;
    }
    auto* presentations = new app::Presentations(*model_, *updater_, app::ViewFactories::placeholders().sheet,
                                                 {}, nullptr);
    presentations->setParent(this);
    QDialog* dialog = presentations->make(*state.alert);
    // Qt::Widget takes away the dialog's own window, so the layout can hold it like any other
    // child.
    dialog->setParent(this, Qt::Widget);
    column->addWidget(dialog);
    return;
  }
  auto* content = new app::ContentView(*model_, *updater_, context.view, std::move(factories), layout_, this);
  column->addWidget(content->toolbar());
  column->addWidget(content, 1);
  content->pendingView()->setChecking(state.checking);
  // The same layout_ object was given to the content view and to the terminal pane's factory, so
  // they share this state.
  layout_.setMaximized(state.maximized);
  content->refresh();
  if (terminals_) terminals_->settle();
  // The 5 must match the number of sessions the loop above stores. If they are not all listed
  // within five seconds the program aborts, so no picture is taken of a partly filled list.
  if (state.pastSessions && !QTest::qWaitFor([&] { return s.sessions->size() == 5; }, 5000)) {
    qFatal("main window scenario: the stored sessions were never listed");
  }
}

// Members are destroyed before QWidget's own destructor deletes the children, so without this the
// views would outlive model_.
MainWindowStates::~MainWindowStates() {
  // The views go before the model they watch.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

}  // namespace quv::scenarios
