/*
 * Checks how hooks are selected, fed, run and folded into one outcome. The first tests work on
 * plain values: results are added to a HookOutcome, matchers pick commands, and the input text is
 * built. The HooksRealBash tests then call Hooks::fire with real shell commands in a temporary
 * folder and look at the outcome, at files the command wrote there, and at what remains in the
 * private temp folder. They cover blocking, JSON decisions, timeouts, cancellation, output limits
 * and a shell that fails to start.
 */
#include "engine/policy/hooks/hook_runner.h"

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "engine/base/clock.h"
#include "engine/base/files.h"
#include "engine/base/text.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

// The view points into s, so callers that pass a temporary copy the result into a std::string
// within the same expression.
std::string_view trimmedText(const std::string& s) { return text::trim(s, text::TrimSet::whitespacesAndNewlines); }

// Adds results one after another to a single outcome. The order matters, because the first reason
// and the first context are kept.
HookOutcome folded(const std::vector<std::tuple<int, std::string, std::string>>& results) {
  HookOutcome outcome;
  for (const auto& [code, out, err] : results) outcome.add(code, out, err);
  return outcome;
}

TEST(HookOutcomeAdd, FoldsResultsInOrder) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, std::string, std::string>> results;
    HookOutcome want;
  };
  // Exit code 2 blocks with the trimmed standard error as reason, code 0 has its standard output
  // read as JSON, and the failing codes 1 and -1 are listed as errors without blocking. Decisions
  // rank deny over ask over allow, and the reason moves with the decision that wins. Within one
  // output, though, a top-level allow beats a nested deny: the nested reason is then left out
  // while the nested context is still taken.
  const std::vector<Case> cases = {
      {"two blocks keep the first reason", {{2, "", "  first\n"}, {2, "", "second"}}, {true, "first"}},
      {"a block without stderr", {{2, "", " \n"}}, {true, "blocked by hook"}},
      {"a weaker decision does not replace a stronger one",
       {{0, R"({"permissionDecision":"ask","permissionDecisionReason":"r1"})", ""},
        {0, R"({"permissionDecision":"allow","permissionDecisionReason":"r2"})", ""}},
       {false, "", "ask", "r1"}},
      {"a stronger one does",
       {{0, R"({"permissionDecision":"ask","permissionDecisionReason":"r1"})", ""},
        {0, R"({"permissionDecision":"deny","permissionDecisionReason":"r3"})", ""}},
       {false, "", "deny", "r3"}},
      {"unknown decisions never enter", {{0, R"({"permissionDecision":"maybe"})", ""}}, {}},
      {"the nested output",
       {{0, R"({"hookSpecificOutput":{"permissionDecision":"deny","permissionDecisionReason":"r"}})", ""}},
       {false, "", "deny", "r"}},
      {"a top-level decision wins over the nested one",
       {{0, R"({"permissionDecision":"allow","hookSpecificOutput":{"permissionDecision":"deny",)"
            R"("permissionDecisionReason":"r","additionalContext":"nested ctx"}})",
         ""}},
       {false, "", "allow", "", "nested ctx"}},
      {"a JSON block ignores its context",
       {{0, R"({"decision":"block","additionalContext":"x"})", ""}},
       {true, "blocked by hook"}},
      {"a JSON block reason", {{0, R"({"decision":"block","reason":"nope"})", ""}}, {true, "nope"}},
      {"the first context stays",
       {{0, R"({"additionalContext":"one"})", ""}, {0, R"({"additionalContext":"two"})", ""}},
       {false, "", std::nullopt, "", "one"}},
      {"plain text and other JSON change nothing", {{0, "hello", ""}, {0, "[1, 2]", ""}, {0, " ", ""}}, {}},
      {"failures are listed",
       {{1, "", "  oops\n"}, {-1, "", "hook timed out after 30s"}},
       {false, "", std::nullopt, "", "", {"hook exited 1: oops", "hook exited -1: hook timed out after 30s"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(folded(c.results), c.want) << c.name;
}

// The config text must be valid JSON, since the parse result is dereferenced unchecked. If the
// hooks in it are refused, the failure is recorded and the test goes on with an empty
// configuration.
Hooks hooksWith(std::string config, const fs::path& cwd) {
  auto parsed = HookConfig::parse(*JSONValue::parse(config));
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().message);
  Hooks hooks;
  hooks.config = parsed.value_or(HookConfig{});
  hooks.sessionID = "sid-1";
  hooks.cwd = cwd.string();
  return hooks;
}

TEST(HooksSelect, MatchersSearchTheToolName) {
  Hooks hooks;
  // Built directly instead of through HookConfig::parse, which would refuse the "(" matcher.
  // Selection has to cope with such a pattern by leaving its hook out.
  hooks.config = HookConfig({{HookEvent::preToolUse, {{"Edit", "a"}, {"^Edit$", "b"}, {"", "c"}, {"(", "bad"}}},
                             {HookEvent::stop, {{"^Never$", "d"}}}});
  auto commands = [&](HookEvent event, std::string_view tool) {
    std::vector<std::string> out;
    for (const auto& h : hooks.selected(event, tool)) out.push_back(h.command);
    return out;
  };
  EXPECT_EQ(commands(HookEvent::preToolUse, "Edit"), (std::vector<std::string>{"a", "b", "c"}));
  // A matcher is searched for within the name, so "Edit" also selects for MultiEdit, while the
  // anchored "^Edit$" does not. The empty matcher selects for every tool.
  EXPECT_EQ(commands(HookEvent::preToolUse, "MultiEdit"), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(commands(HookEvent::preToolUse, "Bash"), (std::vector<std::string>{"c"}));
  EXPECT_EQ(commands(HookEvent::stop, ""), (std::vector<std::string>{"d"})) << "non-tool events ignore matchers";
  EXPECT_TRUE(commands(HookEvent::postToolUse, "Edit").empty());
}

TEST(HooksInput, AddsSessionEventAndFolderOverThePayload) {
  Hooks hooks;
  hooks.sessionID = "sid";
  hooks.cwd = "/w";
  // The payload's own cwd is overwritten by the session's folder, while unrelated fields pass
  // through. Keys come out sorted and the slash in "a/b" is not escaped.
  EXPECT_EQ(hooks.input(HookEvent::preToolUse, JSONObject{{"cwd", "/elsewhere"}, {"tool_input", JSONObject{{"path", "a/b"}}}}),
            R"({"cwd":"/w","hook_event_name":"PreToolUse","session_id":"sid","tool_input":{"path":"a/b"}})");
}

// Lists the hook files still present in the private temp folder. Tests call it after fire has
// returned, when the list must be empty whichever way the hook ended.
std::vector<std::string> hookFilesLeft() {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(files::privateTempFolder())) {
    if (entry.path().filename().string().starts_with(Hooks::filePrefix)) left.push_back(entry.path());
  }
  return left;
}

// Both hooks exit with 2, so the outcome must hold the first one's standard error, with the
// surrounding spaces trimmed, and not "second".
TEST(HooksRealBash, ExitTwoBlocksWithItsStandardError) {
  test::TempDir dir;
  Hooks hooks = hooksWith(R"({"PreToolUse": [
      {"matcher": "^Bash$", "command": "echo '  rm is not allowed here  ' >&2; exit 2"},
      {"command": "echo second >&2; exit 2"}]})", dir.path());
  HookOutcome outcome = hooks.fire(HookEvent::preToolUse, "Bash", JSONObject{{"tool_name", "Bash"}});
  EXPECT_TRUE(outcome.blocked);
  EXPECT_EQ(outcome.reason, "rm is not allowed here");
  EXPECT_TRUE(hookFilesLeft().empty());
}

