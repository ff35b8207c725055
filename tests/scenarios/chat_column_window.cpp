/*
 * Seeds an AppModel with one session and a scripted transcript, then lays a ChatView over it.
 * Turns are written as prompts and engine events before the view is built, so it starts from a
 * ready conversation. Two states need the view already on screen: opening the failed run's
 * details, and scrolling up before more output comes. Both queue a call on the chat widget, which
 * the event loop runs after the constructor has returned.
 */
#include "chat_column_window.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "app/chat/chat_view.h"
#include "app/chat/thinking_result_rows.h"
#include "app/chat/transcript_view.h"

namespace quv::scenarios {
namespace {

constexpr const char* kAnswer =
    "설정은 세 층으로 읽습니다. **사용자 파일**이 먼저이고, 프로젝트의 `.quv/config.json`이 그 위에 얹힙니다.\n\n"
    "- 사용자 파일\n- 프로젝트 파일\n- 관리 설정 (읽기 전용)\n\n"
    "```json\n{ \"model\": \"sonnet\" }\n```";

// Feeds one complete turn in the order an engine would report it: prompt, thinking, two tool
// calls, answer, result. A call's start and finish are paired by id, so ids must differ across the
// transcript; turn 3 uses toolu_3_0 and toolu_3_1.
void addTurn(ChatTranscript& transcript, int turn, WallTime at) {
  transcript.addPrompt("설정 파일은 어디서 읽나요? (" + std::to_string(turn) + ")", {}, {});
  transcript.apply(EngineEvent{EngineEvent::ThinkingDelta{"사용자가 설정 파일의 위치를 묻는다. 로더를 읽어 보자."}}, at);
  for (int call = 0; call < 2; ++call) {
    const std::string id = "toolu_" + std::to_string(turn) + "_" + std::to_string(call);
    transcript.apply(EngineEvent{EngineEvent::ToolStarted{id, "Read",
                                                          JSONObject{{"file_path", JSONValue("src/settings/loader" +
                                                                                             std::to_string(call) + ".cpp")}}}},
                     at);
    transcript.apply(EngineEvent{EngineEvent::ToolFinished{id, ToolOutput{"1\t#include <string>\n2\n3", false, {}}}}, at);
  }
  transcript.apply(EngineEvent{EngineEvent::TextDelta{kAnswer}}, at);
  RunResult result;
  result.numTurns = 3;
  // Input tokens differ from turn to turn: 15360 for turn 0, 15384 for turn 24.
  result.usage.inputTokens = 15360 + turn;
  result.usage.outputTokens = 999;
  transcript.apply(EngineEvent{EngineEvent::Result{result}}, at);
}

// A turn that ended when the server failed, with the server's own words.
void addFailedTurn(ChatTranscript& transcript, WallTime at) {
  transcript.addPrompt("테스트를 돌려 주세요", {}, {});
  transcript.apply(EngineEvent{EngineEvent::TextDelta{"테스트를 돌리겠습니다."}}, at);
  RunResult result;
  result.subtype = RunResult::Subtype::error;
  result.numTurns = 1;
  result.usage.inputTokens = 1200;
  result.usage.outputTokens = 20;
  result.errorKind = "server";
  result.errorMessage = "HTTP 500: {\"type\": \"error\", \"error\": {\"type\": \"api_error\", \"message\": "
                        "\"Internal server error while generating the response\"}}";
  transcript.apply(EngineEvent{EngineEvent::Result{result}}, at);
}

}  // namespace

ChatColumnWindow::ChatColumnWindow(Context& context, State state, QWidget* parent) : QWidget(parent) {
  *setup_.signedIn = true;
  // The model is built from setup_, which is declared before it in the class and so is destroyed
  // after it.
  model_ = std::make_unique<app::AppModel>(context.model.env, test::recordingTopics(setup_));
  app::SessionsAndRuns& s = model_->state();
  s.sessions = std::vector<SessionMeta>{SessionMeta{.id = "s1", .cwd = context.model.env.home + "/work/project"}};
  s.selectedID = std::optional<std::string>("s1");
  // In the preview the session is selected but left out of openIDs and marked as in use; the other
  // states open it.
  if (state == State::previewInUse) {
    s.sessionsInUse = app::StringSet{"s1"};
  } else {
    s.openIDs = std::vector<std::string>{"s1"};
  }
  if (state == State::failedRunDetail) {
    const WallTime at = context.model.env.clock->now();
    s.transcript.modify([&](ChatTranscript& transcript) {
      addTurn(transcript, 0, at);
      addFailedTurn(transcript, at);
    });
  } else if (state != State::welcome) {
    const WallTime at = context.model.env.clock->now();
    s.transcript.modify([&](ChatTranscript& transcript) {
      // Turns 0 to 24 give 50 tool calls.
      for (int turn = 0; turn < 25; ++turn) addTurn(transcript, turn, at);
    });
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* chat = new app::ChatView(*model_, context.view, {}, this);
  column->addWidget(chat);
  if (state == State::failedRunDetail) {
    // Once shown: the failed run's "자세히" opened.
    QMetaObject::invokeMethod(
        chat,
        [chat] {
          // findChildren also returns hidden rows, so both visibility tests are needed to click
          // just the details buttons that are on show.
          for (app::ResultLine* row : chat->findChildren<app::ResultLine*>()) {
            if (row->isVisible() && row->detailsButton()->isVisible()) row->detailsButton()->click();
          }
        },
        Qt::QueuedConnection);
  }
  // The chat widget is the receiver of the queued call, so Qt drops the call if the widget is
  // destroyed first. The time is captured by value because the lambda runs after the constructor's
  // arguments may be gone.
  if (state == State::scrolledNewOutput) {
    // Once shown: scroll up, then the model streams more of the last answer.
    QMetaObject::invokeMethod(
        chat,
        [this, chat, at = context.model.env.clock->now()] {
          QScrollBar* bar = chat->transcript()->verticalScrollBar();
          // The scroll comes before the new output; otherwise the text would arrive while the view
          // is still at its end. A maximum of 4000 puts the bar at 2000.
          bar->setValue(bar->maximum() / 2);
          model_->state().transcript.modify([&](ChatTranscript& transcript) {
            // This turn gets no Result event, so it stays unfinished in the picture.
            transcript.addPrompt("계속해 주세요", {}, {});
            transcript.apply(EngineEvent{EngineEvent::TextDelta{"관리 설정은 `/etc/quv/managed-settings.json`"}}, at);
          });
        },
        Qt::QueuedConnection);
  }
}

// Left to Qt, the children would be deleted in the QWidget base destructor, which runs after
// model_ and setup_ are already destroyed.
ChatColumnWindow::~ChatColumnWindow() {
  // The views go before the model they watch.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

}  // namespace quv::scenarios
