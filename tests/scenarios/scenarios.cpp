/*
 * Collects the scenarios into one table that lives for the rest of the program. A row holds a
 * name, a line of description, a size and a function, and a window written here is built only when
 * that function is called with a Context. Helpers in the unnamed namespace make the rows of window
 * classes that have many states, some classes hand in rows through static functions, and the rest
 * are written out in place. all() builds the table on its first call and returns the same vector
 * afterwards.
 */
#include "scenario.h"

#include "account_window.h"
#include "answer_window.h"
#include "chat_column_window.h"
#include "chat_menu_window.h"
#include "app/controls/window_placement.h"
#include "app/controls/yolo_alert.h"
#include "app/settings/settings_view.h"
#include "app/shell/managed_blocked_view.h"
#include "app/shell/new_session.h"
#include "app/shell/about_box.h"
#include "app/shell/quv_app.h"
#include "app/sheets/org_key_import.h"
#include "composer_window.h"
#include "connection_badges_window.h"
#include "bug_sheets_window.h"
#include "context_sheets_window.h"
#include "core/settings/folder_trust.h"
#include "demo_window.h"
#include "dispatch_sheets_window.h"
#include "inline_markdown_window.h"
#include "layered_settings_window.h"
#include "settings_tail_window.h"
#include "settings_window_states.h"
#include "sheets_window.h"
#include "main_window_states.h"
#include "mcp_page_window.h"
#include "service_pages_window.h"
#include "model_sheets_window.h"
#include "models_page_window.h"
#include "permissions_page_window.h"
#include "policy_views_window.h"
#include "session_list_window.h"
#include "status_bar_window.h"
#include "style_kit_window.h"
#include "terminal_window.h"
#include "update_views_window.h"
#include "tool_views_window.h"
#include "workflow_views_window.h"
#include "browser_window.h"

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>

#include <filesystem>
#include <fstream>

