/*
 * Runs the shell commands configured for an event and reduces what they print and return to one
 * outcome. `fire` selects the hooks, builds their shared input once, then runs them in order and
 * passes each result to `HookOutcome::add`. `run` exchanges data with the process through three
 * temporary files and expresses its own failures as exit codes with a stderr text, so `add`
 * handles them like a hook's own errors. Exit code 2 is reserved for blocking, and none of those
 * internal failures uses it.
 */
#include "engine/policy/hooks/hook_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "engine/base/files.h"
#include "engine/base/ids.h"
#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/foundation/run_stopped.h"
#include "engine/json/json_members.h"
#include "engine/proc/process_run.h"

namespace quv {

namespace {

constexpr std::string_view kCannotCreate = "cannot create the hook's files";

std::string_view trimmed(std::string_view s) { return text::trim(s, text::TrimSet::whitespacesAndNewlines); }

std::string stringOf(const JSONValue& object, std::string_view key) {
  return json_members::stringMember(object, key).value_or("");
}

// A write may take only part of the data or be interrupted by a signal, so it repeats until
// nothing is left.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// At most the cap from the start of the file, repaired as UTF-8, with a note when there was more.
std::string readCapped(int fd) {
  std::string bytes;
  // The extra byte tells output of exactly the cap, returned whole, from longer output, which is
  // cut and noted.
  bytes.resize(Hooks::maxOutputBytes + 1);
  std::size_t have = 0;
  while (have < bytes.size()) {
    // Reads at explicit offsets because the hook's writes moved the file position this descriptor
    // shares with it; a plain read would start at the end.
    ssize_t n = ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
    if (n < 0) {
      if (errno == EINTR) continue;
      return "";
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  if (have <= Hooks::maxOutputBytes) return text::repairUTF8(bytes);
  std::string_view kept = std::string_view(bytes).substr(0, Hooks::maxOutputBytes);
  // The cut can fall inside a multi-byte character, so the incomplete tail is dropped before the
  // repair.
  std::string out = text::repairUTF8(kept.substr(0, text::completeUTF8Prefix(kept)));
  out += Hooks::outputCutNote;
  return out;
}

// Zero, negative and NaN all give a zero limit. The cap of 1e9 seconds is 1e18 nanoseconds, which
// still fits in 64 bits.
std::chrono::nanoseconds limitOf(double seconds) {
  if (!(seconds > 0)) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(seconds, 1e9) * 1e9));
}

// Rounds down for the message, so 1.5 reads "1"; the cap keeps the conversion to an integer in
// range.
std::string wholeSeconds(double seconds) {
  if (!(seconds > 0)) return "0";
  return std::to_string(static_cast<std::int64_t>(std::floor(std::min(seconds, 1e15))));
}

// The three files of one run, removed with the object.
struct RunFiles {
  std::filesystem::path paths[3];
  files::UniqueFd fds[3];
  bool named = false;
  // Unlinking a path that was never created just fails and is ignored, so this also serves a run
  // that gave up halfway.
  ~RunFiles() {
    for (auto& fd : fds) fd.reset();
    if (!named) return;
    for (const auto& path : paths) ::unlink(path.c_str());
  }
};

}  // namespace

int HookOutcome::strength(std::string_view decision) {
  if (decision == "allow") return 1;
  if (decision == "ask") return 2;
  if (decision == "deny") return 3;
  return 0;
}

std::string HookOutcome::first(std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts) {
    if (!t.empty()) return std::string(t);
  }
  return "";
}

// On exit 2 stdout is ignored and the first reason recorded stays. On exit 0, output that is empty
// or not a JSON object has no effect, so a hook may print plain text.
void HookOutcome::add(std::int32_t exitCode, std::string_view stdoutText, std::string_view stderrText) {
  if (exitCode == 2) {
    blocked = true;
    if (reason.empty()) reason = first({trimmed(stderrText), "blocked by hook"});
    return;
  }
  if (exitCode != 0) {
    errors.push_back("hook exited " + std::to_string(exitCode) + ": " + std::string(trimmed(stderrText)));
    return;
  }
  std::string_view out = trimmed(stdoutText);
  if (out.empty()) return;
  auto parsed = JSONValue::parse(out);
  if (!parsed || !parsed->isObject()) return;
  const JSONValue& object = *parsed;
  std::string pd = stringOf(object, "permissionDecision");
  std::string pr = stringOf(object, "permissionDecisionReason");
  std::string ac = stringOf(object, "additionalContext");
  // The nested object only fills gaps. Its decision and reason count only when the top level has
  // no decision, while the context falls back independently.
  if (const JSONValue* h = object.find("hookSpecificOutput"); h != nullptr && h->isObject()) {
    if (pd.empty()) {
      pd = stringOf(*h, "permissionDecision");
      pr = first({pr, stringOf(*h, "permissionDecisionReason")});
    }
    ac = first({ac, stringOf(*h, "additionalContext")});
  }
  // A block returns before the permission decision and context are read, so those fields of the
  // same output are dropped.
  if (stringOf(object, "decision") == "block") {
    blocked = true;
    if (reason.empty()) reason = first({pr, stringOf(object, "reason"), "blocked by hook"});
    return;
  }
  // Strictly stronger wins, so hook order matters only between equals: allow, deny, ask ends as
  // deny with the deny hook's reason. An unknown word has strength 0 and is never stored.
  if (strength(pd) > strength(decision.value_or(""))) {
    decision = pd;
    decisionReason = pr;
  }
  if (context.empty()) context = ac;
}

