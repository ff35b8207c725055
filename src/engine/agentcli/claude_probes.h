// The small runner every short CLI call goes through (start, optional line of input, standard output
// collected line by line under a time limit, exit status), the Claude CLI's version and sign-in probes,
// the version arithmetic and the wrapper's uniform error wording.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agentcli/wrapper_error.h"
#include "engine/proc/process_spawn.h"

namespace quv::claude_cli {

// Compared element by element; a prefix is the lower version.
using Version = std::vector<std::int64_t>;

inline const Version minVersion{2, 1, 305};  // the lowest tested version
inline const Version maxVersion{2, 2, 0};    // the first version above the tested range
inline constexpr std::string_view loginHint = " — 모델 탭에서 claude CLI 래퍼를 다시 켜면 로그인할 수 있습니다";

struct RunResult {
  int status = 0;      // the exit status; -1 when the program outlived the time limit after its output ended
  std::string output;  // the lines of standard output, each followed by one newline
  friend bool operator==(const RunResult&, const RunResult&) = default;
};

// Starts `executable`, writes `input` and a newline when given, closes its input and collects its lines
// until the output ends or `timeoutSeconds` pass. A program still running at the deadline is stopped and
// the run fails with "<cli> wrapper: `<cli> <first argument>` timed out" (the Codex and Copilot wrappers'
// name is their program's). A stop on `stop` stops the program and fails the run at once with the
// cancellation error.
std::expected<RunResult, WrapperError> run(const std::string& executable, const std::vector<std::string>& arguments,
                                           const Environment& environment,
                                           const std::optional<std::filesystem::path>& directory,
                                           const std::optional<std::string>& input, double timeoutSeconds,
                                           std::stop_token stop = {}, std::string_view cli = "claude");
// run() without folder or input; nothing on any failure.
std::optional<RunResult> output(const std::string& executable, const std::vector<std::string>& arguments,
                                const Environment& environment, double timeoutSeconds);

// The CLI's answer to "--version", from a private folder with the isolated environment.
std::expected<std::string, WrapperError> version(const std::string& path, const Environment& environment);
// Whether "auth status" reports a signed-in user.
std::expected<bool, WrapperError> loggedIn(const std::string& path, const Environment& environment);

// The three numbers of the first word of `text` ("2.1.310 (Claude Code)"), or nothing.
std::optional<Version> parseVersion(std::string_view text);
std::string fmt(const Version& version);
// Nothing when the answer names a version in the tested range, else the message that says why not.
std::optional<std::string> versionProblem(std::string_view answer);
// A message of the CLI as the error to show; one that says "not logged in" gains the sign-in hint.
WrapperError error(std::string_view message);

}  // namespace quv::claude_cli