TEST(HooksRealBash, AJSONDecisionIsObeyedAndTheHookSeesItsInput) {
  test::TempDir dir;
  // The hook answers from what it read on standard input and reports the folder it ran in.
  Hooks hooks = hooksWith(R"({"PreToolUse": [{"command":
      "input=$(cat); case \"$input\" in *'\"hook_event_name\":\"PreToolUse\"'*'\"session_id\":\"sid-1\"'*) printf '{\"hookSpecificOutput\":{\"permissionDecision\":\"deny\",\"permissionDecisionReason\":\"no edits today\",\"additionalContext\":\"ran in %s\"}}' \"$(pwd)\";; *) echo unexpected >&2; exit 1;; esac"}]})",
                          dir.path());
  // The payload carries a false session_id. The script answers only if it reads "sid-1" after the
  // event name; otherwise it exits with 1, which would show up in outcome.errors.
  HookOutcome outcome =
      hooks.fire(HookEvent::preToolUse, "Edit", JSONObject{{"tool_name", "Edit"}, {"session_id", "spoofed"}});
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(outcome.errors.empty()) << outcome.errors.front();
  EXPECT_FALSE(outcome.blocked);
  EXPECT_EQ(outcome.decision, "deny");
  EXPECT_EQ(outcome.decisionReason, "no edits today");
  EXPECT_EQ(outcome.context, "ran in " + dir.path().string());
}

