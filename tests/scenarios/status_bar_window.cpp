/*
 * Shows the foot of the chat column from values written straight into the model. An idle session
 * with its usage is the base, and each other state adds to it before the views are built.
 * Everything refers to the one session "s1", whose id ties together the run, the persona, the goal
 * and the terminal pane.
 */
#include "status_bar_window.h"

#include <QtWidgets/QVBoxLayout>

#include "app/chat/chat_banners.h"
#include "app/chat/status_bar.h"
#include "app/model/dispatch/dispatch_model.h"
#include "support/app/fake_panes.h"

namespace quv::scenarios {

StatusBarWindow::StatusBarWindow(Context& context, State state, QWidget* parent) : QWidget(parent) {
  *setup_.signedIn = true;
  QuvModel sonnet;
  sonnet.id = "claude-sonnet-4-5";
  sonnet.contextWindow = 200'000;
  *setup_.models = {sonnet};
  auto panes = std::make_unique<test::FakeTerminalPanes>();
  // Ownership moves into the environment on the next line; this borrowed pointer stays so that the
  // waiting flag can be set later.
  test::FakeTerminalPanes* fakePanes = panes.get();
  context.model.env.terminals = std::move(panes);
  app::DispatchModel* dispatch = nullptr;
  // The sign-in flag and the model list are filled in before this, and the dispatch pointer is
  // usable only after it.
  model_ = std::make_unique<app::AppModel>(context.model.env, test::recordingTopicsWithDispatch(setup_, &dispatch));
  app::SessionsAndRuns& s = model_->state();
  const WallTime now = context.model.env.clock->now();
  s.sessions = std::vector<SessionMeta>{SessionMeta{.id = "s1",
                                                    .cwd = context.model.env.home,
                                                    .model = "claude-sonnet-4-5",
                                                    .permissionMode = "acceptEdits"}};
  s.openIDs = std::vector<std::string>{"s1"};
  s.selectedID = std::optional<std::string>("s1");
  SessionUsage usage;
  usage.total.inputTokens = 48'210;
  usage.total.outputTokens = 3'904;
  // Against the model's window of 200,000 tokens, 36,500 is 18.25 percent.
  usage.contextTokens = 36'500;
  s.usage = usage;
  if (state == State::running) {
    // The run, its start and the goal's active span share this moment, 75 seconds back; the
    // 240,000 ms set below are four minutes recorded besides.
    const WallTime start = now - std::chrono::seconds(75);
    s.runs.modify([&](auto& runs) { runs["s1"] = std::make_shared<app::SessionRun>("s1", start); });
    s.runStart = std::optional<WallTime>(start);
    s.runTurn = 3;
    s.runMaxTurns = 20;
    s.runningTasks = 1;
    s.personas = app::StringMap<std::string>{{"s1", "reviewer"}};
    goals::GoalRecord record = goals::GoalRecord::make("g", "테스트를 모두 통과시키기", start);
    record.activeTimeMS = 240'000;
    s.goalSnapshots.modify([&](auto& snaps) { snaps["s1"] = goals::GoalSnapshot{.record = record, .activeSince = start}; });
    dispatch->dispatchSession = std::optional<DispatchSession>(DispatchSession{.id = "d1", .agent = "builder"});
    dispatch->dispatchLink = DispatchLink::online;
    dispatch->dispatchUnread = 2;
  }
  if (state == State::attachedRequest) {
    DispatchMessage request;
    request.id = "m1";
    request.kind = "reply";
    // The line break makes the title two lines long, a case the banner has to cope with.
    request.title = "빌드 결과: 테스트 3개 실패\n로그를 첨부합니다";
    dispatch->attachedRequest = std::optional<DispatchMessage>(request);
  }
  if (state == State::agentWaiting) fakePanes->setWaiting("s1", true);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The stretch takes the spare height and pushes the views to the bottom edge. All three are
  // added in every state.
  column->addStretch(1);
  column->addWidget(new app::AgentWaitingBanner(*model_, context.view, this));
  column->addWidget(new app::AttachedRequestBanner(*model_, context.view, this));
  column->addWidget(new app::StatusBar(*model_, context.view, this));
}

// Members are destroyed before the QWidget base deletes its children, so without this the views
// would outlive model_.
StatusBarWindow::~StatusBarWindow() {
  // The views go before the model they watch.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

}  // namespace quv::scenarios
