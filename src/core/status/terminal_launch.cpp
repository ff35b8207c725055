/*
 * Builds the program, arguments, environment and folder for a pane's process without starting it.
 * The user's tab goes through make, which picks the shell and folder and then writes variables
 * that depend on both. An agent command first filters its environment, reuses make for the
 * terminal variables, and then replaces the program, arguments and SHELL entry with its own.
 */
#include "core/status/terminal_launch.h"

#include <sys/stat.h>

#include <algorithm>

#include "engine/foundation/git_safe_env.h"
#include "engine/proc/key_free_env.h"

namespace quv {

namespace {

// Left by the terminal the app itself may have been started from; meaningless in the pane.
constexpr std::string_view droppedVariables[] = {"TERM_PROGRAM_VERSION", "TERM_SESSION_ID", "ITERM_SESSION_ID",
                                                 "OLDPWD", "XPC_SERVICE_NAME"};

}  // namespace

bool TerminalLaunch::isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TerminalLaunch TerminalLaunch::make(const std::string& cwd, const Environment& environment,
                                    const std::optional<std::string>& accountShell, const std::string& home,
                                    const PathTest& isExecutable, const PathTest& isDirectory) {
  TerminalLaunch launch;
  launch.shell = mcp_launch::shell(environment, accountShell, isExecutable);
  launch.folderMissing = !isDirectory(cwd);
  launch.directory = launch.folderMissing ? home : cwd;

  Environment env = environment;
  for (std::string_view name : droppedVariables) env.erase(std::string(name));
  env["TERM"] = "xterm-256color";
  env["COLORTERM"] = "truecolor";
  env["TERM_PROGRAM"] = std::string(termProgram);
  // Names the shell that was really chosen, which can differ from the inherited SHELL when that
  // one was not usable.
  env["SHELL"] = launch.shell;
  if (!env.contains("HOME")) env["HOME"] = home;
  // Has to come after the folder is settled: if cwd is not a directory, both PWD and the start
  // folder are the home folder.
  env["PWD"] = launch.directory;
  env = mcp_launch::environment(std::move(env));

  launch.environment.reserve(env.size());
  for (const auto& [name, value] : env) launch.environment.push_back(name + "=" + value);
  // Sorted as whole entries: "A0=x" comes before "A=y", unlike the names alone.
  std::ranges::sort(launch.environment);
  launch.args = {"-l"};
  return launch;
}

TerminalLaunch TerminalLaunch::agentCommand(const std::string& command, const std::string& cwd,
                                            const Environment& environment, const std::string& home,
                                            const SandboxProfile* sandbox, std::span<const std::string> settingKeys,
                                            bool readOnly) {
  // Makes both path tests of make pass, so a missing cwd is not swapped for the home folder and
  // the command cannot end up running somewhere else unnoticed.
  const auto always = [](const std::string&) { return true; };
  Environment base = key_free_env::forCommands(environment, settingKeys);
  if (readOnly) base = git_safe_env::applyReadOnly(std::move(base));
  TerminalLaunch launch = make(cwd, std::move(base), std::nullopt, home, always, always);
  std::vector<std::string> argv = sandbox::argv("/bin/bash", command, sandbox);
  // The first element is the program to start, and the rest are its arguments. The list must not
  // be empty, since front() and begin() + 1 need an element.
  launch.shell = argv.front();
  launch.args.assign(argv.begin() + 1, argv.end());

  // make has overwritten SHELL with its own choice, so the value is read again from the untouched
  // `environment`, with "/bin/bash" when the caller had none.
  const auto callerShell = environment.find("SHELL");
  const std::string shellEntry = "SHELL=" + (callerShell != environment.end() ? callerShell->second : "/bin/bash");
  for (std::string& entry : launch.environment) {
    if (entry.starts_with("SHELL=")) entry = shellEntry;
  }
  std::ranges::sort(launch.environment);
  launch.directory = cwd;
  launch.folderMissing = false;
  return launch;
}

std::string TerminalLaunch::endedMessage(std::optional<std::int32_t> exitCode) {
  if (!exitCode) return std::string(terminal_text::endedBySignal);
  if (*exitCode == 0) return std::string(terminal_text::ended);
  // Exit status 3 gives "셸이 끝났습니다 (종료 코드 3)".
  return std::string(terminal_text::endedWithCodeBefore) + std::to_string(*exitCode) +
         std::string(terminal_text::endedWithCodeAfter);
}

}  // namespace quv
