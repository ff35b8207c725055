// Starting a child process: posix_spawn with a process group of its own made at spawn time (or a session of
// its own, for a child that outlives this process), default signal dispositions, an empty signal mask and no
// descriptors but the three standard ones and, when asked, one more as descriptor 3.
#pragma once

#include <sys/types.h>

#include <array>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quv {

using Environment = std::map<std::string, std::string>;

// This process's environment.
Environment currentEnvironment();

// The variable the wrapped Codex CLI gets its key in.
inline constexpr std::string_view codexKeyVariable = "QUV_CODEX_OLLAMA_KEY";
// The variables this system reads its own API keys from, and the one it hands the wrapped Codex CLI its key
// in. Servers that are started for a session (MCP and language servers) and the agent's commands do not get
// them unless their setting passes one on.
inline constexpr std::array<std::string_view, 9> ownKeyVariables = {
    "ANTHROPIC_API_KEY",   "OPENAI_API_KEY",      "LITELLM_API_KEY", "QUV_API_KEY", "BRAVE_API_KEY", "TAVILY_API_KEY",
    "LANGFUSE_PUBLIC_KEY", "LANGFUSE_SECRET_KEY", codexKeyVariable};
// This process's environment without ownKeyVariables, with `overrides` set over it.
Environment environmentWithoutKeys(const Environment& overrides = {});

struct ProcessSpec {
  std::vector<std::string> argv;       // argv[0] is the program's path
  bool searchPath = false;             // look argv[0] up in PATH when it has no "/"
  std::filesystem::path cwd;           // empty: this process's folder
  std::optional<Environment> env;      // nothing: this process's environment
  int stdinFd = -1;                    // -1: the null device
  int stdoutFd = -1;
  int stderrFd = -1;
  // The child leads a new session (and so a process group) of its own, out of reach of this process's group
  // and terminal signals.
  bool newSession = false;
  // Given to the child as descriptor 3 (it must not be 0, 1 or 2); -1: none.
  int inheritedFd = -1;
};

struct LaunchError {
  int code = 0;  // errno
  std::string describe() const;  // the system's text, e.g. "No such file or directory"
};

// The descriptor number the child gets ProcessSpec::inheritedFd as.
inline constexpr int inheritedFdNumber = 3;

// Starts the process in a new process group (or session) led by itself. The caller reaps it.
std::expected<pid_t, LaunchError> spawnProcess(const ProcessSpec& spec);

}  // namespace quv
