/*
 * Fills a window with chat rows made from hand-written tool calls, and builds an approval sheet
 * from a hand-written request. The constructor first sets the palette and the services, then turns
 * items from tool() into row values, directly or through groupValue(). Each row gets a RowFlags of
 * its own, kept in flags_, and add() stacks it below the previous one by moving y_ down. The
 * destructor deletes the rows while the services and timers they were built with still exist.
 * approvalSheet() is independent of the window and shares only the sample edit with it.
 */
#include "tool_views_window.h"

#include "app/chat/approval_dialog.h"
#include "app/chat/tool_card_view.h"
#include "app/chat/tool_group_view.h"
#include "app/style/quv_colors.h"
#include "core/transcript/chat_display.h"
#include "engine/goals/subagent_turn_limit.h"
#include "engine/policy/permissions/permission_gate.h"

namespace quv::scenarios {
namespace {

using Status = ToolCard::Status;
using app::ChatRowContext;
using app::ChatRowValue;
constexpr int kWidth = 688;

// The number serves twice: as the item's id and as the tail of the card's id, so 3 gives
// "toolu_3". Output, duration and start time stay empty unless given, which is how a call that has
// not finished is described.
ChatItem tool(std::int64_t id, std::string name, JSONValue input, Status status,
              std::optional<std::string> output = std::nullopt, std::optional<double> took = std::nullopt,
              std::optional<WallTime> started = std::nullopt) {
  ToolCard card;
  card.id = "toolu_" + std::to_string(id);
  card.name = std::move(name);
  card.input = std::move(input);
  card.status = status;
  card.output = std::move(output);
  card.took = took;
  card.startedAt = started;
  return ChatItem{id, ChatItem::Tool{std::move(card)}};
}

// The summary is computed from group.items and not from the parameter, because `items` has already
// been moved into the group by then.
ChatRowValue groupValue(std::vector<ChatItem> items, bool live) {
  ToolGroup group{.items = std::move(items), .summary = "", .live = live};
  group.summary = chat_display::summary(group.items);
  return ChatRowValue::make(ChatSegment{group}, {}, ChatRowContext{.cwd = "/home/user/work/project", .sessionID = "s1"});
}

// Shared by the two Edit cards and the edit approval sheet. Both of its lines differ between the
// old and the new string, so the change has no line in common.
const JSONValue kEdit = JSONObject{{"file_path", "/home/user/work/project/src/settings.cpp"},
                                   {"old_string", "auto settings = load(\"settings.json\");\nif (!settings) return {};"},
                                   {"new_string", "auto settings = load(\"config.json\");\nif (!settings) return fallback();"}};

}  // namespace

// timers_ is built from clock_ in the initialiser list, which works because the header declares
// clock_ before timers_. The services need both, so they are filled in the body, before the first
// row is made.
ToolViewsWindow::ToolViewsWindow(app::ViewEnv& view, State state, QWidget* parent)
    : QWidget(parent), timers_(std::make_unique<app::MainTimers>(clock_)) {
  const app::Appearance& look = *view.appearance;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, look.resolve(app::QuvColors::paper));
  palette.setColor(QPalette::WindowText, look.resolve(app::QuvColors::ink));
  palette.setColor(QPalette::Text, look.resolve(app::QuvColors::ink));
  palette.setColor(QPalette::Base, look.resolve(app::QuvColors::paper));
  setPalette(palette);
  setAutoFillBackground(true);
  services_.emplace(app::ChatRowServices{
      .answer = app::AnswerServices{opener_, *timers_, *view.icons},
      .appearance = look,
      .fonts = view.fonts,
      .clock = clock_,
      .chatFont = app::AnswerView::familyFont({}, 13, false),
      .answerFonts = {},
      .runningLines = [](const std::string&, const std::string& command) {
        // Only the exact command "make test", the running call of the live group, has output lines
        // to give. Another command, such as the running "npm test" card, gets an empty list.
        return command == "make test" ? std::vector<std::string>{"[ 40%] Building CXX object parser.cpp.o",
                                                                 "[ 80%] Linking CXX executable quv_tests",
                                                                 "Running 212 tests from 31 test suites."}
                                      : std::vector<std::string>{};
      },
  });
  // Read once, so that the start times below are counted from the same moment.
  const WallTime now = clock_.now();
  const JSONValue read = JSONObject{{"file_path", "/home/user/work/project/src/main.cpp"}};
  const JSONValue grep = JSONObject{{"pattern", "loadSettings"}};
  if (state == State::groups) {
    const std::vector<ChatItem> calls = {
        tool(1, "Read", read, Status::done, "1\tint main() {}"),
        tool(2, "Grep", grep, Status::done, "src/a.cpp:3\nsrc/b.cpp:9"),
        tool(3, "Bash", JSONObject{{"command", "ls src"}, {"description", "소스 목록"}}, Status::done, "a.cpp\nb.cpp", 0.4),
    };
    // The flags live on the heap, so a reference to one stays valid when flags_ grows and moves
    // its pointers.
    add(app::makeChatRow(groupValue(calls, false), *services_, *flags_.emplace_back(std::make_unique<app::RowFlags>()), this));
    // The same three calls again, this time unfolded. The flag is set before the row is built and
    // before add() asks for its height, so the height is that of the open row.
    auto& open = *flags_.emplace_back(std::make_unique<app::RowFlags>());
    open.open = true;
    add(app::makeChatRow(groupValue(calls, false), *services_, open, this));
    // A copy of the finished calls plus a fourth that is still running: it has a start time 12
    // seconds before `now`, but no output and no duration.
    std::vector<ChatItem> live = calls;
    live.push_back(tool(4, "Bash", JSONObject{{"command", "make test"}, {"description", "테스트 실행"}}, Status::running,
                        std::nullopt, std::nullopt, now - std::chrono::seconds(12)));
    add(app::makeChatRow(groupValue(live, true), *services_, *flags_.emplace_back(std::make_unique<app::RowFlags>()), this));
  } else {
    std::string edited = "Edited src/settings.cpp at line 41";
    // Each card carries just what its status has to show: finished and failed calls have output
    // and a duration, the running one has only a start time, and the waiting, judging and queued
    // ones have none of these.
    const std::vector<ChatItem> cards = {
        tool(1, "Bash", JSONObject{{"command", "cmake --build build -j3"}}, Status::done,
             "[1/3] Building\n[2/3] Linking\n[3/3] Done\nbuild finished", 4.2),
        tool(2, "Bash", JSONObject{{"command", "make check"}}, Status::failed, "test_a failed\n(exit code 2)", 12.5),
        tool(3, "Read", read, Status::done, "1\ta\n2\tb\n3\tc\n4\td", 0.2),
        tool(4, "Edit", kEdit, Status::done, edited, 0.3),
        tool(5, "Edit", kEdit, Status::waitingForApproval),
        tool(6, "Bash", JSONObject{{"command", "npm test"}}, Status::running, std::nullopt, std::nullopt, now),
        tool(7, "WebFetch", JSONObject{{"url", "https://example.com/docs"}}, Status::judging),
        tool(8, "Glob", JSONObject{{"pattern", "**/*.md"}}, Status::queued),
        tool(9, "Agent", JSONObject{{"description", "리뷰"}}, Status::done,
             goals::subagent_turn_limit::mark(8) + "\n부분 결과", 61),
    };
    for (const ChatItem& item : cards) {
      // `cards` is const, so the item is copied before it is changed. tool() has no parameter for
      // the automatic note, so it is set here, on the failed call with id 2 alone.
      ChatItem shown = item;
      if (item.id == 2) std::get<ChatItem::Tool>(shown.kind).card.autoNote = "auto 차단: 검증되지 않은 스크립트";
      const ChatRowValue value =
          ChatRowValue::make(ChatSegment{shown}, {}, ChatRowContext{.cwd = "/home/user/work/project", .sessionID = "s1"});
      add(app::makeChatRow(value, *services_, *flags_.emplace_back(std::make_unique<app::RowFlags>()), this));
    }
  }
  // The width is 688 + 32 = 720, which leaves 16 on either side of the rows. y_ already includes
  // the gap of 10 after the last row, so 6 more makes the bottom margin 16 too.
  setMinimumSize(kWidth + 32, y_ + 6);
}