std::vector<HookDefinition> Hooks::selected(HookEvent event, std::string_view tool) const {
  std::vector<HookDefinition> kept;
  for (auto& hook : config.list(event)) {
    if (hook_event::isToolEvent(event) && !hook.matcher.empty()) {
      auto regex = Regex::compile(hook.matcher);
      if (!regex) continue;
      // The match is unanchored: "Edit" also selects a tool named "NotebookEdit" unless the
      // pattern uses ^ and $.
      auto found = (*regex)->matchesAnywhere(tool);
      if (!found || !*found) continue;  // a matcher that runs out of time counts as no match
    }
    kept.push_back(std::move(hook));
  }
  return kept;
}

std::string Hooks::input(HookEvent event, const JSONObject& payload) const {
  JSONObject object = payload;
  // Set after copying the payload, so these three fields override payload entries of the same
  // name.
  object["session_id"] = sessionID;
  object["hook_event_name"] = std::string(hook_event::name(event));
  object["cwd"] = cwd;
  return JSONValue(std::move(object)).jsonString();
}

HookOutcome Hooks::fire(HookEvent event, std::string_view tool, const JSONObject& payload,
                        std::stop_token stop) const {
  HookOutcome outcome;
  auto hooks = selected(event, tool);
  if (hooks.empty()) return outcome;
  const std::string bytes = input(event, payload);
  // A block does not end the loop; later hooks still run and can add errors, or a decision and
  // context.
  for (const auto& hook : hooks) {
    HookRun result = run(hook.command, bytes, stop);
    outcome.add(result.exitCode, result.stdoutText, result.stderrText);
  }
  return outcome;
}

// With files in place of pipes, a hook can print any amount without stalling on a full pipe, and
// nothing has to read while it runs. `files` must stay alive until the output has been read, since
// it owns the descriptors.
HookRun Hooks::run(const std::string& command, std::string_view inputBytes, std::stop_token stop) const {
  RunFiles files;
  const HookRun cannotCreate{1, "", std::string(kCannotCreate)};
  std::filesystem::path folder;
  try {
    folder = files::privateTempFolder();
  } catch (const std::exception&) {
    return cannotCreate;
  }
  const std::string base = std::string(filePrefix) + ids::uuidUpper();
  const char* extensions[3] = {".in", ".out", ".err"};
  for (int i = 0; i < 3; ++i) files.paths[i] = folder / (base + extensions[i]);
  // Set before the first open so that a failure on the second or third file still removes the
  // earlier ones.
  files.named = true;
  for (int i = 0; i < 3; ++i) {
    // O_EXCL refuses a path that already exists, and mode 0600 limits access to the owner.
    auto fd = files::openNoFollow(files.paths[i], O_RDWR | O_CREAT | O_EXCL, 0600);
    if (!fd) return cannotCreate;
    files.fds[i] = std::move(*fd);
  }
  // The hook inherits the file position, so without the rewind it would see end of file at once.
  if (!writeAll(files.fds[0].get(), inputBytes) || ::lseek(files.fds[0].get(), 0, SEEK_SET) != 0) {
    return cannotCreate;
  }

  ProcessSpec spec;
  spec.argv = {shell, "-c", command};
  spec.cwd = cwd;
  spec.stdinFd = files.fds[0].get();
  spec.stdoutFd = files.fds[1].get();
  spec.stderrFd = files.fds[2].get();
  ProcessRun::Options options;
  options.killGrace = killGrace;
  auto process = ProcessRun::make(std::move(spec), options);
  if (auto started = process->start(); !started) {
    return HookRun{1, "", "cannot start " + shell + ": " + started.error().describe()};
  }
  CommandOutcome ended = process->wait(limitOf(timeout), stop);
  if (const auto* exited = std::get_if<outcome::Exited>(&ended)) {
    return HookRun{exited->status, readCapped(files.fds[1].get()), readCapped(files.fds[2].get())};
  }
  if (const auto* failed = std::get_if<outcome::FailedToStart>(&ended)) return HookRun{1, "", failed->message};
  // Reported as -1, which `add` records as an error and not a block, for example "hook exited -1:
  // hook timed out after 30s".
  if (std::holds_alternative<outcome::TimedOut>(ended)) {
    return HookRun{-1, "", "hook timed out after " + wholeSeconds(timeout) + "s"};
  }
  return HookRun{-1, "", "hook stopped: " + std::string(runStoppedReason)};
}

}  // namespace quv
