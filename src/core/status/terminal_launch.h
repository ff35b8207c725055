// What the terminal pane starts in a pseudo-terminal: the user's login shell in a tab of their own, or a
// command the agent runs, shown live. Both are plain values: the program, its arguments, the whole
// environment as sorted "NAME=value" entries and the folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/mcp_launch.h"
#include "engine/proc/process_spawn.h"
#include "engine/proc/sandbox.h"

namespace quv {

struct TerminalLaunch {
  std::string shell;  // absolute path of the program
  std::vector<std::string> args;
  std::vector<std::string> environment;  // "NAME=value", sorted ascending
  std::string directory;
  bool folderMissing = false;  // the folder asked for was not one; the home folder is used instead
  bool operator==(const TerminalLaunch&) const = default;

  // The shell when neither SHELL nor the account names a usable one.
  static constexpr std::string_view fallbackShell = mcp_launch::fallbackShell;
  // The value of TERM_PROGRAM in every launch.
  static constexpr std::string_view termProgram = "quv-mac";

  using PathTest = std::function<bool(const std::string& path)>;
  static bool isDirectory(const std::string& path);

  // A login shell for the user's own tab, in the whole environment given (the shell is the user's): SHELL,
  // then the account shell, the first that is absolute and executable, else fallbackShell; the folder when it
  // is one, else the home folder. A few variables of the parent terminal are dropped, the terminal ones set,
  // and LANG set when no locale variable is.
  static TerminalLaunch make(const std::string& cwd, const Environment& environment,
                             const std::optional<std::string>& accountShell, const std::string& home,
                             const PathTest& isExecutable = mcp_launch::isExecutableFile,
                             const PathTest& isDirectory = TerminalLaunch::isDirectory);

  // `command` run by "/bin/bash -c", behind the sandbox when a profile is given, in the folder as given. The
  // environment starts from key_free_env::forCommands (no API keys, neither ours nor those `settingKeys`
  // names; git-safe; no pagers) and takes the terminal variables of `make`; its SHELL stays the caller's.
  // A command let run as read-only gets git_safe_env::applyReadOnly too.
  static TerminalLaunch agentCommand(const std::string& command, const std::string& cwd,
                                     const Environment& environment, const std::string& home,
                                     const SandboxProfile* sandbox, std::span<const std::string> settingKeys = {},
                                     bool readOnly = false);

  // The line shown when the shell ended: with its exit status, or without one when a signal ended it.
  static std::string endedMessage(std::optional<std::int32_t> exitCode);
};

namespace terminal_text {
inline constexpr std::string_view endedBySignal = "셸이 신호로 끝났습니다";
inline constexpr std::string_view ended = "셸이 끝났습니다";
inline constexpr std::string_view endedWithCodeBefore = "셸이 끝났습니다 (종료 코드 ";
inline constexpr std::string_view endedWithCodeAfter = ")";
}  // namespace terminal_text

}  // namespace quv
