/*
 * Turns a typed composer line into a value that describes what to do; nothing here carries it out.
 * The parse function splits the line into a command and its arguments, and action maps that
 * through commandAction and the helpers for goal, dispatch and workgroup, where arguments that do
 * not fit mostly become a notice with usage text. While a run is active, blockedWhileRunning
 * judges the resulting action, but whileRunning words the refusal from the input. Command values
 * double as indexes into commandRows, so the enum and that table must keep the same order.
 */
#include "core/composer/slash_commands.h"

#include <algorithm>

#include "engine/base/decimal_integer.h"
#include "engine/base/text.h"

namespace quv {

namespace {

// Indexed by the value of WorkgroupBackCommand and cast back from the index, so the words must
// stand in the order of that enum.
constexpr std::array<std::string_view, 6> kBackWords{"create", "confirm", "cancel", "end", "add", "remove"};

std::string_view trimmed(std::string_view text) {
  return text::trim(text, text::TrimSet::whitespacesAndNewlines);
}

// The text before the first white-space character and the trimmed text after it.
struct Split {
  // Both members are views into the text given to splitFirst and must not outlive it.
  std::string_view head;
  std::string_view rest;
};

// Steps by whole scalars because a white-space character can take several bytes. "set  a b" gives
// "set" and "a b"; text that begins with white space gives an empty head.
Split splitFirst(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const text::ScalarAt at = text::scalarAt(text, i);
    if (text::isWhiteSpace(at.scalar)) return {text.substr(0, i), trimmed(text.substr(i + at.length))};
    i += at.length;
  }
  return {text, {}};
}

bool hasWhiteSpace(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const text::ScalarAt at = text::scalarAt(text, i);
    if (text::isWhiteSpace(at.scalar)) return true;
    i += at.length;
  }
  return false;
}

// Pieces between white-space characters, empty ones dropped.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const text::ScalarAt at = text::scalarAt(text, i);
    if (text::isWhiteSpace(at.scalar)) {
      if (i > start) out.push_back(text.substr(start, i - start));
      // The next piece starts after this character, so at a second white-space character in a row
      // i equals start and no empty piece is added.
      start = i + at.length;
    }
    i += at.length;
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// Pieces between single spaces, empty ones dropped.
std::vector<std::string_view> spacePieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // Splits at the space character alone, so line feeds inside a piece survive when the pieces are
  // joined again. The bound includes size() harmlessly: the last piece there is empty and dropped,
  // and start then passes the end.
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string_view>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

SlashAction notice(std::string_view text) { return {SlashAction::Notice{std::string(text)}}; }
SlashAction plain(SlashAction::Plain p) { return {p}; }
SlashAction settings(SettingsTab tab) { return {SlashAction::Settings{tab}}; }
SlashAction workgroup(WorkgroupAction action) { return {SlashAction::Workgroup{std::move(action)}}; }
SlashAction workgroupUsage() { return notice(slash_commands::workgroupUsage); }

SlashAction goalAction(std::string_view args) {
  using P = SlashAction::Plain;
  const auto [head, rest] = splitFirst(args);
  // Only the subcommand is lower-cased; "SET Ship It" sets the goal "Ship It" with its capitals.
  const std::string word = text::lowercased(head);
  if (word.empty() || word == "status") return plain(P::goalWindow);
  if (word == "set") {
    if (rest.empty()) return notice(slash_commands::goalSetUsage);
    return {SlashAction::GoalSet{std::string(rest)}};
  }
  // Text after pause, resume or clear is ignored.
  if (word == "pause") return plain(P::goalPause);
  if (word == "resume") return plain(P::goalResume);
  if (word == "clear") return plain(P::goalClear);
  return notice(slash_commands::goalUsage);
}