namespace quv::scenarios {

namespace {

// The state is an aggregate taken by value, so a row writes just the fields it changes, as
// {.selected = true, .terminal = true}, and {} leaves them at their defaults. turned comes after
// size in the parameters, so a row that sets it has to give the size as well: "restarted-turned"
// repeats QSize(1400, 800) for that reason.
Scenario main(std::string name, std::string about, MainWindowState state, QSize size = QSize(1400, 800),
              bool turned = false) {
  return Scenario{std::move(name), std::move(about), size,
                  [state](Context& context) -> std::unique_ptr<QWidget> {
                    // Each call of open makes a new window, which the caller owns through the
                    // unique_ptr. The state was copied into the lambda, so it outlives the
                    // helper's own parameters.
                    return std::make_unique<MainWindowStates>(context, state);
                  },
                  turned};
}

// The Context is an argument of the row's function and is not captured, so a row does not tie
// itself to one environment: the program makes the environment, then passes it in. The name and
// the description arrive by value and are moved into the row, which saves a second copy of each
// string.
Scenario modelSheet(std::string name, std::string about, ModelSheetsWindow::State state, QSize size) {
  return Scenario{std::move(name), std::move(about), size, [state](Context& context) -> std::unique_ptr<QWidget> {
                    // The lambda's return type is spelled out because make_unique gives a pointer
                    // to the derived window, while the row's function is declared to return
                    // unique_ptr<QWidget>; the conversion happens at this return.
                    return std::make_unique<ModelSheetsWindow>(context, state);
                  }};
}

// The size has no default, as the heights differ with the state: 440 for the inbox rows, 520 for
// the sessions sheet and 620 for the two workgroup rows.
Scenario dispatchSheet(std::string name, std::string about, DispatchSheetsWindow::State state, QSize size) {
  return Scenario{std::move(name), std::move(about), size, [state](Context& context) -> std::unique_ptr<QWidget> {
                    return std::make_unique<DispatchSheetsWindow>(context, state);
                  }};
}

// Serves both the web-search and the usage pages. They share the width of 720, and the height
// follows the content: 240 for the tool order that cannot be read, 1200 for a full usage page.
Scenario servicePage(std::string name, std::string about, ServicePagesWindow::State state, QSize size) {
  return Scenario{std::move(name), std::move(about), size, [state](Context& context) -> std::unique_ptr<QWidget> {
                    return std::make_unique<ServicePagesWindow>(context, state);
                  }};
}

// Serves the context sheet, the compact sheet and the /help notice, three views of different
// widths (560, 480 and 640), so the whole size is left to the row.
Scenario contextSheet(std::string name, std::string about, ContextSheetsWindow::State state, QSize size) {
  return Scenario{std::move(name), std::move(about), size, [state](Context& context) -> std::unique_ptr<QWidget> {
                    return std::make_unique<ContextSheetsWindow>(context, state);
                  }};
}

// Serves the status sheet as well as the bug-report sheets, so a change to BugSheetsWindow also
// has to be checked against the two rows whose names begin with "status-sheet".
Scenario bugSheet(std::string name, std::string about, BugSheetsWindow::State state, QSize size) {
  return Scenario{std::move(name), std::move(about), size, [state](Context& context) -> std::unique_ptr<QWidget> {
                    return std::make_unique<BugSheetsWindow>(context, state);
                  }};
}

// The height is fixed at 150 and only the width can be chosen, because width is what the bar has
// to cope with. The running state is opened twice, at 1300 where its chips have room and at 360
// where the line is cut.
Scenario statusBar(std::string name, std::string about, StatusBarWindow::State state, int width = 900) {
  return Scenario{std::move(name), std::move(about), QSize(width, 150), [state](Context& context) -> std::unique_ptr<QWidget> {
                    return std::make_unique<StatusBarWindow>(context, state);
                  }};
}

// Serves the sign-in sheets, the account card, the details sheet and the sign-out row. The cards
// are shot 80 or 100 high, so one that grows by a line needs a new size in its row.
Scenario account(std::string name, std::string about, AccountWindow::State state, QSize size) {
  return Scenario{std::move(name), std::move(about), size, [state](Context& context) -> std::unique_ptr<QWidget> {
                    return std::make_unique<AccountWindow>(context, state);
                  }};
}

// Passes on the view environment and the model's env instead of the whole Context, so the composer
// window cannot reach the fake engine through it. Its rows share one size, 720 by 420, which
// leaves room for the menus, the queued list and the attachments shown with the input.
Scenario composer(std::string name, std::string about, ComposerWindow::State state) {
  return Scenario{std::move(name), std::move(about), QSize(720, 420),
                  [state](Context& context) -> std::unique_ptr<QWidget> {
                    return std::make_unique<ComposerWindow>(context.view, context.model.env, state);
                  }};
}

}  // namespace

// The reference stays good until static objects are destroyed at exit, so a caller may keep it or
// a pointer to a row. The rows are const, yet open can still be called on them, as the call
// operator of std::function is const.
const std::vector<Scenario>& all() {
  // The lambda is called on the spot and its result initialises the static, so the rows are made
  // once, and a second thread that arrives meanwhile waits. Nothing called from inside it may call
  // all() again, because entering the initialisation of a static a second time from the same
  // thread is undefined.
  static const std::vector<Scenario> table = [] {
    // Not const, as rows of other classes are added at the end. The braces form an
    // initializer_list, whose elements are const, so each row is copied into the vector together
    // with its function. std::function needs a copyable target in any case: a lambda written here
    // cannot capture a unique_ptr, for example.
    std::vector<Scenario> made{
      dispatchSheet("dispatch-inbox-list", "the inbox: three requests from two sessions, one picked",
                    DispatchSheetsWindow::State::inboxList, QSize(600, 440)),
      dispatchSheet("dispatch-inbox-detail", "a request opened, with the warning of a changed sender key",
                    DispatchSheetsWindow::State::inboxDetail, QSize(600, 440)),
      dispatchSheet("dispatch-inbox-retrying", "the inbox while the service fails and the sheet retries",
                    DispatchSheetsWindow::State::inboxRetrying, QSize(600, 440)),
      dispatchSheet("dispatch-sessions", "this session and two others, one picked, a sent line",
                    DispatchSheetsWindow::State::sessions, QSize(600, 520)),
      dispatchSheet("workgroup", "two groups, a member recipient, a sent line",
                    DispatchSheetsWindow::State::workgroup, QSize(600, 620)),
      dispatchSheet("workgroup-empty", "no groups and no other sessions",
                    DispatchSheetsWindow::State::workgroupEmpty, QSize(600, 620)),
      {"demo", "the text styles in Korean and English, every icon and the named colours", QSize(1560, 860),
       [](Context& context) -> std::unique_ptr<QWidget> { return std::make_unique<DemoWindow>(context.view); }},
      {"style-kit", "every button state at both sizes, the mark at 44, 72 and 880, the title, the state icons",
       QSize(1700, 940),
       [](Context& context) -> std::unique_ptr<QWidget> { return std::make_unique<StyleKitWindow>(context.view); }},
      {"fonts-page", "the fonts page with a saved terminal family that is not installed", QSize(720, 640),
       [](Context& context) -> std::unique_ptr<QWidget> {
         // The preferences are passed by dereferencing a pointer held in the model's environment,
         // so they must be set there before this row is opened. It is the environment's own object
         // that the page gets, not one made for this window.
         return std::make_unique<FontsPageWindow>(context.view, *context.model.env.preferences);
       }},
      {"settings-permissions", "the permissions page: rules in every scope, a grant, an administrator's rule, a rule "
       "that does not parse, two trusted folders, every session counted", QSize(720, 1500),
       [](Context& context) -> std::unique_ptr<QWidget> {
         // This call handles events before it returns: the window's constructor turns the event
         // loop until the page has counted the log. Code that opens a row must therefore be ready
         // for timers and posted events to run inside open.
         return std::make_unique<PermissionsPageWindow>(context);
       }},
      {"settings-mcp", "the MCP servers page: server-everything connected with its tools open, a refused server, a "
       "built-in row, the dispatch server with the reported session, a project folder, a left-out tool",
       QSize(720, 1500),
       [](Context& context) -> std::unique_ptr<QWidget> {
         // One class gives the page, the add sheet and the managed page, chosen by its State. The
         // size belongs to the row and not to the class, so the three are shot at heights of 1500,
         // 420 and 600.
         return std::make_unique<MCPPageWindow>(context, MCPPageWindow::State::page);
       }},
      {"settings-mcp-add", "the add-server sheet for a stdio server, refusing a name with two spaces in a row",
       QSize(520, 420),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<MCPPageWindow>(context, MCPPageWindow::State::add);
       }},
      {"settings-mcp-managed", "the MCP servers page under the administrator's list: its note, adding off",
       QSize(720, 600),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<MCPPageWindow>(context, MCPPageWindow::State::managed);
       }},
      servicePage("settings-websearch", "the web-search page on Brave Search with its key in the keyring and the "
                  "environment's search limit", ServicePagesWindow::State::webSearch, QSize(720, 820)),
      servicePage("settings-websearch-relay", "the web-search page on another search relay with its address and tool order",
                  ServicePagesWindow::State::webSearchRelay, QSize(720, 820)),
      servicePage("settings-websearch-invalid", "the web-search page over a tool order that cannot be read",
                  ServicePagesWindow::State::webSearchInvalid, QSize(720, 240)),
      servicePage("settings-usage-personal", "the usage page of a personal account sending to the quv service",
                  ServicePagesWindow::State::usagePersonal, QSize(720, 1200)),
      servicePage("settings-usage-langfuse", "the usage page sending to a Langfuse on this machine, both keys stored",
                  ServicePagesWindow::State::usageLangfuse, QSize(720, 1200)),
      servicePage("settings-usage-invalid", "the usage page over a telemetry value that cannot be read",
                  ServicePagesWindow::State::usageInvalid, QSize(720, 420)),
      {"models-signed-out", "the models page signed out", QSize(720, 200),
       [](Context& context) -> std::unique_ptr<QWidget> {
         // The settings rows are written for every state of this window, signed out too; what
         // differs is the account set on the topic afterwards. The heights follow what each state
         // shows, 200 here, 320 for the organisation and 1500 for the personal account, so they
         // may need changing along with the page.
         return std::make_unique<ModelsPageWindow>(context, ModelsPageWindow::State::signedOut);
       }},
      {"models-organisation", "the models page under an organisation account", QSize(720, 320),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<ModelsPageWindow>(context, ModelsPageWindow::State::organisation);
       }},
      {"models-personal", "the models page under a personal account: groups, a problem, the Claude CLI not signed "
       "in with its sign-in button, Codex waiting for its Ollama server, the account's models",
       QSize(720, 1500),
       [](Context& context) -> std::unique_ptr<QWidget> {
         // The one state for which the window also creates and selects a session and sets the
         // Claude and Codex states by hand, so the sign-in button and the waiting line need
         // neither program on the machine.
         return std::make_unique<ModelsPageWindow>(context, ModelsPageWindow::State::personal);
       }},
      modelSheet("add-provider-listed", "the add-provider sheet with an OpenAI-compatible endpoint's models listed",
                 ModelSheetsWindow::State::addProviderListed, QSize(520, 360)),
      modelSheet("add-provider-error", "the add-provider sheet after the endpoint refused the key",
                 ModelSheetsWindow::State::addProviderError, QSize(520, 340)),
      modelSheet("add-provider-known-key", "the add-provider sheet at an address whose key is stored: the registered "
                 "addresses' button whole, the caption over the key field that stays",
                 ModelSheetsWindow::State::addProviderKnownKey, QSize(520, 320)),
      modelSheet("model-row", "the model row sheet of an Ollama row with a context size that does not read",
                 ModelSheetsWindow::State::modelRow, QSize(460, 380)),
      modelSheet("provider-key", "the provider key sheet of a group with a stored key, after an empty key",
                 ModelSheetsWindow::State::providerKey, QSize(440, 240)),
      modelSheet("key-variable", "the key-variable sheet refusing a lower-case name",
                 ModelSheetsWindow::State::keyVariable, QSize(440, 260)),
      {"connection-badges", "the connection badge in a status bar: connecting, reconnecting, offline, connected",
       QSize(720, 220),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<ConnectionBadgesWindow>(context.view);
       }},
      {"yolo-alert", "the question before a session switches to yolo mode", QSize(560, 170),
       [](Context&) -> std::unique_ptr<QWidget> { return std::make_unique<app::YoloAlert>(); }},
      {"trust-question", "the trust question before a new session in an untrusted project", QSize(520, 220),
       [](Context&) -> std::unique_ptr<QWidget> {
         // The text comes from FolderTrust::message, so the picture shows the wording the app
         // itself gives for this path and this one reason. The path is only quoted: the row
         // creates no such folder. The Context parameter has no name because nothing of it is
         // used.
         return app::trustQuestion(nullptr, FolderTrust::message("/home/user/work/project",
                                                                 {"hooks (에이전트 이벤트마다 실행하는 명령)"}));
       }},
      {"chat-menu", "the \"대화\" menu open, signed in with no session selected", QSize(480, 300),
       [](Context& context) -> std::unique_ptr<QWidget> { return std::make_unique<ChatMenuWindow>(context); }},
      {"about", "the about box of a development build: version and build, the detail line, the licences and the "
       "privacy policy", QSize(360, 320),
       [](Context& context) -> std::unique_ptr<QWidget> {
         // The entries are written out here, so the picture does not change with the build of the
         // program that makes it. They still go through StatusReport::bundleLines, which keeps the
         // layout of the version lines the app's own.
         const InfoDictionary info{{"CFBundleShortVersionString", std::string("1.2.3-dev.4")},
                                   {"CFBundleVersion", std::string("45")},
                                   {"QuvDesktopCommit", std::string("3f2a9c1")},
                                   {"QuvDesktopBuildDate", std::string("2026-12-01")}};
         return std::make_unique<app::AboutBox>(
             app::AboutBox::Content{StatusReport::bundleLines(info), "https://privacy.example.test/personal"},
             context.view, nullptr);
       }},
      {"inline-markdown", "inline Markdown in text rows: emphasis, code, links, strikethrough, entities, a long token",
       QSize(720, 560),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<InlineMarkdownWindow>(context.view);
       }},
      {"answer-markdown", "an answer: headings, a nested list, a quote with code, a code panel, a table, links",
       QSize(720, 900),
       [](Context& context) -> std::unique_ptr<QWidget> {
         // The answer window gets the view environment and nothing else of the Context, so the
         // four answer rows depend on neither the app model's environment nor the fake engine. Its
         // states differ in the text shown and in whether it is finished, still streaming or just
         // copied.
         return std::make_unique<AnswerWindow>(context.view, AnswerWindow::State::finished);
       }},
      {"answer-streaming", "an answer streaming inside an open fence", QSize(720, 320),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<AnswerWindow>(context.view, AnswerWindow::State::streaming);
       }},
      {"answer-code-copied", "an answer whose first code panel was just copied", QSize(720, 900),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<AnswerWindow>(context.view, AnswerWindow::State::copied);
       }},
      {"answer-code-hangul", "a code panel with Korean comments, its columns lined up", QSize(720, 260),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<AnswerWindow>(context.view, AnswerWindow::State::hangulCode);
       }},
      {"chat-welcome", "an open session without messages: the welcome panel over the transcript", QSize(900, 760),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<ChatColumnWindow>(context, ChatColumnWindow::State::welcome);
       }},
      {"chat-welcome-turned", "the welcome panel, its composer and status bar made in the other appearance and "
       "turned by the desktop's portal while shown", QSize(900, 760),
       [](Context& context) -> std::unique_ptr<QWidget> {
         // The same window and state as "chat-welcome"; what sets this row apart is the trailing
         // true, which fills turned. Since the content is equal, a difference between the two
         // pictures in one appearance points to a colour taken when the view was made and not
         // renewed when the appearance changed.
         return std::make_unique<ChatColumnWindow>(context, ChatColumnWindow::State::welcome);
       }, true},
      {"chat-long-conversation", "25 turns at the end: 20 drawn under the show-earlier button, bubbles, thinking, "
       "reads, answers and result lines", QSize(900, 760),
       [](Context& context) -> std::unique_ptr<QWidget> {
         // The height stays at 760, as in the welcome rows, although 25 turns are far taller: the
         // row is meant to show the end of a scrolled transcript, not the whole of it.
         return std::make_unique<ChatColumnWindow>(context, ChatColumnWindow::State::longConversation);
       }},
      {"chat-scrolled-new-output", "scrolled up while the answer streams: the jump capsule with new output",
       QSize(900, 760), [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<ChatColumnWindow>(context, ChatColumnWindow::State::scrolledNewOutput);
       }},
      {"chat-failed-run-detail", "a run the server failed: its end row in the user's words, the server's own text "
       "opened under it", QSize(900, 560),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<ChatColumnWindow>(context, ChatColumnWindow::State::failedRunDetail);
       }},
      {"chat-preview-in-use", "a closed session another instance holds: the preview bar with its button off",
       QSize(900, 760), [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<ChatColumnWindow>(context, ChatColumnWindow::State::previewInUse);
       }},
      {"tool-groups", "blocks of tool calls: folded, unfolded, and live with a running shell command",
       QSize(720, 420),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<ToolViewsWindow>(context.view, ToolViewsWindow::State::groups);
       }},
      {"tool-cards", "tool cards in every state: diffs, previews, an exit code, notes, a cut-off subagent",
       QSize(720, 980),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<ToolViewsWindow>(context.view, ToolViewsWindow::State::cards);
       }},
      {"approval-bash", "the approval sheet for a shell command with every answer", QSize(520, 360),
       [](Context& context) { return approvalSheet(context.view, ApprovalState::bash); }},
      {"approval-edit-diff", "the approval sheet for an edit: the file, the whole diff, replace_all", QSize(520, 420),
       [](Context& context) { return approvalSheet(context.view, ApprovalState::editDiff); }},
      {"approval-private-address", "the approval sheet for a fetch of a private address: the red warning",
       QSize(520, 360), [](Context& context) { return approvalSheet(context.view, ApprovalState::privateAddress); }},
      {"session-list", "1,000 sessions: open ones running, waiting and with 3 unread requests, a fork, one in use, "
       "\"지난 30일\" folded", QSize(260, 900), [](Context& context) -> std::unique_ptr<QWidget> {
         // This class also opens the delete question and the model and mode menus further down, so
         // a change to it reaches rows whose names do not begin with "session-list". Those rows
         // are wider, 760 or 560 against 260, to give the question or the open menu room beside
         // the list.
         return std::make_unique<SessionListWindow>(context, SessionListWindow::State::busy);
       }},
      {"session-list-signed-out", "the session list while signed out", QSize(260, 400),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<SessionListWindow>(context, SessionListWindow::State::signedOut);
       }},
      {"session-list-empty", "the session list with no sessions", QSize(260, 400),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<SessionListWindow>(context, SessionListWindow::State::empty);
       }},
      {"session-list-turned", "the session list with no sessions made in the other appearance and turned by the "
       "desktop's portal while shown: the words of \"+ 새 세션\" in the new ink", QSize(260, 400),
       [](Context& context) -> std::unique_ptr<QWidget> {
         // Uses the empty state, as "session-list-empty" does, and differs from it by turned
         // alone, so the two pictures can be compared directly.
         return std::make_unique<SessionListWindow>(context, SessionListWindow::State::empty);
       }, true},
      {"session-delete", "the question before a session moves to the trash", QSize(760, 420),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<SessionListWindow>(context, SessionListWindow::State::deleting);
       }},
      {"model-menu", "the model menu open with two sections", QSize(560, 420),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<SessionListWindow>(context, SessionListWindow::State::modelMenu);
       }},
      {"mode-menu", "the mode menu with yolo mode locked by the managed settings", QSize(560, 420),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<SessionListWindow>(context, SessionListWindow::State::modeMenu);
       }},
      {"terminal-view", "the terminal: a prompt, colours and text styles, Korean text, a selection, the cursor",
       QSize(640, 420),
       [](Context& context) -> std::unique_ptr<QWidget> {
         // The flag says whether the terminal is drawn as having the focus: true here, and false
         // in the next row, where the cursor is hollow. It is handed in, so the picture does not
         // rest on which window the desktop has made active.
         return std::make_unique<TerminalWindow>(context.view, true);
       }},
      {"terminal-view-unfocused", "the terminal without the focus: the cursor hollow", QSize(640, 450),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<TerminalWindow>(context.view, false);
       }},
      main("signed-out", "the sign-in card, an empty toolbar", {.signedIn = false}),
      main("pending", "the account waiting for approval", {.pending = true}),
      main("pending-checking", "the account waiting for approval while a recheck runs",
           {.pending = true, .checking = true}),
      main("empty", "signed in, no session selected", {}),
      main("restarted", "the window of a new launch: the sessions of earlier launches listed at once",
           {.pastSessions = true}),
      main("restarted-turned", "the window of a new launch made in the other appearance and turned by the desktop's "
           "portal while shown: the words of \"+ 새 세션\" in the new ink, as every view", {.pastSessions = true},
           QSize(1400, 800), true),
      main("empty-minimum", "the empty state at the window's minimum size", {}, QSize(820, 520)),
      main("chat", "a session open, its side panes closed", {.selected = true}),
      main("panes", "a session open with the terminal and the browser", {.selected = true, .terminal = true,
                                                                          .browser = true}),
      main("pane-maximized", "the terminal maximised",
           {.selected = true, .terminal = true, .browser = true, .maximized = app::PaneLayout::Pane::terminal}),
      main("terminal-first-look", "the terminal pane of a session shown first: shell 1 at its prompt",
           {.selected = true, .terminal = true, .terminalScene = TerminalScene::firstLook}),
      main("terminal-agent-running", "the Agent tab while the agent's command runs",
           {.selected = true, .terminal = true, .terminalScene = TerminalScene::agentRunning}),
      main("terminal-agent-waiting", "the Agent tab while the agent's command waits for a password",
           {.selected = true, .terminal = true, .terminalScene = TerminalScene::agentWaiting}),
      main("terminal-agent-empty", "the Agent tab before the agent has run a command",
           {.selected = true, .terminal = true, .terminalScene = TerminalScene::agentEmpty}),
      main("terminal-shell-ended", "a shell tab after its shell has ended",
           {.selected = true, .terminal = true, .terminalScene = TerminalScene::shellEnded}),
      main("close-confirmation", "closing a session with two running shells",
           {.alert = app::Presentations::Kind::closeAsk}, QSize(480, 200)),
      main("goal-proposal", "the model proposing a goal", {.alert = app::Presentations::Kind::goalProposal},
           QSize(480, 220)),
      main("notice", "the one-line notice", {.alert = app::Presentations::Kind::notice}, QSize(360, 160)),
      main("drop-outside-notice", "two files from outside the session's folder dropped on the chat column",
           {.alert = app::Presentations::Kind::notice,
            .dropped = {"/home/user/Downloads/보고서.pdf", "/home/user/other/notes.txt"}},
           QSize(520, 200)),
      composer("composer-idle", "the composer of an idle session: the placeholder and the send button",
               ComposerWindow::State::idle),
      composer("composer-running", "the composer while the session runs: a draft and the stop button",
               ComposerWindow::State::running),
      composer("composer-after-error", "the composer once a run ended on a refused connection: idle again",
               ComposerWindow::State::afterError),
      composer("composer-ime-preedit", "an input method composing \"하\" after \"안녕\"",
               ComposerWindow::State::preedit),
      composer("composer-offline", "two messages held while offline", ComposerWindow::State::offline),
      composer("composer-compacting", "the compaction line above the input", ComposerWindow::State::compacting),
      composer("composer-slash-menu", "\"/\" typed: the first ten commands, the second highlighted",
               ComposerWindow::State::slashMenu),
      composer("composer-at-menu", "\"@\" typed: eight paths, the second highlighted, and the partial note",
               ComposerWindow::State::atMenu),
      composer("composer-history-search", "Ctrl+R and \"git\": the newest match", ComposerWindow::State::historySearch),
      composer("composer-queued-list", "five queued messages while the session runs", ComposerWindow::State::queuedList),
      composer("composer-attachments", "a pasted screenshot and an image whose data does not decode, above the draft",
               ComposerWindow::State::attachments),
      {"managed-blocked", "the block screen over an invalid managed settings file", QSize(1100, 700),
       [](Context& context) -> std::unique_ptr<QWidget> {
         // The empty function fills the view's callback, so the action behind it does nothing in
         // this program. The path is there to be shown; this row neither reads nor writes a file
         // at it.
         auto view = std::make_unique<app::ManagedBlockedView>(context.view, "/etc/quv/managed-settings.json",
                                                               [] {});
         // The problem is set by hand on the concrete type, which is why the view is kept in a
         // local first. The return then moves it into a unique_ptr<QWidget>, as a plain
         // make_unique in the return would leave no chance for this call.
         view->setProblem("/etc/quv/managed-settings.json: 3번째 줄 12번째 글자에서 JSON을 읽을 수 없습니다");
         return view;
       }},
      bugSheet("bug-list", "the bug-report sheet's list over the board, a closed report selected with its note",
               BugSheetsWindow::State::list, QSize(720, 560)),
      bugSheet("bug-form-warning", "the bug report form with a password in the body: the warning and the counts",
               BugSheetsWindow::State::formWarning, QSize(600, 560)),
      bugSheet("bug-confirm", "the bug report's confirmation with two screenshots and the secret warning",
               BugSheetsWindow::State::confirm, QSize(600, 820)),
      bugSheet("bug-captures", "the bug report form holding two screenshots", BugSheetsWindow::State::captures,
               QSize(600, 560)),
      bugSheet("status-sheet", "the status sheet of an open session: status, checks and memory",
               BugSheetsWindow::State::status, QSize(620, 700)),
      bugSheet("status-sheet-no-session", "the status sheet with no session selected: the placeholders and the checks",
               BugSheetsWindow::State::statusNoSession, QSize(620, 520)),
      contextSheet("context-sheet", "the context sheet of an open session: its context and usage rows",
                   ContextSheetsWindow::State::context, QSize(560, 520)),
      contextSheet("compact-sheet-compacting", "the compact sheet while its compaction runs",
                   ContextSheetsWindow::State::compacting, QSize(480, 320)),
      contextSheet("slash-help-notice", "the notice /help gives: the whole command list",
                   ContextSheetsWindow::State::helpNotice, QSize(640, 900)),
      {"browser-placeholder", "the browser pane before anything is loaded", QSize(720, 480),
       [](Context& context) -> std::unique_ptr<QWidget> {
         // The browser window takes a BrowserScene, an enum outside the class, where other windows
         // have a nested State. The scenes that show the pane are 480 high; the two that offer a
         // file or a server show only a banner and are 120 high.
         return std::make_unique<BrowserWindow>(context, BrowserScene::placeholder);
       }},
      {"browser-loaded", "the browser pane showing a page from the session's folder", QSize(720, 480),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<BrowserWindow>(context, BrowserScene::loaded);
       }},
      {"browser-failure", "the browser pane after a refused connection", QSize(720, 480),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<BrowserWindow>(context, BrowserScene::failure);
       }},
      {"browser-offer-file", "the banner offering an HTML file the agent wrote", QSize(720, 120),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<BrowserWindow>(context, BrowserScene::offerFile);
       }},
      {"browser-offer-server", "the banner offering a local server the agent started", QSize(720, 120),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<BrowserWindow>(context, BrowserScene::offerServer);
       }},
      statusBar("status-bar-idle", "the status bar of an idle session: the menus, the context and token chips",
                StatusBarWindow::State::idle),
      statusBar("status-bar-running", "a run in its second minute: turn, run time, persona, a task, the goal and "
                "dispatch chips", StatusBarWindow::State::running, 1300),
      statusBar("status-bar-narrow", "the running session's status bar in a chat column narrowed by both side panes: "
                "one line, cut at its tail with \"…\"", StatusBarWindow::State::running, 360),
      statusBar("banner-attached-request", "a received reply attached to the next message, its title on one line",
                StatusBarWindow::State::attachedRequest),
      statusBar("banner-agent-waiting", "the agent's command waits for input in the Agent tab",
                StatusBarWindow::State::agentWaiting),
      LayeredSettingsWindow::scenario(),
      SettingsWindowStates::scenario("settings-general", "the settings window on General, remote control and the "
                                     "turn limit fixed by the managed file", SettingsWindowStates::State::general),
      SettingsWindowStates::scenario("settings-models", "the settings window on Models, signed in with three "
                                     "provider groups", SettingsWindowStates::State::models),
      SettingsWindowStates::scenario("settings-usage", "the settings window on Usage: the ten tabs whole in one row, "
                                     "switches off and number fields empty, each with its outline",
                                     SettingsWindowStates::State::usage),
      SettingsTailWindow::scenario(),
      {"settings-small-screen", "a 1280 x 900 screen: the settings window opened over a main window at the screen's "
       "right half stands inside the screen", QSize(1280, 900),
       [](Context& context) -> std::unique_ptr<QWidget> {
         // A plain widget plays the screen, so the placement can be drawn at 1280 by 900 whatever
         // the real display is. The desk, the main window's frame and the settings are its
         // children and are deleted with it. Siblings made later are drawn above earlier ones, so
         // the order in which they are made is the order from back to front.
         auto screen = std::make_unique<QWidget>();
         const QRect area(0, 0, 1280, 900);
         auto* desk = new QWidget(screen.get());
         // A child widget leaves its background to its parent unless this is set, so without it
         // the grey below would not be painted. The frame and the settings need it for the same
         // reason: what lies behind them would show through.
         desk->setAutoFillBackground(true);
         // palette() gives a reference to a const palette, so a copy is changed and set back; only
         // the window colour differs from the inherited one.
         QPalette grey = desk->palette();
         grey.setColor(QPalette::Window, QColor(90, 96, 104));
         desk->setPalette(grey);
         desk->setGeometry(area);
         // The main window's frame, over the screen's right half.
         const QRect owner(420, 140, 840, 640);
         // Inside this lambda main is the frame and hides the helper of that name, so a row could
         // not be made with main(...) from here on.
         auto* main = new QFrame(screen.get());
         main->setFrameShape(QFrame::Box);
         main->setAutoFillBackground(true);
         main->setGeometry(owner);
         auto* title = new QLabel(QStringLiteral("quv"), main);
         title->move(12, 8);
         // The real settings window class, built as a child of the drawn screen: passing the
         // parent keeps it inside the picture, and its position below is in the screen's
         // coordinates.
         auto* settings = new SettingsWindowStates(context, SettingsWindowStates::State::general, screen.get());
         settings->setAutoFillBackground(true);
         // The rule under test is the app's own placement function. The owner's centre is x = 420
         // + 840 / 2 = 840 and y = 140 + 640 / 2 = 460, which leaves 440 to the right edge at 1280
         // and 440 to the bottom at 900. A window wider or higher than 880, centred there exactly,
         // would pass an edge, so the area is handed over too.
         settings->setGeometry(app::window_placement::centred(
             QSize(app::SettingsView::width, app::SettingsView::height), owner, area));
         return screen;
       }},
      {"file-dialog", "the toolkit's file dialog in the interface language: Korean labels and buttons",
       QSize(760, 460), [](Context& context) -> std::unique_ptr<QWidget> {
         // The folder is filled before the dialog is made, so its entries are there when the
         // dialog first lists it. It lies in the scenario's temporary home, which keeps files of
         // the machine out of the listing.
         const auto folder = context.model.home.path() / "project";
         std::filesystem::create_directories(folder / "docs");
         // Each stream is a temporary that closes at the end of its statement, so three finished
         // files of two bytes are on disk when the loop ends. The Korean name lets the listing
         // show Hangul beside Latin names.
         for (const char* name : {"보고서.md", "main.cpp", "README.md"}) std::ofstream(folder / name) << "x\n";
         auto dialog = std::make_unique<QFileDialog>(nullptr, QStringLiteral("파일 첨부"),
                                                     QString::fromStdString(folder.string()));
         // With the desktop's own dialog there would be no Qt widgets to draw, and its labels
         // would follow the desktop's language; this option makes Qt build the dialog itself. It
         // is set before the other settings and before the dialog is shown, as changing it later
         // may not take effect.
         dialog->setOption(QFileDialog::DontUseNativeDialog);
         // Several existing files may be picked at once, which also decides the label and the
         // selection behaviour the picture shows.
         dialog->setFileMode(QFileDialog::ExistingFiles);
         return dialog;
       }},
      account("signin-starting", "the sign-in sheet connecting to the personal server",
              AccountWindow::State::signInStarting, QSize(380, 240)),
      account("signin-code", "the sign-in sheet with the code to confirm in the browser and the whole address to "
              "open elsewhere, in three lines", AccountWindow::State::signInCode, QSize(380, 480)),
      {"org-key-failure", "the alert of a refused organisation key file, wide enough for its title in a title bar",
       QSize(340, 160),
       [](Context&) -> std::unique_ptr<QWidget> {
         // failureBox gives a bare pointer, and the unique_ptr takes it over at once, so the box
         // has one owner from here to the caller.
         std::unique_ptr<QWidget> alert(app::OrgKeyImport::failureBox(
             nullptr, QStringLiteral("키 파일의 서명이 이 빌드가 믿는 키와 맞지 않습니다.")));
         // With this attribute on, Qt would delete the box when it closes, and the unique_ptr
         // would then delete it a second time. It is turned off so that the pointer returned here
         // is the only thing that ends the box's life.
         alert->setAttribute(Qt::WA_DeleteOnClose, false);
         return alert;
       }},
      account("signin-failed", "the sign-in sheet after a failed sign-in, with the retry",
              AccountWindow::State::signInFailed, QSize(380, 300)),
      account("settings-account-signed-out", "the account card signed out, with two sign-in servers",
              AccountWindow::State::cardSignedOut, QSize(720, 80)),
      account("settings-account-pending", "the account card of an account awaiting approval",
              AccountWindow::State::cardPending, QSize(720, 80)),
      account("settings-account-signed-in", "the account card signed in: avatar, name, badge, login id, e-mail",
              AccountWindow::State::cardSignedIn, QSize(720, 100)),
      account("account-details", "the account details sheet of a signed-in account",
              AccountWindow::State::details, QSize(520, 480)),
      account("settings-signout-confirm", "the settings header over the sign-out row, asking before it signs out",
              AccountWindow::State::signOutConfirm, QSize(720, 320)),
      account("settings-signout-blocked", "the sign-out row refused while a session runs",
              AccountWindow::State::signOutBlocked, QSize(720, 160)),
    };
    // scenarios() returns a vector by value, and the range-for keeps that temporary alive until
    // the loop ends. Its elements are not const, so each row can be moved out, strings and
    // function together, in place of being copied. These rows follow those written above, in the
    // order of the four loops.
    for (Scenario& scenario : UpdateViewsWindow::scenarios()) made.push_back(std::move(scenario));
    for (Scenario& scenario : SheetsWindow::scenarios()) made.push_back(std::move(scenario));
    // The policy rows keep their names, sizes and descriptions beside the window class, so a new
    // state of that window is added there and reaches the table through this loop with no change
    // here.
    for (Scenario& scenario : PolicyViewsWindow::scenarios()) made.push_back(std::move(scenario));
    for (Scenario& scenario : WorkflowViewsWindow::scenarios()) made.push_back(std::move(scenario));
    // Returning the local by name moves it or builds it in place, so the finished rows are not
    // copied once more on the way into the static.
    return made;
  }();
  return table;
}

}  // namespace quv::scenarios