// A zombie counts as gone: it has been killed and merely waits to be reaped. The state letter
// stands two places after the last closing parenthesis, and rfind is used because the process name
// may contain parentheses itself. In "42 (sleep) Z" the parenthesis is at index 9 and the Z at 11.
bool processGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(HooksRealBash, ATimedOutHookIsKilledWithItsChildren) {
  test::TempDir dir;
  // The shell starts a background sleep, records its process id and waits, so killing the shell
  // alone would leave the sleep running.
  Hooks hooks = hooksWith(R"({"Stop": [{"command": "sleep 30 & echo $! > grandchild; wait"}]})", dir.path());
  hooks.timeout = 1.0;
  hooks.killGrace = std::chrono::milliseconds(200);
  const auto start = std::chrono::steady_clock::now();
  HookOutcome outcome = hooks.fire(HookEvent::stop, "", {});
  // Ten seconds leaves room for the 1 s limit and the 200 ms grace on a slow machine, yet stays
  // far below the 30 s that the sleep would take by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(outcome.blocked);
  EXPECT_EQ(outcome.errors, std::vector<std::string>{"hook exited -1: hook timed out after 1s"});

  const pid_t grandchild = std::stoi(dir.read("grandchild"));
  bool gone = false;
  // A killed process may take a moment to disappear, so this polls up to 100 times with 20 ms
  // between, about two seconds in all.
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = processGone(grandchild);
    if (!gone) sleepFor(std::chrono::milliseconds(20), {});
  }
  EXPECT_TRUE(gone) << "the hook's background sleep outlived it";
  EXPECT_TRUE(hookFilesLeft().empty());
}

TEST(HooksRealBash, CancellingStopsTheHook) {
  test::TempDir dir;
  Hooks hooks = hooksWith(R"({"Stop": [{"command": "sleep 30"}]})", dir.path());
  std::stop_source run;
  // Declared after the stop source it captures, so the thread is joined before that source is
  // destroyed.
  std::jthread canceller([&] {
    sleepFor(std::chrono::milliseconds(100), {});
    run.request_stop();
  });
  HookOutcome outcome = hooks.fire(HookEvent::stop, "", {}, run.get_token());
  EXPECT_EQ(outcome.errors, std::vector<std::string>{"hook exited -1: hook stopped: the run was stopped"});

  // A token stopped before fire is called gives the same error as one stopped halfway.
  std::stop_source already;
  already.request_stop();
  EXPECT_EQ(hooks.fire(HookEvent::stop, "", {}, already.get_token()).errors,
            std::vector<std::string>{"hook exited -1: hook stopped: the run was stopped"});
  EXPECT_TRUE(hookFilesLeft().empty());
}

// The hook looks at its own standard input through /proc, which works because the input is a real
// file. It saves the path and the permission bits while the file still exists; after fire returns,
// the file must be gone.
TEST(HooksRealBash, TheHooksFilesArePrivateAndRemoved) {
  test::TempDir dir;
  Hooks hooks = hooksWith(
      R"({"Notification": [{"command": "readlink /proc/$$/fd/0 > in-path; stat -c %a \"$(cat in-path)\" > in-mode"}]})",
      dir.path());
  HookOutcome outcome = hooks.fire(HookEvent::notification, "", JSONObject{{"message", "queued prompt injected"}});
  EXPECT_TRUE(outcome.errors.empty());
  const fs::path inPath = std::string(trimmedText(dir.read("in-path")));
  EXPECT_EQ(inPath.parent_path(), files::privateTempFolder());
  EXPECT_TRUE(inPath.filename().string().starts_with("vizivedid-hook-"));
  EXPECT_EQ(inPath.extension(), ".in");
  EXPECT_EQ(std::string(trimmedText(dir.read("in-mode"))), "600");
  EXPECT_FALSE(fs::exists(inPath));
  EXPECT_TRUE(hookFilesLeft().empty());
}

// The command writes 3,000,000 bytes of x to standard error, well above 1 MiB. The note is added
// after the kept bytes and does not count towards the limit, hence the exact size: prefix, plus
// maxOutputBytes, plus note.
TEST(HooksRealBash, LargeOutputIsCutWithANote) {
  test::TempDir dir;
  Hooks hooks = hooksWith(R"({"Stop": [{"command": "head -c 3000000 /dev/zero | tr '\\0' x >&2; exit 1"}]})",
                          dir.path());
  HookOutcome outcome = hooks.fire(HookEvent::stop, "", {});
  ASSERT_EQ(outcome.errors.size(), 1u);
  const std::string& line = outcome.errors[0];
  EXPECT_TRUE(line.starts_with("hook exited 1: xxx"));
  EXPECT_TRUE(line.ends_with("[hook output cut at 1 MiB]"));
  EXPECT_EQ(line.size(), std::string("hook exited 1: ").size() + Hooks::maxOutputBytes + Hooks::outputCutNote.size());
}

// Failing to start the shell is reported as exit 1 with the system's error text, unlike a timeout
// or a stop, which use -1. The hook's files must be removed even though no command ran.
TEST(HooksRealBash, AShellThatCannotStart) {
  test::TempDir dir;
  Hooks hooks = hooksWith(R"({"Stop": [{"command": "true"}]})", dir.path());
  hooks.shell = (dir.path() / "no-such-shell").string();
  HookOutcome outcome = hooks.fire(HookEvent::stop, "", {});
  ASSERT_EQ(outcome.errors.size(), 1u);
  EXPECT_EQ(outcome.errors[0], "hook exited 1: cannot start " + hooks.shell + ": No such file or directory");
  EXPECT_TRUE(hookFilesLeft().empty());
}

}  // namespace
}  // namespace quv
