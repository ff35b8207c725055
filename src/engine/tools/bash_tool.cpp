/*
 * Runs one shell command for the Bash tool and turns the outcome into the tool's answer. run()
 * checks the input first, so a bad argument is answered before any command starts, then settles
 * the sandbox state and wraps a single execution in the lambda `once`. That lambda is called
 * directly, or handed to bash_wait::runUntil when `until` is given. Each execution passes through
 * format(), and sandbox notices are added after it so that the output cap does not cut them off.
 */
#include "engine/tools/bash_tool.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/json/json_members.h"
#include "engine/proc/pipe_command_runner.h"
#include "engine/tools/bash_messages.h"
#include "engine/tools/sleep_recognizer.h"
#include "engine/tools/tool_fields.h"
#include "engine/tools/wait_poll.h"

namespace quv {

namespace {

using tool_fields::property;

// stat follows symbolic links, so a link to a folder passes. A path that is missing or cannot be
// examined counts as no folder.
bool isFolder(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The sandbox state of one call, shared by every run of a poll.
struct Confinement {
  // When set, commands are run with this profile; empty means they run without one.
  std::optional<SandboxProfile> profile;
  // Added to the end of each answer while it is set.
  std::optional<std::string> notice;
};

}  // namespace

BashTool::BashTool(std::shared_ptr<CommandRunner> runner, bool userShell, Options options)
    : runner_(std::move(runner)), userShell_(userShell), options_(std::move(options)) {}

std::unique_ptr<BashTool> BashTool::forShell(std::string shell, bool userShell, Options options) {
  return std::make_unique<BashTool>(std::make_shared<PipeCommandRunner>(std::move(shell)), userShell,
                                    std::move(options));
}

// The wording follows the runner: an interactive one promises a terminal for input, any other says
// there is no stdin. The limits quoted in the property texts are fixed strings, while run() takes
// its limits from options_, so both have to be changed together.
ToolSpec BashTool::spec() const {
  std::string description =
      "Run a shell command (bash -c) in the working folder and return its output (stdout and stderr together). "
      "Non-zero exit codes are reported in the output. ";
  description += runner_->interactive()
                     ? "It runs in a terminal the user can see: when it asks for input (a sudo password, a y/n "
                       "question), the user types the answer there and the command goes on. Never put passwords in "
                       "the command."
                     : "There is no stdin; interactive programs wait until the timeout.";
  description +=
      " To wait for something (CI, a deploy, a server), do not sleep for a fixed time: a foreground sleep of 10 "
      "seconds or more is refused. Pass until (a regular expression) instead: the command is re-run every "
      "interval_s seconds until its output matches, within timeout_ms, and the result says whether it matched.";
  JSONObject properties{
      {"command", property("string", "The command to run")},
      {"timeout_ms", property("integer", "Timeout in milliseconds (default 120000, max 600000)")},
      {"description", property("string", "Short description of what the command does")},
      {"directory", property("string", "Working directory for the command (default: the session folder)")},
      {"until", property("string",
                         "Regular expression (ICU): re-run the command until its output matches, then return that "
                         "output")},
      {"interval_s", property("integer", "Seconds between runs with until (default 10, 1-300)")},
  };
  return ToolSpec{"Bash", std::move(description),
                  JSONObject{{"type", "object"}, {"properties", std::move(properties)}, {"required", JSONArray{"command"}}}};
}

ToolOutput BashTool::run(const JSONValue& input, const ToolContext& context, std::stop_token stop) {
  const std::string* command = json_members::string(input, "command");
  if (!command || text::trim(*command, text::TrimSet::spacesAndTabs).empty()) {
    return ToolOutput::error(std::string(bash_messages::commandRequired));
  }

  double timeout = options_.defaultTimeout;
  // Zero and negative values keep the default instead of failing. 2500 becomes 2.5 seconds, and a
  // larger value is lowered to maxTimeout without an error.
  if (auto ms = json_members::intMember(input, "timeout_ms"); ms && *ms >= 1) {
    timeout = std::min(static_cast<double>(*ms) / 1000.0, options_.maxTimeout);
  }

  // The refusal of fixed sleeps is skipped when the tool was built with userShell.
  if (!userShell_) {
    if (auto argument = bash_wait::fixedSleep(*command)) return ToolOutput::error(bash_wait::refusal(*argument));
  }

  // Compiled before anything runs, so an invalid pattern costs no execution. An empty pattern
  // counts as none and gives a single run.
  std::shared_ptr<const Regex> until;
  if (const std::string* pattern = json_members::string(input, "until"); pattern && !pattern->empty()) {
    auto compiled = Regex::compile(*pattern);
    if (!compiled) return ToolOutput::error(bash_messages::invalidUntil(compiled.error().describe()));
    until = std::move(*compiled);
  }

  // Resolving the empty string gives the default folder, used when `directory` is missing or
  // empty.
  std::filesystem::path folder = context.resolve("");
  if (const std::string* directory = json_members::string(input, "directory"); directory && !directory->empty()) {
    // Resolved as the permission gate judged it; the error names the folder looked for.
    folder = context.resolve(*directory);
    if (!isFolder(folder)) return ToolOutput::error(bash_messages::directoryNotFound(folder.string()));
  }

  Confinement confinement;
  if (context.sandbox != SandboxPolicy::off) {
    // options_.detect, when set, replaces the normal detection.
    const sandbox::Detection detection = options_.detect ? options_.detect() : sandbox::detected();
    if (detection.available) {
      // The profile is built from the default folder and not from `directory`, so choosing another
      // working directory does not change the path it is made for.
      confinement.profile = sandbox::profile(context.resolve("").string(), context.sandbox);
      if (confinement.profile->narrowed) confinement.notice = std::string(sandbox::narrowedNotice);
    } else {
      confinement.notice = sandbox::unavailableNotice(detection);
    }
  }

  // Captures by reference, so a change to `confinement` in one run of a poll holds for the later
  // ones. The timeout is a parameter because it belongs to the single run.
  auto once = [&](double runTimeout) {
    CommandRequest request{*command, folder, durationFromSeconds(runTimeout), confinement.profile, context.readOnlyCall};
    CommandResult result = runner_->run(request, stop);
    // A start failure is retried only if the run had a profile. Both copies are reset: the one in
    // the request for the immediate retry, the one in `confinement` so that later runs of a poll
    // do not repeat the failed attempt. A second failure is reported as it is.
    if (std::holds_alternative<outcome::FailedToStart>(result.outcome) && request.sandbox) {
      confinement.notice = std::string(sandbox::failedToStartNotice);
      confinement.profile.reset();
      request.sandbox.reset();
      result = runner_->run(request, stop);
    }
    ToolOutput output = format(result, runTimeout);
    if (confinement.notice) {
      // Drops one trailing newline so that the notice starts on the next line without a blank one
      // between.
      if (!output.content.empty() && output.content.back() == '\n') output.content.pop_back();
      output.content += "\n" + *confinement.notice;
    }
    // Looks at the request and not at the policy, so output from a retry without a profile is not
    // checked for violations.
    if (request.sandbox) output.content = sandbox::noteViolation(std::move(output.content));
    return output;
  };

  if (until) {
    // The clock from the options replaces the system clock for polling when one is set.
    Clock& clock = options_.clock ? *options_.clock : Clock::system();
    return bash_wait::runUntil(*until, bash_wait::gap(json_members::intMember(input, "interval_s")), timeout, once, clock, stop);
  }
  return once(timeout);
}

ToolOutput BashTool::format(const CommandResult& result, double timeout) {
  std::string output = result.output;
  // Counts what the runner already left out as well. With a cap of 1000, 900 kept and 300 omitted
  // characters total 1200: the 900 stay and the cut line reports 300.
  const std::uint64_t total = text::graphemeCount(output) + result.omittedCharacters;
  if (total > outputCap) {
    output.resize(text::graphemePrefix(output, outputCap).size());
    // Counted again after the resize, so the number covers both what was cut here and what the
    // runner omitted.
    output += bash_messages::cutLine(total - text::graphemeCount(output));
  }
  // The outcome type picks the form of the answer; the last branch takes timeouts and the
  // remaining outcome, which reads as cancelled.
  return std::visit(
      [&](const auto& how) -> ToolOutput {
        using T = std::decay_t<decltype(how)>;
        if constexpr (std::is_same_v<T, outcome::Exited>) {
          if (how.status == 0) return {output.empty() ? std::string(bash_messages::noOutput) : output, false, {}};
          // A non-zero exit is not a tool error: the flag stays false and the code follows the
          // output, as in "no match" and then "(exit code 1)". With no output the code stands
          // alone.
          return {(output.empty() ? "" : output + "\n") + bash_messages::exitCode(how.status), false, {}};
        } else if constexpr (std::is_same_v<T, outcome::FailedToStart>) {
          return ToolOutput::error(how.message);
        } else {
          // The reason comes first and any partial output after it. Seconds are truncated, so a
          // limit of 2.5 reads "timed out after 2s".
          std::string text = std::is_same_v<T, outcome::TimedOut>
                                 ? bash_messages::timedOut(static_cast<std::int64_t>(timeout))
                                 : std::string(bash_messages::cancelled);
          if (!output.empty()) text += "\n" + output;
          return ToolOutput::error(std::move(text));
        }
      },
      result.outcome);
}

// Removes all newlines at the end and nothing else: "a\n\n" becomes "a", while trailing spaces
// stay.
std::string BashTool::trimNewlines(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace quv
