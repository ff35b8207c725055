/*
 * Follows a line typed into the composer from text to effect. parse yields nothing for a prompt,
 * an Unknown for a slash word that is not in the table, or a Command with its arguments; action
 * then turns that input into what the app should do, or into a Notice with the usage. The command
 * table also feeds the menu, through matches and window, and the help text, so its order shows in
 * all of them. blockedWhileRunning and whileRunning decide what must wait for a run to end and
 * what the user is told.
 */
#include "core/composer/slash_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quv {
namespace {

using namespace slash_commands;
using C = SlashCommand;
using P = SlashAction::Plain;
using W = WorkgroupAction;
using B = WorkgroupBackCommand;

// The arguments are the rest of the line after the word, trimmed at the ends, and stay empty for a
// bare command. Commands interpret them later, in action, so the input keeps their letter case.
SlashInput command(C c, std::string args = "") { return {SlashInput::Command{c, std::move(args)}}; }
SlashInput unknownWord(std::string text) { return {SlashInput::Unknown{std::move(text)}}; }
SlashAction note(std::string_view text) { return {SlashAction::Notice{std::string(text)}}; }
// Wraps the workgroup results, which have a grammar of their own. A number is read only right
// after the subcommand: "send 2 reviewer" addresses group 2, while "send reviewer 2" has no number
// and the text "reviewer 2". The text is rebuilt from its words, so "+3  code  reviewer" gives 3
// and "code reviewer" with one blank. For create, only the first --back is taken off; "--back
// --solo" passes on "--solo".
SlashAction group(W action) { return {SlashAction::Workgroup{std::move(action)}}; }

// Whether extra words are ignored or refused differs by command, so each row is a rule of its own:
// "/help me" still opens the help and "/workgroup confirm now" still confirms, but "/restart now"
// and "/workgroup tick 1" answer with the usage.
TEST(SlashCommands, LinesBecomeInputsAndActions) {
  struct Case {
    std::string line;
    std::optional<SlashInput> input;
    std::optional<SlashAction> action;  // absent when the line is a prompt
  };
  // A second slash inside the first word makes the line a prompt, which lets paths such as
  // "/usr/local/bin is slow" through to the model; a slash in the arguments, as in "/loop 5m
  // /status", does no harm. Command words ignore letter case, and a no-break space ends a word
  // like a normal blank. For names, an absent value and an empty one differ: "/dispatch name"
  // carries nullopt, but "/dispatch name -" carries "". Persona does the same with a bare
  // "/persona" against "off" or "none".
  const std::vector<Case> cases = {
      // Prompts, unknown words, letter case and blanks.
      {"/usr/local/bin is slow", std::nullopt, std::nullopt},
      {"/a/b", std::nullopt, std::nullopt},
      {"hello /help", std::nullopt, std::nullopt},
      {"/", unknownWord("/"), SlashAction{SlashAction::Unknown{"/"}}},
      {"/frobnicate x", unknownWord("/frobnicate"), SlashAction{SlashAction::Unknown{"/frobnicate"}}},
      {"  /HELP \n", command(C::help), SlashAction{P::help}},
      {"/help me", command(C::help, "me"), SlashAction{P::help}},
      {"/model\u00a0 gpt-5 ", command(C::model, "gpt-5"), SlashAction{SlashAction::SetModel{"gpt-5"}}},
      // goal
      {"/goal", command(C::goal), SlashAction{P::goalWindow}},
      {"/goal STATUS", command(C::goal, "STATUS"), SlashAction{P::goalWindow}},
      {"/goal set", command(C::goal, "set"), note("사용법: /goal set <목표>")},
      {"/goal set  write tests ", command(C::goal, "set  write tests"), SlashAction{SlashAction::GoalSet{"write tests"}}},
      {"/goal Pause", command(C::goal, "Pause"), SlashAction{P::goalPause}},
      {"/goal resume", command(C::goal, "resume"), SlashAction{P::goalResume}},
      {"/goal clear", command(C::goal, "clear"), SlashAction{P::goalClear}},
      {"/goal stop", command(C::goal, "stop"), note(goalUsage)},
      // dispatch: the first word is compared exactly
      {"/dispatch", command(C::dispatch), SlashAction{P::dispatchSessions}},
      {"/dispatch send", command(C::dispatch, "send"), SlashAction{P::dispatchSessions}},
      {"/dispatch list x", command(C::dispatch, "list x"), note(dispatchUsage)},
      {"/dispatch LIST", command(C::dispatch, "LIST"), note(dispatchUsage)},
      {"/dispatch name", command(C::dispatch, "name"), SlashAction{SlashAction::DispatchName{std::nullopt}}},
      {"/dispatch name -", command(C::dispatch, "name -"), SlashAction{SlashAction::DispatchName{""}}},
      {"/dispatch name my desk", command(C::dispatch, "name my desk"),
       SlashAction{SlashAction::DispatchName{"my desk"}}},
      // persona: the whole argument compared exactly
      {"/persona", command(C::persona), SlashAction{SlashAction::Persona{std::nullopt}}},
      {"/persona list", command(C::persona, "list"), SlashAction{SlashAction::Persona{std::nullopt}}},
      {"/persona off", command(C::persona, "off"), SlashAction{SlashAction::Persona{""}}},
      {"/persona none", command(C::persona, "none"), SlashAction{SlashAction::Persona{""}}},
      {"/persona Off", command(C::persona, "Off"), SlashAction{SlashAction::Persona{"Off"}}},
      // remote: the whole argument lower-cased
      {"/remote", command(C::remote), SlashAction{SlashAction::Remote{false}}},
      {"/remote PAIR", command(C::remote, "PAIR"), SlashAction{SlashAction::Remote{true}}},
      {"/remote pair now", command(C::remote, "pair now"), note("원격 제어: /remote [pair]")},
      // update, restart, recap
      {"/update", command(C::update), SlashAction{P::update}},
      {"/update check", command(C::update, "check"), SlashAction{P::update}},
      {"/update check --LOOP", command(C::update, "check --LOOP"), note("update: /update [check]")},
      {"/restart", command(C::restart), SlashAction{P::restart}},
      {"/restart now", command(C::restart, "now"), note("다시 시작: /restart")},
      {"/recap", command(C::recap), SlashAction{P::recap}},
      {"/recap x", command(C::recap, "x"), note("recap: 인자를 받지 않습니다")},
      // Arguments carried as typed, also when empty.
      {"/compact", command(C::compact), SlashAction{SlashAction::Compact{""}}},
      {"/compact keep the API notes", command(C::compact, "keep the API notes"),
       SlashAction{SlashAction::Compact{"keep the API notes"}}},
      {"/loop 5m /status", command(C::loop, "5m /status"), SlashAction{SlashAction::Loop{"5m /status"}}},
      {"/workflow", command(C::workflow), SlashAction{SlashAction::Workflow{""}}},
      {"/model", command(C::model), SlashAction{P::showModel}},
      {"/resume", command(C::resume), SlashAction{P::resumeHint}},
      {"/resume AB12", command(C::resume, "AB12"), SlashAction{SlashAction::Resume{"AB12"}}},
      // Settings pages and the plain ones.
      {"/config", command(C::config), SlashAction{SlashAction::Settings{SettingsTab::general}}},
      {"/mcp", command(C::mcp), SlashAction{SlashAction::Settings{SettingsTab::mcp}}},
      {"/provider", command(C::provider), SlashAction{SlashAction::Settings{SettingsTab::models}}},
      {"/permissions", command(C::permissions), SlashAction{SlashAction::Settings{SettingsTab::permissions}}},
      {"/agents", command(C::agents), SlashAction{SlashAction::Settings{SettingsTab::agents}}},
      {"/hooks x", command(C::hooks, "x"), SlashAction{SlashAction::Settings{SettingsTab::hooks}}},
      {"/cost", command(C::cost), SlashAction{P::context}},
      {"/usage", command(C::usage), SlashAction{P::context}},
      {"/memory", command(C::memory), SlashAction{P::status}},
      {"/version", command(C::version), SlashAction{P::status}},
      {"/doctor", command(C::doctor), SlashAction{P::status}},
      {"/inbox", command(C::inbox), SlashAction{P::inbox}},
      {"/exit", command(C::exit), SlashAction{P::quit}},
      {"/quit", command(C::quit), SlashAction{P::quit}},
      {"/vim", command(C::vim), note("/vim: 터미널 UI 전용 명령이라 앱에는 없습니다")},
      {"/mouse on", command(C::mouse, "on"), note("/mouse: 터미널 UI 전용 명령이라 앱에는 없습니다")},
      // The workgroup sub-grammar.
      {"/workgroup", command(C::workgroup), group({W::Window{}})},
      {"/workgroup list 3", command(C::workgroup, "list 3"), group({W::Window{}})},
      {"/workgroup STOP", command(C::workgroup, "STOP"), group({W::Plain::stop})},
      {"/workgroup start", command(C::workgroup, "start"), group({W::Plain::start})},
      {"/workgroup send", command(C::workgroup, "send"), group({W::Window{}})},
      {"/workgroup send 2", command(C::workgroup, "send 2"), group({W::Window{2}})},
      {"/workgroup leave 2", command(C::workgroup, "leave 2"), group({W::Window{2}})},
      {"/workgroup leave", command(C::workgroup, "leave"), group({W::Window{}})},
      {"/workgroup leave x", command(C::workgroup, "leave x"), note(workgroupUsage)},
      {"/workgroup send 2 reviewer", command(C::workgroup, "send 2 reviewer"), group({W::Send{2, "reviewer"}})},
      {"/workgroup send reviewer 2", command(C::workgroup, "send reviewer 2"),
       group({W::Send{std::nullopt, "reviewer 2"}})},
      {"/workgroup send +3  code  reviewer", command(C::workgroup, "send +3  code  reviewer"),
       group({W::Send{3, "code reviewer"}})},
      {"/workgroup send reviewer", command(C::workgroup, "send reviewer"), group({W::Send{std::nullopt, "reviewer"}})},
      {"/workgroup create", command(C::workgroup, "create"), group({W::Window{}})},
      {"/workgroup create --back tester=../app", command(C::workgroup, "create --back tester=../app"),
       group({W::Back{B::create, "tester=../app"}})},
      {"/workgroup create --back --solo", command(C::workgroup, "create --back --solo"),
       group({W::Back{B::create, "--solo"}})},
      {"/workgroup confirm now", command(C::workgroup, "confirm now"), group({W::Back{B::confirm, ""}})},
      {"/workgroup cancel", command(C::workgroup, "cancel"), group({W::Back{B::cancel, ""}})},
      {"/workgroup end", command(C::workgroup, "end"), group({W::Back{B::end, ""}})},
      {"/workgroup add 2 qa=../qa", command(C::workgroup, "add 2 qa=../qa"), group({W::Back{B::add, "2 qa=../qa"}})},
      {"/workgroup remove qa", command(C::workgroup, "remove qa"), group({W::Back{B::remove, "qa"}})},
      {"/workgroup loop 10m", command(C::workgroup, "loop 10m"), group({W::Loop{"10m"}})},
      {"/workgroup tick", command(C::workgroup, "tick"), group({W::Plain::tick})},
      {"/workgroup tick 1", command(C::workgroup, "tick 1"), note(workgroupUsage)},
      {"/workgroup dance", command(C::workgroup, "dance"), note(workgroupUsage)},
  };
  for (const Case& c : cases) {
    const std::optional<SlashInput> input = parse(c.line);
    EXPECT_EQ(input, c.input) << c.line;
    // A line is complete only when it names a known command. "/" and "/frobnicate" do parse, but
    // to Unknown, so they must give false just as a prompt does.
    EXPECT_EQ(isComplete(c.line), c.input && std::holds_alternative<SlashInput::Command>(c.input->value)) << c.line;
    // Prompts have no action to compare. Testing input as well keeps a failed parse from being
    // dereferenced; the comparison above has already reported it.
    if (input && c.action) {
      EXPECT_EQ(action(*input), *c.action) << c.line;
    }
  }
}

// Raw values are the words without the slash, and name adds it. The count and the two ends are
// fixed here, so a command that is added, dropped or moved to either end has to be changed in this
// test too.
TEST(SlashCommands, TableWordsNamesAndRawValues) {
  const std::vector<SlashCommand> all = slash_command::allCases();
  ASSERT_EQ(all.size(), 35u);
  EXPECT_EQ(all.front(), C::help);
  EXPECT_EQ(all.back(), C::workflow);
  for (SlashCommand c : all) EXPECT_EQ(slash_command::fromRawValue(slash_command::rawValue(c)), c);
  EXPECT_EQ(slash_command::name(C::workgroup), "/workgroup");
  // Looking up a raw value is exact, unlike parse, which accepts "/HELP". Code that takes typed
  // text has to lower the case before it gets here.
  EXPECT_EQ(slash_command::fromRawValue("Help"), std::nullopt);
  EXPECT_EQ(workgroup_back_command::fromRawValue("remove"), B::remove);
  EXPECT_EQ(workgroup_back_command::rawValue(B::confirm), "confirm");
  EXPECT_EQ(workgroup_back_command::fromRawValue("Create"), std::nullopt);
}

TEST(SlashCommands, MenuMatches) {
  // A lone slash matches the whole table in table order, so the menu opens with all commands
  // before a letter is typed.
  EXPECT_EQ(matches("/"), slash_command::allCases());
  const std::vector<SlashCommand> re = {C::recap, C::restart, C::remote, C::resume};
  EXPECT_EQ(matches("/re"), re);
  EXPECT_EQ(matches("/RE"), re);
  EXPECT_EQ(matches("/lo"), (std::vector<SlashCommand>{C::login, C::logout, C::loop}));
  // A blank or a tab ends the word being completed, and the menu closes even though "/help" itself
  // is a command. Text without the slash gives no matches either.
  EXPECT_TRUE(matches("/help ").empty());
  EXPECT_TRUE(matches("/he\tl").empty());
  EXPECT_TRUE(matches("help").empty());
  EXPECT_TRUE(matches("/zz").empty());
  EXPECT_TRUE(matches("").empty());
}

TEST(SlashCommands, MenuWindowKeepsTheSelectionVisible) {
  struct Case {
    std::ptrdiff_t count, selected, rows, lower, upper;
  };
  // The window is a half-open range that moves only as far as it must. With 10 rows, selection 9
  // still fits in 0 to 10; selection 10 needs 10 - 10 + 1 = 1 as its start, hence 1 to 11.
  // Selection 25 of 20 is treated like the last row, 19, and gives 10 to 20. A list shorter than
  // the rows is shown whole, and a count of zero or less gives an empty range.
  for (const Case& c : std::vector<Case>{
           {20, 0, 10, 0, 10},
           {20, 9, 10, 0, 10},
           {20, 10, 10, 1, 11},
           {20, 15, 10, 6, 16},
           {20, 19, 10, 10, 20},
           {20, 25, 10, 10, 20},  // a selection past the end never runs the window past it
           {3, 2, 10, 0, 3},
           {10, 9, 10, 0, 10},
           {0, 0, 10, 0, 0},
           {-1, 0, 10, 0, 0},
       }) {
    EXPECT_EQ(window(c.count, c.selected, c.rows), (RowRange{c.lower, c.upper}))
        << c.count << " " << c.selected << " " << c.rows;
  }
  EXPECT_EQ(menuMax, 10u);
}

TEST(SlashCommands, HelpTextAndUnknownNotice) {
  const std::string& text = help();
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits at line feeds and keeps empty lines, since the blank one before the closing hint is
  // part of the layout. The last line has no line feed after it, so the loop misses it and it is
  // added separately.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  // Head, 35 command lines, a blank line and the Alt+Return line.
  ASSERT_EQ(lines.size(), 1u + 35u + 2u);
  EXPECT_EQ(lines[0], "명령 (입력창 맨 앞에 / 와 이름):");
  EXPECT_EQ(lines[1], "/help — 명령 목록");
  EXPECT_EQ(lines[2], "/goal — 목표(Goal) 창 · set <목표> · status · pause · resume · clear");
  EXPECT_EQ(lines[14], "/dispatch — dispatch 활성 세션과 보내기 · name [<이름> | -]");
  EXPECT_EQ(lines[32], "/loop — 프롬프트·명령을 일정 간격으로 되풀이 · /loop [간격] <내용> · list · stop [n|all]");
  EXPECT_EQ(lines[35], "/workflow — 워크플로우 메뉴 · /workflow <명령> [인자]는 바로 실행");
  EXPECT_EQ(lines[36], "");
  EXPECT_EQ(lines[37], "Alt+↩: / 로 시작하는 글을 명령으로 보지 않고 모델에 그대로 보냅니다");
  for (SlashCommand c : slash_command::allCases()) {
    // The enum value doubles as the position in the help text, moved by one for the heading:
    // workflow is the last of 35 with value 34 and stands at index 35. Reordering the enum
    // therefore also shifts the fixed indexes checked above.
    const std::size_t i = static_cast<std::size_t>(c) + 1;
    EXPECT_EQ(lines[i], slash_command::name(c) + " — " + std::string(slash_command::summary(c)));
  }
  // The reply to an unknown word carries the full help after a blank line, so the user sees the
  // valid commands without asking again.
  EXPECT_EQ(unknown("/frob"), "알 수 없는 명령: /frob\n\n" + text);
}

TEST(SlashCommands, ActionsThatWaitForTheEndOfARun) {
  struct Case {
    SlashAction action;
    bool blocked;
  };
  // Blocking depends on the action, not on the command word. Of the goal actions, opening the
  // window and pausing stay open during a run, while setting, resuming and clearing wait. Likewise
  // showModel is allowed but SetModel is not, and resumeHint is allowed but Resume is not.
  const std::vector<Case> cases = {
      {{SlashAction::Unknown{"/x"}}, false},
      {{SlashAction::Compact{""}}, true},
      {{SlashAction::GoalSet{"g"}}, true},
      {{SlashAction::Settings{SettingsTab::general}}, false},
      {{SlashAction::Remote{true}}, false},
      {{SlashAction::DispatchName{"n"}}, false},
      {{SlashAction::SetModel{"m"}}, true},
      {{SlashAction::Persona{"p"}}, false},
      {{SlashAction::Resume{"id"}}, true},
      {{SlashAction::Workgroup{{W::Plain::tick}}}, false},
      {{SlashAction::Loop{""}}, false},
      {{SlashAction::Workflow{""}}, false},
      {{SlashAction::Notice{"n"}}, false},
      {{P::help}, false},
      {{P::clear}, true},
      {{P::context}, false},
      {{P::recap}, false},
      {{P::status}, false},
      {{P::goalWindow}, false},
      {{P::goalPause}, false},
      {{P::goalResume}, true},
      {{P::goalClear}, true},
      {{P::update}, false},
      {{P::restart}, false},
      {{P::inbox}, false},
      {{P::dispatchSessions}, false},
      {{P::showModel}, false},
      {{P::login}, true},
      {{P::logout}, true},
      {{P::resumeHint}, false},
      {{P::quit}, false},
  };
  // Actions have no printable text here, so a failure names the index of its row in the table.
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(blockedWhileRunning(cases[i].action), cases[i].blocked) << i;

  // An unknown word is not repeated in the reply; only known commands are named at its start.
  EXPECT_EQ(whileRunning(unknownWord("/frob")), "실행이 끝난 뒤에 쓸 수 있습니다");
  // Goal has its own sentence because a run can be halted through it: it points to /goal pause,
  // which has to stay unblocked for this advice to work. The arguments, here "set x", do not
  // appear.
  EXPECT_EQ(whileRunning(command(C::goal, "set x")),
            "/goal: 실행이 끝난 뒤에 바꿀 수 있습니다 (esc로 중단, /goal pause로 목표 멈춤)");
  for (SlashCommand c : slash_command::allCases()) {
    // Goal would fail the common wording below; its reply was compared above.
    if (c == C::goal) continue;
    EXPECT_EQ(whileRunning(command(c)), slash_command::name(c) + ": 실행이 끝난 뒤에 쓸 수 있습니다");
  }
}

}  // namespace
}  // namespace quv