SlashAction dispatchAction(std::string_view args) {
  // The word is compared as typed, unlike in goalAction and workgroupAction, so "List" gets the
  // usage notice.
  const auto [word, rest] = splitFirst(args);
  if (word.empty() || word == "list" || word == "send") {
    if (rest.empty()) return plain(SlashAction::Plain::dispatchSessions);
    return notice(slash_commands::dispatchUsage);
  }
  if (word == "name") {
    // Absent, empty and non-empty names are three different results: no argument gives an absent
    // name, "-" an empty one, and other text the name itself.
    if (rest.empty()) return {SlashAction::DispatchName{std::nullopt}};
    if (rest == "-") return {SlashAction::DispatchName{std::string()}};
    return {SlashAction::DispatchName{std::string(rest)}};
  }
  return notice(slash_commands::dispatchUsage);
}

SlashAction workgroupAction(std::string_view args) {
  using W = WorkgroupAction;
  const auto [head, rest] = splitFirst(args);
  const std::string word = text::lowercased(head);
  if (word == "stop") return workgroup({W::Plain::stop});
  if (word == "start") return workgroup({W::Plain::start});
  if (word == "create") {
    std::vector<std::string_view> pieces = spacePieces(rest);
    // The flag may stand anywhere and every occurrence is removed: "a --back  b" yields "a b",
    // with runs of spaces collapsed. Without the flag the remaining text is discarded and the
    // window action is returned.
    const auto back = std::find(pieces.begin(), pieces.end(), "--back");
    if (back == pieces.end()) return workgroup({W::Window{}});
    std::erase(pieces, std::string_view("--back"));
    return workgroup({W::Back{WorkgroupBackCommand::create, joined(pieces, " ")}});
  }
  if (word == "confirm") return workgroup({W::Back{WorkgroupBackCommand::confirm, {}}});
  if (word == "cancel") return workgroup({W::Back{WorkgroupBackCommand::cancel, {}}});
  if (word == "end") return workgroup({W::Back{WorkgroupBackCommand::end, {}}});
  if (word == "add") return workgroup({W::Back{WorkgroupBackCommand::add, std::string(rest)}});
  if (word == "remove") return workgroup({W::Back{WorkgroupBackCommand::remove, std::string(rest)}});
  if (word.empty() || word == "list") return workgroup({W::Window{}});
  if (word == "loop") return workgroup({W::Loop{std::string(rest)}});
  if (word == "tick") return rest.empty() ? workgroup({W::Plain::tick}) : workgroupUsage();
  // Parsed from the whole rest, so it is set for "send 12", which gives the window action for 12,
  // and not for "send hello", which is a message.
  const std::optional<std::int64_t> number = decimalInteger(rest);
  if (word == "send" && !rest.empty() && !number) {
    std::vector<std::string_view> pieces = spacePieces(rest);
    std::optional<std::int64_t> group;
    // A leading number is taken as the group only when more text follows it: "12 hello" gives
    // group 12 and the message "hello", while "hello there" has no group and is kept entire.
    if (pieces.size() >= 2) {
      group = decimalInteger(pieces.front());
      if (group) pieces.erase(pieces.begin());
    }
    return workgroup({W::Send{group, joined(pieces, " ")}});
  }
  // A send gets here only with nothing or a number after it, but leave gets here with any text.
  // Neither acts on the group directly; both give the window action, and "leave now" gives the
  // usage notice.
  if (word == "send" || word == "leave") {
    if (rest.empty()) return workgroup({W::Window{}});
    if (number) return workgroup({W::Window{number}});
    return workgroupUsage();
  }
  return workgroupUsage();
}