// The height is asked for at the same width the row is then given, so the content fits. With y_ at
// 16, a row 100 high covers 16 to 116 and the next one starts at 126.
void ToolViewsWindow::add(app::ChatRow* row) {
  const int high = row->rowHeight(kWidth);
  row->setGeometry(16, y_, kWidth, high);
  y_ += high + 10;
}

// This body runs before the members are destroyed, whereas QWidget's own destructor would delete
// the children only after them. The search is limited to direct children, so a row nested in
// another would not be deleted twice.
ToolViewsWindow::~ToolViewsWindow() {
  // The rows' timers go before the timer service.
  qDeleteAll(findChildren<app::ChatRow*>(Qt::FindDirectChildrenOnly));
}

// The dialog has no parent, so the caller owns it through the returned pointer. Its decision
// callback does nothing: the sheet is only there to be shown.
std::unique_ptr<QWidget> approvalSheet(app::ViewEnv& view, ApprovalState state) {
  auto dialog = std::make_unique<app::ApprovalDialog>(*view.appearance, view.fonts, [](const ApprovalDecision&) {});
  ToolApprovalRequest request;
  request.toolUseID = "toolu_1";
  switch (state) {
    // The one request with both a suggested rule and a rule to persist. The edit below has only a
    // suggested rule, and the private address has neither.
    case ApprovalState::bash:
      request.toolName = "Bash";
      request.input = JSONObject{{"command", "rm -rf build && cmake --preset asan"},
                                 {"description", "빌드 폴더를 지우고 다시 구성"},
                                 {"directory", "/home/user/work/project"},
                                 {"timeout_ms", 600000.0}};
      request.reason = "Bash(rm:*) asks";
      request.suggestedRule = "Bash(rm:*)";
      request.persistRule = "Bash(rm:*)";
      break;
    case ApprovalState::editDiff:
      request.toolName = "Edit";
      request.input = kEdit;
      // request.input is a copy of kEdit, so the added key does not reach the shared constant.
      // asObject() can be dereferenced because the value was assigned from an object just above.
      request.input.asObject()->insert_or_assign("replace_all", JSONValue(false));
      request.reason = "default mode asks before edits";
      request.suggestedRule = "Edit(src/**)";
      break;
    case ApprovalState::privateAddress:
      request.toolName = "WebFetch";
      request.input = JSONObject{{"url", "http://192.168.0.10/admin"}, {"prompt", "요약해 줘"}};
      // Takes the gate's own constant rather than a copy of its wording, so the sheet follows when
      // that text changes.
      request.reason = std::string(PermissionGate::privateAddressReason);
      break;
  }
  dialog->setRequest(request, "/home/user/work/project");
  return dialog;
}

}  // namespace quv::scenarios
