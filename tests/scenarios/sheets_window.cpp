/*
 * Puts one card or sheet at a time into a plain window, with the data it shows prepared
 * beforehand. The constructor sets up the environment, creates the model from it, writes the
 * state's values into the model and then builds the sheet. Sheets that load or run something are
 * pumped through the event loop until they come to rest. The scenario list at the end pairs each
 * state with a name and a window size.
 */
#include "sheets_window.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QVBoxLayout>

#include <chrono>
#include <fstream>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/model/sessions/state/session_run.h"
#include "app/settings/account_details_sheet.h"
#include "app/sheets/goal_sheet.h"
#include "app/sheets/login_card_view.h"
#include "app/sheets/persona_sheet.h"
#include "app/sheets/workflow_new_sheet.h"
#include "engine/workflow/gitlab/gitlab_failure.h"
#include "core/workspace/workspace.h"
#include "model_sheets_window.h"
#include "support/app/event_loop.h"

namespace quv::scenarios {
namespace {

using namespace std::chrono_literals;

// A stored, listed and selected session (not opened) in the folder "quv" of the home.
std::string selectedSession(test::TestEnv& t, app::AppModel& model) {
  // This workspace writes to the same data root that the model reads, so the session reaches the
  // model through the disk and the reload below, not through a shared object.
  const Workspace workspace{SessionStore(t.env.paths.dataRoot)};
  const auto folder = t.home.path() / "quv";
  std::filesystem::create_directories(folder);
  const std::string id = workspace.newSession(folder, "claude-sonnet-4-5", PermissionMode::defaultMode)->id;
  model.reloadSessions();
  // The reload is waited for before selecting, so that the new id is set once the list has
  // arrived.
  test::pumpUntil([&] { return model.selectedMeta().has_value() || !model.state().sessions->empty(); });
  model.setSelectedID(id);
  return id;
}

using workflow::WorkflowCheckResult;
namespace wn = workflow::workflow_new;

// The new-project sheet over scripted GitLab answers: the form of one host, or GitLab unreachable; a preview of
// "demo" passes, and so does its create run, which opens the first Issue.
app::WorkflowNewSheet* workflowNewSheet(app::AppModel& model, const app::ViewEnv& view, bool reachable) {
  // The sheet gets its GitLab work as replaceable functions. These answer from fixed values, so
  // neither glab nor a server is needed.
  app::WorkflowNewSheet::Engine engine;
  // The flag is captured by value because the engine moves into the sheet and is called after this
  // function has returned.
  engine.options = [reachable](const wn::Env&, const std::optional<std::string>&, std::stop_token) {
    wn::Options options;
    options.hosts = {"gitlab.example.test"};
    options.host = "gitlab.example.test";
    // The unreachable answer still names the host but carries a problem text, and the user and the
    // permissions keep their defaults.
    if (!reachable) {
      options.problem = std::string(workflow::gitlab::unreachableText);
      return options;
    }
    options.user = "alice";
    options.canPersonal = true;
    options.canGroup = true;
    options.creatable = {"team"};
    options.parents = {"team"};
    return options;
  };
  // The answer follows the request: for the name "demo" the project is "alice/demo" and the folder
  // "./demo". A plan reports only the seven checks; a create run adds the thirteen steps below,
  // twenty passed results in all, and sets the created and pushed flags.
  engine.run = [](const wn::Env&, const wn::Request& request, std::stop_token) {
    wn::Report report;
    report.project = "alice/" + request.name;
    report.folder = "./" + request.name;
    report.preview = {"GitLab 비공개 프로젝트 alice/" + request.name + " (개인)", "  README.md: 목표 한 문단"};
    const char* steps[] = {"folder", "glab", "gitlab-host", "gitlab-user", "git-identity", "gitlab-namespace",
                           "gitlab-path"};
    // An empty third field leaves the passed result without further detail.
    for (const char* step : steps) report.results.push_back(WorkflowCheckResult{step, WorkflowCheckResult::Status::passed, {}});
    if (!request.plan) {
      report.created = true;
      report.pushed = true;
      report.protectedBranches = {"main", "develop"};
      report.firstIssue = 2;
      for (const char* step : {"confirmation", "gitlab-create", "git-setup", "init", "readme", "ci-files", "git-commit",
                               "git-push", "branch-protection", "labels", "ci-variable", "merge-checks", "first-issue"}) {
        report.results.push_back(WorkflowCheckResult{step, WorkflowCheckResult::Status::passed, {}});
      }
    }
    return report;
  };
  // A constant in place of a random number keeps repeated drawings alike.
  engine.jitter = [] { return 0.5; };
  WorkflowNewForm form;
  form.name = "demo";
  form.agent = "CD01";
  form.goal = "주문 내역을 CSV로 내보내는 작은 도구";
  return new app::WorkflowNewSheet(model, view, std::move(form), nullptr, std::move(engine));
}

}  // namespace

// The order matters: the info dictionary and the files on disk are in place before the model is
// made, while runs, goals and personas are set on the finished model before the sheet that shows
// them is built.
SheetsWindow::SheetsWindow(Context& context, State state, QWidget* parent) : QWidget(parent) {
  test::TestEnv& t = context.model;
  t.env.paths.managedSettings = t.home.path() / "etc" / "managed-settings.json";
  InfoDictionary info{{"CFBundleShortVersionString", std::string("1.4.0-dev.3")}};
  // Without these entries only the version is left, which is how the card comes to have no sign-in
  // server.
  if (state != State::signInCardNoRealm) {
    info["QuvDesktopOIDCClientID"] = std::string("quv-desktop");
    info["QuvDesktopPersonalOIDCIssuer"] = std::string("https://id.example.test");
    info["QuvDesktopPersonalAPIURL"] = std::string("https://api.example.test");
    info["QuvDesktopPrivacyURLDevPersonal"] = std::string("https://quv.example.test/privacy");
  }
  t.env.info = std::move(info);
  if (state == State::orgKeyBroken) {
    // An output stream does not create missing folders. The temporary stream below closes at the
    // end of its statement, so the file is complete before the model is created.
    std::filesystem::create_directories(t.env.paths.dataRoot);
    std::ofstream(t.env.paths.dataRoot / "org-key.json") << R"({"format": "quv-org-key/1", "payload": "e30"})";
  }
  app::AccountModels* account = nullptr;
  // Also fills in the account pointer, which the sign-in state below writes through.
  model_ = modelWithAccount(t, account);

  QWidget* shown = nullptr;
  switch (state) {
    case State::signInCard:
      account->signIn = app::SignInState::failed("서버에 연결하지 못했습니다. 연결되면 자동으로 다시 시도합니다.\n(curl 7)");
      shown = new app::LoginCardView(*model_, context.view);
      break;
    case State::signInCardNoRealm: shown = new app::LoginCardView(*model_, context.view); break;
    case State::goalRunning: {
      const std::string id = selectedSession(t, *model_);
      // One reading of the clock serves all times below, so the run, its start and the goal's
      // active span agree on 95 seconds.
      const WallTime now = t.clock->now();
      model_->state().runs.modify([&](auto& runs) { runs[id] = std::make_shared<app::SessionRun>(id, now - 95s); });
      model_->state().runStart = now - 95s;
      goals::GoalRecord record =
          goals::GoalRecord::make("g-1", "모든 테스트가 통과하게 고친다. ctest --output-on-failure 로 확인한다.", now - 10min);
      // The numbers put the goal partway: 4 of 20 turns, 182,000 of 1,000,000 tokens (18.2
      // percent) and 360,000 ms, or six minutes, of recorded active time.
      record.turnCount = 4;
      record.turnBudget = 20;
      record.tokensUsed = 182'000;
      record.tokenBudget = 1'000'000;
      record.activeTimeMS = 6 * 60 * 1000;
      record.noProgressTurns = 1;
      record.lastReason = "테스트 두 개가 아직 실패합니다 (parser_test, lexer_test).";
      // Runs and goal snapshots are keyed by the same session id; a snapshot under another id
      // would not belong to the selected session.
      model_->state().goalSnapshots.modify(
          [&](auto& all) { all[id] = goals::GoalSnapshot{record, std::nullopt, {}, now - 95s}; });
      auto* sheet = new app::GoalSheet(*model_, context.view);
      shown = sheet;
      break;
    }
    case State::personaRoles: {
      const std::string id = selectedSession(t, *model_);
      // The persona is stored before the sheet is built, and choose() then moves the sheet to the
      // development roles.
      model_->state().personas.modify([&](auto& personas) { personas[id] = "developer-fullstack"; });
      auto* sheet = new app::PersonaSheet(*model_, context.view);
      sheet->choose("dev");
      shown = sheet;
      break;
    }
    case State::orgKeyBroken: shown = new app::AccountDetailsSheet(*model_, context.view); break;
    case State::workflowNewForm:
    case State::workflowNewWaiting:
    case State::workflowNewDone: {
      selectedSession(t, *model_);
      // Only the waiting state gets the unreachable answers; the form and done states share the
      // reachable ones.
      app::WorkflowNewSheet* sheet = workflowNewSheet(*model_, context.view, state != State::workflowNewWaiting);
      // Loading ends through the event loop, so the options have to arrive before the sheet is run
      // or drawn.
      test::pumpUntil([&] { return !sheet->loading(); });
      if (state == State::workflowNewDone) {
        // The preview goes first and the create run second, each waited out until the sheet is no
        // longer busy, so the two never overlap.
        sheet->run(true);
        test::pumpUntil([&] { return !sheet->busy(); });
        sheet->run(false);
        test::pumpUntil([&] { return !sheet->busy(); });
      }
      shown = sheet;
      break;
    }
  }
  // Drawn inside this window rather than as a dialog of its own.
  if (qobject_cast<QDialog*>(shown) != nullptr) shown->setWindowFlags(Qt::Widget);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Adding the widget to the layout makes this window its parent and so its owner.
  column->addWidget(shown, 1);
  // A few more turns let queued updates and layout work happen before the window is handed over.
  test::pumpTurns(3);
}

// Kept out of the header, where AppModel is only declared and could not be deleted.
SheetsWindow::~SheetsWindow() = default;

std::vector<Scenario> SheetsWindow::scenarios() {
  // Each entry keeps just its state; the model and the sheet come into being when the factory is
  // called with a context.
  auto make = [](std::string name, std::string about, State state, QSize size) {
    return Scenario{std::move(name), std::move(about), size, [state](Context& context) -> std::unique_ptr<QWidget> {
                      return std::make_unique<SheetsWindow>(context, state);
                    }};
  };
  return {
      make("signin-card", "the sign-in card of a development build with the personal server, after a failure",
           State::signInCard, QSize(560, 600)),
      make("signin-card-no-realm", "the sign-in card of a development build without a sign-in server",
           State::signInCardNoRealm, QSize(560, 540)),
      make("goal-running", "the goal sheet while the session runs on its active goal", State::goalRunning,
           QSize(560, 640)),
      make("persona-roles", "the persona sheet at the development roles, the current one marked",
           State::personaRoles, QSize(560, 520)),
      make("account-details-orgkey-broken", "the account details sheet signed out with a broken organisation key "
           "file", State::orgKeyBroken, QSize(520, 480)),
      make("workflow-new-form", "the new workflow project sheet's form for one GitLab host", State::workflowNewForm,
           QSize(520, 400)),
      make("workflow-new-waiting", "the new workflow project sheet while GitLab cannot be reached",
           State::workflowNewWaiting, QSize(520, 260)),
      make("workflow-new-done", "the new workflow project sheet after a create run that passed",
           State::workflowNewDone, QSize(520, 760)),
  };
}

}  // namespace quv::scenarios
