/*
 * Runs short CLI calls to their end and interprets what they print. run() does the process work;
 * version() and loggedIn() reach it through probe(), which adds a fresh private folder and the
 * isolated environment, while output() calls it directly. The text from version() is meant for
 * versionProblem(), which parses it and checks it against the tested range. No state is kept
 * between calls.
 */
#include "engine/agentcli/claude_probes.h"

#include <chrono>
#include <system_error>

#include "engine/agentcli/claude_launch.h"
#include "engine/agentcli/private_folder.h"
#include "engine/agentcli/wrapper_process.h"
#include "engine/base/clock.h"
#include "engine/base/decimal_integer.h"
#include "engine/base/text.h"
#include "engine/json/json_value.h"

namespace quv::claude_cli {

namespace {

constexpr std::string_view kPrefix = "claude wrapper: ";
constexpr double kVersionTimeout = 5;
constexpr double kLoginTimeout = 10;

// Runs the CLI once with the isolated environment and no quiet variables.
std::expected<RunResult, WrapperError> probe(const std::string& path, const Environment& environment,
                                             const std::vector<std::string>& arguments, double timeout) {
  // Held in a local until run() has returned, so the folder on the child's search path exists as
  // long as the child is being run.
  auto folder = PrivateFolder::make();
  if (!folder) return std::unexpected(folder.error());
  auto env = isolatedEnvironment(folder->path(), environment);
  if (!env) return std::unexpected(WrapperError{env.error().describe()});
  return run(path, arguments, *env, std::nullopt, std::nullopt, timeout);
}

// Compares numbers, not text: 2.1.99 is below 2.1.305, although as text it would sort after it.
bool lessThan(const Version& a, const Version& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

std::expected<RunResult, WrapperError> run(const std::string& executable, const std::vector<std::string>& arguments,
                                           const Environment& environment,
                                           const std::optional<std::filesystem::path>& directory,
                                           const std::optional<std::string>& input, double timeoutSeconds,
                                           std::stop_token stop, std::string_view cli) {
  auto started = WrapperProcess::start({executable, arguments, environment, directory, {}, {}});
  if (!started) return std::unexpected(WrapperError{started.error().describe()});
  auto process = *started;
  if (input) (void)process->write(*input + "\n");  // a failed write has stopped the child; the run goes on
  // Closed with or without input, so a program that reads to the end of its input does not wait
  // for more.
  process->closeInput();

  // Reading the output and waiting for the exit share this deadline, so the second gets only the
  // time the first has left.
  const MonoTime deadline = std::chrono::steady_clock::now() + durationFromSeconds(timeoutSeconds);
  RunResult result;
  // The loop ends when the output ends, the deadline passes or a stop is requested; the checks
  // below tell these apart.
  while (auto line = process->lines()->next(stop, deadline)) {
    result.output += *line;
    result.output += '\n';
  }
  // Tested before the deadline, so a run that was both cancelled and late is reported as
  // cancelled.
  if (stop.stop_requested()) {
    process->stop(false);
    return std::unexpected(WrapperError::cancellation());
  }
  // A program that has already finished is not called timed out, even if its last line was read
  // right at the deadline.
  if (std::chrono::steady_clock::now() >= deadline && !process->finished()) {
    process->stop(false);
    // With "--version" as first argument the message reads "claude wrapper: `claude --version`
    // timed out"; later arguments are not shown.
    const std::string first = arguments.empty() ? std::string() : arguments.front();
    return std::unexpected(
        WrapperError{std::string(cli) + " wrapper: `" + std::string(cli) + " " + first + "` timed out"});
  }
  // A program can close its output and still be running, so the exit is awaited separately. If it
  // does not come in time, the output is kept and the status is -1.
  const bool exited = process->waitForExit(deadline);
  result.status = exited ? process->terminationStatus().value_or(-1) : -1;
  // Also after an exit: what the program left in its group goes with it, and the group leaves the registry.
  process->stop(false);
  return result;
}

std::optional<RunResult> output(const std::string& executable, const std::vector<std::string>& arguments,
                                const Environment& environment, double timeoutSeconds) {
  auto result = run(executable, arguments, environment, std::nullopt, std::nullopt, timeoutSeconds);
  if (!result) return std::nullopt;
  return *result;
}

std::expected<std::string, WrapperError> version(const std::string& path, const Environment& environment) {
  auto result = probe(path, environment, {"--version"}, kVersionTimeout);
  if (!result) return std::unexpected(result.error());
  // Here a non-zero exit is a failure; loggedIn() instead ignores the status and goes by the JSON
  // alone.
  if (result->status != 0) return std::unexpected(WrapperError{std::string(kPrefix) + "`claude --version` failed"});
  return text::repairUTF8(result->output);
}

std::expected<bool, WrapperError> loggedIn(const std::string& path, const Environment& environment) {
  auto result = probe(path, environment, {"auth", "status"}, kLoginTimeout);
  if (!result) return std::unexpected(result.error());
  auto answer = JSONValue::parse(text::repairUTF8(result->output));
  if (answer) {
    // Only a real boolean counts. Anything else becomes an error, so an unclear answer is not
    // mistaken for a signed-out user.
    if (const JSONValue* member = answer->find("loggedIn"); member && member->isBool()) return *member->asBool();
  }
  return std::unexpected(WrapperError{std::string(kPrefix) + "`claude auth status` gave no answer"});
}

std::optional<Version> parseVersion(std::string_view text) {
  std::string first;
  for (std::string_view character : text::graphemes(text)) {
    if (text::isWhitespace(character)) {
      // Whitespace before the first word is skipped, and the first whitespace after it ends the
      // word.
      if (!first.empty()) break;
      continue;
    }
    first.append(character);
  }
  if (first.empty()) return std::nullopt;
  Version version;
  std::string_view rest = first;
  while (!rest.empty()) {
    const std::size_t dot = rest.find('.');
    std::string_view piece = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    // Empty pieces are dropped, so "2.1.305." and "2..1.305" both read as 2, 1, 305.
    if (piece.empty()) continue;
    auto number = decimalInteger(piece);
    // One piece that is no number or is negative rejects the whole version.
    if (!number || *number < 0) return std::nullopt;
    version.push_back(*number);
  }
  if (version.size() != 3) return std::nullopt;
  return version;
}

std::string fmt(const Version& version) {
  std::string out;
  for (std::size_t i = 0; i < version.size(); ++i) {
    if (i > 0) out += '.';
    out += std::to_string(version[i]);
  }
  return out;
}

std::optional<std::string> versionProblem(std::string_view answer) {
  auto version = parseVersion(answer);
  if (!version) {
    return std::string(kPrefix) + "unknown claude version " +
           std::string(text::trim(answer, text::TrimSet::whitespacesAndNewlines));
  }
  // The lower bound is included and the upper is not: 2.1.305 and 2.1.400 pass, 2.1.304 and 2.2.0
  // do not.
  if (!lessThan(*version, minVersion) && lessThan(*version, maxVersion)) return std::nullopt;
  return std::string(kPrefix) + "claude " + fmt(*version) + " is outside the tested range (" + fmt(minVersion) +
         " to before " + fmt(maxVersion) + ")";
}

WrapperError error(std::string_view message) {
  std::string text(message);
  // The search uses a lower-cased copy, so "Not logged in" matches too, while the message shown
  // keeps its own case.
  if (text::lowercased(message).find("not logged in") != std::string::npos) text += loginHint;
  return WrapperError{std::string(kPrefix) + text};
}

}  // namespace quv::claude_cli