SlashAction commandAction(SlashCommand command, std::string_view args) {
  using C = SlashCommand;
  using P = SlashAction::Plain;
  switch (command) {
    case C::help: return plain(P::help);
    case C::goal: return goalAction(args);
    case C::clear: return plain(P::clear);
    case C::compact: return {SlashAction::Compact{std::string(args)}};
    case C::context:
    case C::cost:
    case C::usage: return plain(P::context);
    case C::recap: return args.empty() ? plain(P::recap) : notice(slash_commands::recapTakesNoArguments);
    case C::config: return settings(SettingsTab::general);
    case C::restart: return args.empty() ? plain(P::restart) : notice(slash_commands::restartUsage);
    case C::update: {
      // Refuses "--loop" in any position and any letter case; other arguments are ignored.
      for (std::string_view word : words(args)) {
        if (text::lowercased(word) == "--loop") return notice(slash_commands::updateUsage);
      }
      return plain(P::update);
    }
    case C::doctor:
    case C::memory:
    case C::status:
    case C::version: return plain(P::status);
    case C::mcp: return settings(SettingsTab::mcp);
    case C::inbox: return plain(P::inbox);
    case C::dispatch: return dispatchAction(args);
    case C::model: return args.empty() ? plain(P::showModel) : SlashAction{SlashAction::SetModel{std::string(args)}};
    case C::provider: return settings(SettingsTab::models);
    case C::remote: {
      const std::string lower = text::lowercased(args);
      if (lower.empty()) return {SlashAction::Remote{false}};
      if (lower == "pair") return {SlashAction::Remote{true}};
      return notice(slash_commands::remoteUsage);
    }
    case C::login: return plain(P::login);
    case C::logout: return plain(P::logout);
    case C::permissions: return settings(SettingsTab::permissions);
    case C::persona:
      // An absent value, an empty one and a name are distinct results here too. The special words
      // are matched exactly, so "Off" is taken as a persona's name.
      if (args.empty() || args == "list") return {SlashAction::Persona{std::nullopt}};
      if (args == "off" || args == "none") return {SlashAction::Persona{std::string()}};
      return {SlashAction::Persona{std::string(args)}};
    case C::resume: return args.empty() ? plain(P::resumeHint) : SlashAction{SlashAction::Resume{std::string(args)}};
    case C::agents: return settings(SettingsTab::agents);
    case C::hooks: return settings(SettingsTab::hooks);
    case C::vim:
    case C::mouse: return notice(slash_command::name(command) + std::string(slash_commands::terminalOnlyTail));
    case C::workgroup: return workgroupAction(args);
    case C::loop: return {SlashAction::Loop{std::string(args)}};
    case C::exit:
    case C::quit: return plain(P::quit);
    case C::workflow: return {SlashAction::Workflow{std::string(args)}};
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return plain(P::help);
}

}  // namespace

namespace slash_command {

std::vector<SlashCommand> allCases() {
  std::vector<SlashCommand> out;
  // Casts every row index to a command, which holds only while the table has one row for each
  // enumerator, in the same order.
  for (std::size_t i = 0; i < slash_commands::commandRows.size(); ++i) out.push_back(static_cast<SlashCommand>(i));
  return out;
}

std::string_view rawValue(SlashCommand command) {
  return slash_commands::commandRows[static_cast<std::size_t>(command)].word;
}

std::optional<SlashCommand> fromRawValue(std::string_view word) {
  // Compares exactly, so the caller lower-cases the word first, as parse does.
  for (std::size_t i = 0; i < slash_commands::commandRows.size(); ++i) {
    if (slash_commands::commandRows[i].word == word) return static_cast<SlashCommand>(i);
  }
  return std::nullopt;
}

std::string name(SlashCommand command) { return "/" + std::string(rawValue(command)); }

std::string_view summary(SlashCommand command) {
  return slash_commands::commandRows[static_cast<std::size_t>(command)].summary;
}

}  // namespace slash_command

namespace workgroup_back_command {

std::string_view rawValue(WorkgroupBackCommand command) { return kBackWords[static_cast<std::size_t>(command)]; }

std::optional<WorkgroupBackCommand> fromRawValue(std::string_view word) {
  for (std::size_t i = 0; i < kBackWords.size(); ++i) {
    if (kBackWords[i] == word) return static_cast<WorkgroupBackCommand>(i);
  }
  return std::nullopt;
}

}  // namespace workgroup_back_command

