/*
 * Puts one of four views, chosen by State, into a plain window over an app model with the account
 * topic. The constructor writes the hook files if they are asked for, makes the model, then lets a
 * switch prepare the state and build the view, and lays that view out. Three of the states first
 * go through shownSession, which creates and opens a session in plan mode. scenarios() gives the
 * table rows that open this window in each state.
 */
#include "policy_views_window.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QVBoxLayout>

#include <chrono>
#include <fstream>

#include "app/chat/live_runs_panel.h"
#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/settings/agents_settings.h"
#include "app/settings/hooks_settings.h"
#include "app/sheets/mode_recommendation_sheet.h"
#include "core/settings/folder_trust.h"
#include "core/workspace/workspace.h"
#include "engine/base/files.h"
#include "model_sheets_window.h"
#include "support/app/event_loop.h"

namespace quv::scenarios {

using State = PolicyViewsWindow::State;

namespace {

using namespace std::chrono_literals;

// A stored, listed, opened and shown session in the folder "quv" of the home, in plan mode.
std::string shownSession(test::TestEnv& t, app::AppModel& model) {
  // The session is stored through a Workspace of its own, so the model must reread its list before
  // openSession can find the id.
  const Workspace workspace{SessionStore(t.env.paths.dataRoot)};
  const auto folder = t.home.path() / "quv";
  std::filesystem::create_directories(folder);
  const std::string id = workspace.newSession(folder, "claude-sonnet-4-5", PermissionMode::plan)->id;
  model.reloadSessions();
  model.openSession(id);
  // Opening goes on in the event loop. Both conditions are awaited, so a caller can rely on
  // selectedMeta() being there when it builds a view for the session.
  test::pumpUntil([&] { return !model.isOpening() && model.selectedMeta().has_value(); });
  return id;
}

void write(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the text is in the file
  // before the next step reads it.
  std::ofstream(path) << text;
}

goals::LiveRun run(std::string id, std::string name, std::string description, bool background,
                   std::optional<std::string> tool, std::int64_t tokens, WallTime start) {
  return goals::LiveRun{std::move(id), {}, std::move(name), std::move(description), background, std::move(tool),
                        tokens, start};
}

}  // namespace

PolicyViewsWindow::PolicyViewsWindow(Context& context, State state, QWidget* parent) : QWidget(parent) {
  test::TestEnv& t = context.model;
  t.env.paths.managedSettings = t.home.path() / "etc" / "managed-settings.json";
  // The hook files are written before the model is made, so that it finds them however early it
  // reads its settings. The other states leave the managed path without a file.
  if (state == State::hooks) {
    write(t.env.paths.dataRoot / "settings.json",
          R"({"hooks": {"Stop": [{"command": "notify-send 'quv' '작업이 끝났습니다'"}]}})");
    write(t.env.paths.managedSettings, R"({"allowManagedHooksOnly": true, "hooks": {
        "Stop": [{"command": "/opt/org/bin/audit-session --stop"}],
        "PreToolUse": [
          {"matcher": "Bash|Edit", "command": "/opt/org/bin/policy-check --tool \"$TOOL\" --session \"$SESSION\" --strict --report /var/log/org/quv-policy.log"},
          {"matcher": "", "command": "/opt/org/bin/audit-tool"}]}})");
  }
  app::AccountModels* account = nullptr;
  model_ = modelWithAccount(t, account);
  QWidget* shown = nullptr;
  switch (state) {
    case State::modeRecommendation: {
      const std::string id = shownSession(t, *model_);
      shown = new app::ModeRecommendationSheet(
          *model_, context.view,
          app::ModeRecommendationRequest{
              "3F2504E0-4F89-11D3-9A0C-0305E82C3301", id, PermissionMode::plan,
              {PermissionMode::acceptEdits, "파일을 자주 고치고 명령은 테스트 실행뿐이라 편집만 묻지 않는 편이 맞습니다."}});
      break;
    }
    case State::hooks: shown = new app::HooksSettings(*model_, context.view); break;
    case State::agents: {
      // The same folder that shownSession opens its session in, so the trust remembered here and
      // the project's definitions apply to the shown session.
      const auto project = t.home.path() / "quv";
      std::filesystem::create_directories(project);
      (void)FolderTrust(t.env.paths.dataRoot, t.env.home).remember(project.string());
      write(t.env.paths.dataRoot / "agents" / "reviewer.md",
            "---\nname: reviewer\ndescription: 바뀐 코드를 읽고 문제를 짚습니다\ntools: Read, Grep, Glob\n---\nReview.\n");
      write(t.env.paths.dataRoot / "agents" / "tester.md",
            "---\nname: tester\ndescription: 사용자의 테스트 담당\n---\nTest.\n");
      // The second definition named tester: the user's folder has one too, which lets the page
      // show the project's in its place. The two descriptions differ, so the picture tells which
      // one was taken.
      write(project / ".quv" / "agents" / "tester.md",
            "---\nname: tester\ndescription: 이 프로젝트의 ctest를 돌리고 실패를 정리합니다\ntools: Bash, Read\n---\nRun ctest.\n");
      shownSession(t, *model_);
      // Built after the definitions are on disk and the session is open, although the model itself
      // is older than these files.
      shown = new app::AgentsSettings(*model_, context.view);
      break;
    }
    case State::liveRuns: {
      shownSession(t, *model_);
      // Starts are counted back from the scenario's clock, not the system's: 75 s is 1 min 15 s,
      // and 3725 s is 1 h 2 min 5 s.
      const WallTime now = t.clock->now();
      model_->state().liveRuns = std::vector<goals::LiveRun>{
          run("a1b2c3", "general-purpose", "테스트 실패 원인 찾기", true, "Bash", 18'400, now - 75s),
          run("sub-1", "reviewer", "", false, "Read", 2'150, now - 12s),
          run("d4e5f6", "tester", "ctest를 돌리고 실패한 테스트를 정리합니다. 로그가 길면 마지막 200줄만 읽습니다.", true,
              std::nullopt, 640, now - 3725s),
          run("g7h8i9", "general-purpose", "문서 찾기", true, "WebFetch", 1'204'000, now - 3s),
          run("j1k2l3", "scout", "폴더 둘러보기", true, "Glob", 90, now - 1s)};
      shown = new app::LiveRunsPanel(*model_, context.view);
      break;
    }
  }
  // Drawn inside this window rather than as a dialog of its own.
  if (qobject_cast<QDialog*>(shown) != nullptr) shown->setWindowFlags(Qt::Widget);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The runs panel keeps the height it asks for and the stretch below takes the rest; the other
  // views get stretch 1 and fill the window.
  column->addWidget(shown, state == State::liveRuns ? 0 : 1);
  if (state == State::liveRuns) column->addStretch(1);
  test::pumpTurns(3);
}

PolicyViewsWindow::~PolicyViewsWindow() = default;

std::vector<Scenario> PolicyViewsWindow::scenarios() {
  auto make = [](std::string name, std::string about, State state, QSize size) {
    // Only state is captured, by value, as make's parameters are gone by the time open is called.
    return Scenario{std::move(name), std::move(about), size, [state](Context& context) -> std::unique_ptr<QWidget> {
                      return std::make_unique<PolicyViewsWindow>(context, state);
                    }};
  };
  return {
      make("mode-recommendation", "the mode recommendation sheet: edits mode suggested for a session in plan mode",
           State::modeRecommendation, QSize(440, 300)),
      make("settings-hooks", "the hooks page: two events of the administrator's hooks, a long command clamped, the "
           "managed note", State::hooks, QSize(720, 560)),
      make("settings-agents", "the agents page of a trusted session folder: user and project definitions, the "
           "project's tester in place of the user's, the built-in row", State::agents, QSize(720, 560)),
      make("chat-live-runs", "the live runs panel with five running subagents: four lines and the further one",
           State::liveRuns, QSize(720, 140)),
  };
}

}  // namespace quv::scenarios
