// Slash commands: the command table, recognising a command line, the slash menu's matches and window,
// the action a recognised line asks for, the help text, and the actions that wait for the end of a run.
// All texts live in slash_texts.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/composer/slash_texts.h"
#include "core/settings/settings_tab.h"

namespace quv {

// In the order of the slash menu and the help text.
enum class SlashCommand {
  help,
  goal,
  clear,
  compact,
  context,
  recap,
  config,
  restart,
  update,
  cost,
  doctor,
  mcp,
  inbox,
  dispatch,
  memory,
  model,
  provider,
  remote,
  login,
  logout,
  permissions,
  persona,
  resume,
  status,
  agents,
  hooks,
  usage,
  version,
  vim,
  mouse,
  workgroup,
  loop,
  exit,
  quit,
  workflow,
};

namespace slash_command {
std::vector<SlashCommand> allCases();
// The command word ("help").
std::string_view rawValue(SlashCommand command);
// Exact and case-sensitive.
std::optional<SlashCommand> fromRawValue(std::string_view word);
// "/" + the word.
std::string name(SlashCommand command);
std::string_view summary(SlashCommand command);
}  // namespace slash_command

// One parsed composer line.
struct SlashInput {
  struct Command {
    SlashCommand command;
    std::string args;  // trimmed, possibly empty
    friend bool operator==(const Command&, const Command&) = default;
  };
  struct Unknown {
    std::string text;  // the line's first word, "/" included
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  std::variant<Command, Unknown> value;
  friend bool operator==(const SlashInput&, const SlashInput&) = default;
};

enum class WorkgroupBackCommand { create, confirm, cancel, end, add, remove };

namespace workgroup_back_command {
std::string_view rawValue(WorkgroupBackCommand command);
std::optional<WorkgroupBackCommand> fromRawValue(std::string_view word);
}  // namespace workgroup_back_command

struct WorkgroupAction {
  // The workgroup window, at the group number the user gave.
  struct Window {
    std::optional<std::int64_t> number;
    friend bool operator==(const Window&, const Window&) = default;
  };
  // A send to the member named by role or alias, optionally in group `number`.
  struct Send {
    std::optional<std::int64_t> number;
    std::string who;
    friend bool operator==(const Send&, const Send&) = default;
  };
  // An operation on background members.
  struct Back {
    WorkgroupBackCommand command;
    std::string args;
    friend bool operator==(const Back&, const Back&) = default;
  };
  // The built-in orchestrator instruction loop, with the optional interval text.
  struct Loop {
    std::string interval;
    friend bool operator==(const Loop&, const Loop&) = default;
  };
  // Automatic handling of requests inside the group off, on; one tick now.
  enum class Plain { stop, start, tick };
  std::variant<Window, Send, Back, Loop, Plain> value;
  friend bool operator==(const WorkgroupAction&, const WorkgroupAction&) = default;
};

// What the application is asked to do for a command line.
struct SlashAction {
  struct Unknown {
    std::string text;
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  struct Compact {
    std::string directive;  // may be empty
    friend bool operator==(const Compact&, const Compact&) = default;
  };
  struct GoalSet {
    std::string text;
    friend bool operator==(const GoalSet&, const GoalSet&) = default;
  };
  struct Settings {
    SettingsTab tab;
    friend bool operator==(const Settings&, const Settings&) = default;
  };
  struct Remote {
    bool pair = false;
    friend bool operator==(const Remote&, const Remote&) = default;
  };
  // Absent: show the address; empty: clear the name; else set it.
  struct DispatchName {
    std::optional<std::string> name;
    friend bool operator==(const DispatchName&, const DispatchName&) = default;
  };
  struct SetModel {
    std::string model;
    friend bool operator==(const SetModel&, const SetModel&) = default;
  };
  // Absent: list the personas; empty: clear the session's persona; else choose one.
  struct Persona {
    std::optional<std::string> name;
    friend bool operator==(const Persona&, const Persona&) = default;
  };
  struct Resume {
    std::string id;
    friend bool operator==(const Resume&, const Resume&) = default;
  };
  struct Workgroup {
    WorkgroupAction action;
    friend bool operator==(const Workgroup&, const Workgroup&) = default;
  };
  struct Loop {
    std::string args;  // may be empty
    friend bool operator==(const Loop&, const Loop&) = default;
  };
  struct Workflow {
    std::string args;  // empty: the menu; else the command runs at once
    friend bool operator==(const Workflow&, const Workflow&) = default;
  };
  struct Notice {
    std::string text;
    friend bool operator==(const Notice&, const Notice&) = default;
  };
  // The actions without a value.
  enum class Plain {
    help,
    clear,
    context,
    recap,
    status,
    goalWindow,
    goalPause,
    goalResume,
    goalClear,
    update,
    restart,
    inbox,
    dispatchSessions,
    showModel,
    login,
    logout,
    resumeHint,
    quit,
  };
  std::variant<Unknown, Compact, GoalSet, Settings, Remote, DispatchName, SetModel, Persona, Resume, Workgroup, Loop,
               Workflow, Notice, Plain>
      value;
  friend bool operator==(const SlashAction&, const SlashAction&) = default;
};

namespace slash_commands {

inline constexpr std::size_t menuMax = 10;

// A command line (first non-blank character "/", and no "/" inside the word), else absent: the line is
// then an ordinary prompt.
std::optional<SlashInput> parse(std::string_view line);
// Whether the line parses as a known command.
bool isComplete(std::string_view line);
// The commands the slash menu offers for the text typed so far.
std::vector<SlashCommand> matches(std::string_view typed);

struct RowRange {
  std::ptrdiff_t lower = 0;
  std::ptrdiff_t upper = 0;  // excluded
  friend bool operator==(const RowRange&, const RowRange&) = default;
};
// The rows of the menu to show so that the selected one stays visible.
RowRange window(std::ptrdiff_t count, std::ptrdiff_t selected, std::ptrdiff_t rows);

SlashAction action(const SlashInput& input);
const std::string& help();
std::string unknown(std::string_view text);

// Actions that must wait until the session's run has ended, and the refusal shown meanwhile.
bool blockedWhileRunning(const SlashAction& action);
std::string whileRunning(const SlashInput& input);

}  // namespace slash_commands
}  // namespace quv