namespace slash_commands {

std::optional<SlashInput> parse(std::string_view line) {
  const std::string_view text = trimmed(line);
  if (!text.starts_with('/')) return std::nullopt;
  const auto [head, rest] = splitFirst(text);
  const std::string_view word = head.substr(1);
  // A second slash in the first word marks a path such as "/usr/bin", which is treated as ordinary
  // text rather than as an unknown command. Slashes in the arguments are not affected.
  if (word.find('/') != std::string_view::npos) return std::nullopt;
  if (auto command = slash_command::fromRawValue(text::lowercased(word))) {
    return SlashInput{SlashInput::Command{*command, std::string(rest)}};
  }
  // Keeps the slash and the letter case as typed, for showing the word back to the user.
  return SlashInput{SlashInput::Unknown{std::string(head)}};
}

bool isComplete(std::string_view line) {
  const auto input = parse(line);
  return input && std::holds_alternative<SlashInput::Command>(input->value);
}

std::vector<SlashCommand> matches(std::string_view typed) {
  // The text is not trimmed, so the matches disappear as soon as a space follows the command word.
  if (!typed.starts_with('/') || hasWhiteSpace(typed)) return {};
  const std::string query = text::lowercased(typed.substr(1));
  std::vector<SlashCommand> out;
  for (SlashCommand command : slash_command::allCases()) {
    // A lone "/" leaves an empty query, which every word starts with, so all commands are returned
    // in table order.
    if (slash_command::rawValue(command).starts_with(query)) out.push_back(command);
  }
  return out;
}

RowRange window(std::ptrdiff_t count, std::ptrdiff_t selected, std::ptrdiff_t rows) {
  if (rows >= count) return {0, std::max<std::ptrdiff_t>(count, 0)};
  // Puts the selected row last in view, held between the first row and the last full window. With
  // 10 entries and 4 rows, selecting 6 gives 3 to 7 with the end excluded, selecting 2 gives 0 to
  // 4, and selecting 9 gives 6 to 10.
  const std::ptrdiff_t lower = std::max<std::ptrdiff_t>(std::min(selected - rows + 1, count - rows), 0);
  return {lower, lower + rows};
}

SlashAction action(const SlashInput& input) {
  if (const auto* unknownInput = std::get_if<SlashInput::Unknown>(&input.value)) {
    return {SlashAction::Unknown{unknownInput->text}};
  }
  // std::get throws for any other alternative, so a new kind of input needs its own branch before
  // this line.
  const auto& command = std::get<SlashInput::Command>(input.value);
  return commandAction(command.command, command.args);
}

const std::string& help() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::string text = [] {
    std::string out(helpHead);
    bool first = true;
    for (const CommandRow& row : commandRows) {
      if (!first) out += '\n';
      first = false;
      out += '/';
      out += row.word;
      out += helpSeparator;
      out += row.summary;
    }
    out += helpTail;
    return out;
  }();
  return text;
}

std::string unknown(std::string_view text) { return std::string(unknownHead) + std::string(text) + "\n\n" + help(); }

bool blockedWhileRunning(const SlashAction& action) {
  using P = SlashAction::Plain;
  // Whatever is not named in the visitor counts as allowed, so a new action that must wait for a
  // run to end has to be added here.
  return std::visit(
      [](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        // These actions carry data and are blocked by type alone, whatever their contents; the
        // plain ones below are told apart by value.
        if constexpr (std::is_same_v<T, SlashAction::Compact> || std::is_same_v<T, SlashAction::GoalSet> ||
                      std::is_same_v<T, SlashAction::SetModel> || std::is_same_v<T, SlashAction::Resume>) {
          return true;
        } else if constexpr (std::is_same_v<T, P>) {
          return value == P::clear || value == P::goalResume || value == P::goalClear || value == P::login ||
                 value == P::logout;
        } else {
          return false;
        }
      },
      action.value);
}

std::string whileRunning(const SlashInput& input) {
  const auto* command = std::get_if<SlashInput::Command>(&input.value);
  if (command == nullptr) return std::string(whileRunningUnknown);
  // Goal has its own text because only some of its actions are blocked: set, resume and clear are,
  // while pause and the goal window are not.
  if (command->command == SlashCommand::goal) return std::string(whileRunningGoal);
  return slash_command::name(command->command) + std::string(whileRunningTail);
}

}  // namespace slash_commands
}  // namespace quv
