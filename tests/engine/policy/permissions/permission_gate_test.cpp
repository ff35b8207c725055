/*
 * Checks the permission gate's decision, its reason and its source for tool calls in each of the
 * five modes. Tables of cases go through `expectCases`, which asks for a gate per case and mode
 * and compares all three values. The fixture puts a real project on disk, because the gate judges
 * paths by where links lead and not just by their text. Later tests call the gate's smaller
 * queries directly: read-only shell calls, folders, hidden tools, write targets and the rules
 * offered to the user. The last test covers a separate flag.
 */
#include "engine/policy/permissions/permission_gate.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "engine/foundation/path_resolution.h"
#include "engine/foundation/tool_context.h"
#include "engine/policy/permissions/remote_guard_flag.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using Kind = PermissionDecision::Kind;
using Source = PermissionDecision::Source;

PermissionDecision D(Kind kind, std::string reason, Source source) { return {kind, std::move(reason), source}; }

// Lets a case write its input as nested braces. An empty list gives an object without members,
// which is a different input from the null of `JSONValue()`.
JSONValue object(std::initializer_list<std::pair<const std::string, JSONValue>> members) {
  return JSONValue(JSONObject(members));
}

// The order matters: `expectCases` pairs the mode at index m with `expected[m]`, so every
// five-value table below relies on default, acceptEdits, plan, auto, bypassPermissions.
const std::array<PermissionMode, 5> kModes = permission_mode::allCases;

// A project with a git folder, a build file, a source file and a link out of the project.
class GateFixture : public ::testing::Test {
 protected:
  // The root is made canonical first because the temporary folder may itself lie behind a link,
  // and expected paths are compared as text with resolved ones. `docs` leads to the home folder's
  // `.ssh`, a sibling tree of the project. `dangling` points at a name that is not created, so it
  // cannot be resolved.
  void SetUp() override {
    root = fs::canonical(tmp.path());
    work = (root / "w").string();
    home = (root / "h").string();
    fs::create_directories(root / "w/src");
    fs::create_directories(root / "w/sub");
    fs::create_directories(root / "w/.git");
    fs::create_directories(root / "h/.ssh");
    tmp.write("w/src/main.c", "int main;");
    tmp.write("w/package.json", "{}");
    fs::create_symlink(root / "h/.ssh", root / "w/docs");
    fs::create_symlink(root / "nowhere", root / "w/dangling");
  }

  // Rules and session grants are parsed by `make`, which can fail; tests that want a malformed
  // rule call `make` themselves. The gate comes back by value, so a test can change its fields
  // without touching another gate.
  PermissionGate gate(PermissionMode mode, PermissionRules rules = {}, std::vector<std::string> session = {}) const {
    auto made = PermissionGate::make(mode, rules, session, work, home);
    EXPECT_TRUE(made.has_value());
    return *made;
  }

  test::TempDir tmp;
  fs::path root;
  std::string work, home;
};

// One tool call with its expected decision per mode. `readOnlyTool` is what the tool says of this
// call, and `resolvedPrivate` stands for a host name found to lead to a private address, so no
// lookup is needed here.
struct GateCase {
  std::string name;
  std::string tool;
  JSONValue input;
  bool readOnlyTool = false;
  bool resolvedPrivate = false;
  std::array<PermissionDecision, 5> expected;  // default, acceptEdits, plan, auto, bypassPermissions
};

// The gate is asked for again for each case and mode, so no case can lean on the outcome of an
// earlier one. Reasons are compared as exact text: rewording one in the gate means changing it
// here too.
void expectCases(const std::vector<GateCase>& cases, const std::function<PermissionGate(PermissionMode)>& make) {
  for (const auto& c : cases) {
    for (std::size_t m = 0; m < kModes.size(); ++m) {
      SCOPED_TRACE(c.name + " in " + std::string(permission_mode::rawValue(kModes[m])));
      const PermissionDecision got = make(kModes[m]).evaluate(c.tool, c.input, c.readOnlyTool, c.resolvedPrivate);
      EXPECT_EQ(permission_decision::rawValue(got.kind), permission_decision::rawValue(c.expected[m].kind));
      EXPECT_EQ(got.reason, c.expected[m].reason);
      EXPECT_EQ(permission_decision::rawValue(got.source), permission_decision::rawValue(c.expected[m].source));
    }
  }
}

// For outcomes that the mode does not change, such as a deny rule, which holds even under
// bypassPermissions.
std::array<PermissionDecision, 5> everyMode(const PermissionDecision& d) { return {d, d, d, d, d}; }

// Fills default, acceptEdits and auto with the same question. Even acceptEdits has to ask for such
// a write, though it lets ordinary edits inside the project through.
std::array<PermissionDecision, 5> asksUnlessPlanOrBypass(const PermissionDecision& ask, const PermissionDecision& plan) {
  return {ask, ask, plan, ask, D(Kind::allow, "bypassPermissions mode", Source::mode)};
}

// The fall-through result. Each asking mode names itself in the reason, so the three cannot share
// one value. Plan's answer is passed in because it varies: a denial for calls that may write, a
// question for shell commands that read while a Read rule is set.
std::array<PermissionDecision, 5> noRule(const PermissionDecision& plan) {
  return {D(Kind::ask, "no rule matched; default mode asks", Source::defaultSource),
          D(Kind::ask, "no rule matched; acceptEdits mode asks", Source::defaultSource), plan,
          D(Kind::ask, "no rule matched; auto mode asks", Source::defaultSource),
          D(Kind::allow, "bypassPermissions mode", Source::mode)};
}

const PermissionDecision kPlanDenies = D(Kind::deny, "plan mode is read-only", Source::mode);
const PermissionDecision kBypass = D(Kind::allow, "bypassPermissions mode", Source::mode);

// Many calls meet several conditions at once, and the expected reason shows which step answered.
// `ls -la && git status` gives "read-only action" although `ls` also has an allow rule, so the
// read-only step comes first. Editing `src/main.c` is allowed by rule in default mode but by the
// mode itself in acceptEdits, so the mode is asked before the allow rules.
TEST_F(GateFixture, EvaluationOrderAcrossModes) {
  // The lists overlap on purpose. `ls && rm -rf x` has an allowed part and a denied one, and the
  // denied one decides. `npm test; curl x` has an allowed part and one without a rule, so it falls
  // through to a question.
  const PermissionRules rules{
      /*allow=*/{"Bash(npm test:*)", "Edit(src/*)", "WebFetch(domain:docs.example)", "Bash(ls:*)"},
      /*ask=*/{"Bash(git push:*)"},
      /*deny=*/{"Bash(rm:*)", "WebFetch(domain:evil.example)", "Edit(locked/*)"}};
  // Kept apart from the allow rules because a grant has its own source and reason, and because it
  // does not cover a shell call that names a folder: `make all` in `sub` asks again, while the
  // allow rule for `npm test` still applies there.
  const std::vector<std::string> session{"Bash(make:*)"};
  const auto readOnly = D(Kind::allow, "read-only action", Source::mode);
  const auto planReadOnly = D(Kind::allow, "plan mode allows read-only actions", Source::mode);
  const auto acceptEdit = D(Kind::allow, "acceptEdits allows edits inside the working folder", Source::mode);
  const auto privateAsk = D(Kind::ask, "private-address", Source::privateAddress);
  // Plan mode gives this answer too when the command itself only reads, as with `ls` in `/tmp`.
  // For `npm test` in `/tmp` plan denies instead, since that command is not read-only wherever it
  // runs.
  const auto runsInTmp = D(Kind::ask, "runs in /tmp, outside the working directory", Source::defaultSource);

  // The flag for a read-only tool is part of what a row tests. "allowed domain" passes false,
  // because with true the read-only step would answer before the allow rule is reached. The
  // private-address rows pass true, which shows that this check comes before the read-only step.
  // "resolved private" uses a host that has an allow rule and still asks. A numbered heading gives
  // the step its rows are meant to reach.
  const std::vector<GateCase> cases = {
      // 1. Deny rules win over everything, bypass included.
      {"deny rule", "Bash", object({{"command", "ls && rm -rf x"}}), false, false,
       everyMode(D(Kind::deny, "denied by rule Bash(rm:*)", Source::rule))},
      {"deny rule inside a substitution", "Bash", object({{"command", "echo $(rm -rf x)"}}), false, false,
       everyMode(D(Kind::deny, "denied by rule Bash(rm:*)", Source::rule))},
      {"deny Edit covers Write", "Write", object({{"file_path", "locked/x"}}), false, false,
       everyMode(D(Kind::deny, "denied by rule Edit(locked/*)", Source::rule))},
      {"deny domain in any letter case", "WebFetch", object({{"url", "https://EVIL.example/x"}}), true, false,
       everyMode(D(Kind::deny, "denied by rule WebFetch(domain:evil.example)", Source::rule))},
      // 3. Private web targets, not in plan or bypass.
      {"private literal", "WebFetch", object({{"url", "http://127.0.0.1:8080/"}}), true, false,
       {privateAsk, privateAsk, planReadOnly, privateAsk, kBypass}},
      {"internal name", "WebFetch", object({{"url", "http://printer.local/"}}), true, false,
       {privateAsk, privateAsk, planReadOnly, privateAsk, kBypass}},
      {"resolved private", "WebFetch", object({{"url", "https://docs.example/a"}}), true, true,
       {privateAsk, privateAsk, planReadOnly, privateAsk, kBypass}},
      // 4. Ask rules win over allow rules and over bypass.
      {"ask rule", "Bash", object({{"command", "git push origin main"}}), false, false,
       everyMode(D(Kind::ask, "ask rule Bash(git push:*)", Source::rule))},
      // 5. Protected writes, not in plan or bypass.
      {"settings write", "Edit", object({{"file_path", ".quv/config.json"}}), false, false,
       asksUnlessPlanOrBypass(
           D(Kind::ask, "writes a settings file that controls permissions; always asks", Source::protectedPath),
           kPlanDenies)},
      {"git write", "Write", object({{"file_path", ".git/config"}}), false, false,
       asksUnlessPlanOrBypass(D(Kind::ask, "writes into .git, where git runs hooks and configured commands; always asks",
                                Source::protectedPath),
                              kPlanDenies)},
      {"plant write", "Edit", object({{"file_path", "package.json"}}), false, false,
       asksUnlessPlanOrBypass(D(Kind::ask,
                                "writes a file other tools run code from (hooks, editor or agent settings, build "
                                "scripts); always asks",
                                Source::plant),
                              kPlanDenies)},
      {"write through a dangling link", "Write", object({{"file_path", "dangling"}}), false, false,
       asksUnlessPlanOrBypass(
           D(Kind::ask, "writes a settings file that controls permissions; always asks", Source::protectedPath),
           kPlanDenies)},
      // 6 and 7. Read-only calls and the mode.
      {"read-only shell", "Bash", object({{"command", "ls -la && git status"}}), false, false,
       {readOnly, readOnly, planReadOnly, readOnly, kBypass}},
      {"read-only tool", "Read", object({{"file_path", "src/main.c"}}), true, false,
       {readOnly, readOnly, planReadOnly, readOnly, kBypass}},
      // A call its tool says only reads (a workflow tool's plan) is read-only like a read-only tool.
      {"workflow plan", "WorkflowIssue", object({{"mode", "plan"}}), true, false,
       {readOnly, readOnly, planReadOnly, readOnly, kBypass}},
      {"workflow publish", "WorkflowIssue", object({{"mode", "publish"}}), false, false, noRule(kPlanDenies)},
      {"edit inside", "Edit", object({{"file_path", "src/main.c"}}), false, false,
       {D(Kind::allow, "allowed by rule Edit(src/*)", Source::rule), acceptEdit, kPlanDenies, acceptEdit, kBypass}},
      {"write inside", "Write", object({{"file_path", "src/new.c"}}), false, false,
       {D(Kind::ask, "no rule matched; default mode asks", Source::defaultSource), acceptEdit, kPlanDenies, acceptEdit,
        kBypass}},
      // A committed link (docs -> ~/.ssh): the text lies inside, the file does not.
      {"edit through a link out", "Edit", object({{"file_path", "docs/authorized_keys"}}), false, false,
       noRule(kPlanDenies)},
      {"notebook edit gets no allowance", "NotebookEdit", object({{"file_path", "src/n.ipynb"}}), false, false,
       noRule(kPlanDenies)},
      {"edit outside", "Edit", object({{"file_path", "/etc/motd"}}), false, false, noRule(kPlanDenies)},
      // The shell-folder check.
      {"read-only shell outside", "Bash", object({{"command", "ls"}, {"directory", "/tmp"}}), false, false,
       {runsInTmp, runsInTmp, runsInTmp, runsInTmp, kBypass}},
      {"allowed shell outside", "Bash", object({{"command", "npm test"}, {"directory", "/tmp"}}), false, false,
       {runsInTmp, runsInTmp, kPlanDenies, runsInTmp, kBypass}},
      {"shell outside through dots", "Bash", object({{"command", "npm test"}, {"directory", "sub/../../x"}}), false,
       false,
       {D(Kind::ask, "runs in " + (root / "x").string() + ", outside the working directory", Source::defaultSource),
        D(Kind::ask, "runs in " + (root / "x").string() + ", outside the working directory", Source::defaultSource),
        kPlanDenies,
        D(Kind::ask, "runs in " + (root / "x").string() + ", outside the working directory", Source::defaultSource),
        kBypass}},
      {"shell through a link out", "Bash", object({{"command", "npm test"}, {"directory", "docs"}}), false, false,
       {D(Kind::ask, "runs in " + work + "/docs, outside the working directory", Source::defaultSource),
        D(Kind::ask, "runs in " + work + "/docs, outside the working directory", Source::defaultSource), kPlanDenies,
        D(Kind::ask, "runs in " + work + "/docs, outside the working directory", Source::defaultSource), kBypass}},
      // 8. Session grants (not for a shell call with a folder of its own), then allow rules.
      {"session grant", "Bash", object({{"command", "make all"}}), false, false,
       {D(Kind::allow, "allowed for this session (Bash(make:*))", Source::session),
        D(Kind::allow, "allowed for this session (Bash(make:*))", Source::session), kPlanDenies,
        D(Kind::allow, "allowed for this session (Bash(make:*))", Source::session), kBypass}},
      {"session grant skipped with a folder", "Bash", object({{"command", "make all"}, {"directory", "sub"}}), false,
       false, noRule(kPlanDenies)},
      {"allow rule with a folder inside", "Bash", object({{"command", "npm test"}, {"directory", "sub"}}), false, false,
       {D(Kind::allow, "allowed by rule Bash(npm test:*)", Source::rule),
        D(Kind::allow, "allowed by rule Bash(npm test:*)", Source::rule), kPlanDenies,
        D(Kind::allow, "allowed by rule Bash(npm test:*)", Source::rule), kBypass}},
      {"allow rule needs every part", "Bash", object({{"command", "npm test; curl x"}}), false, false,
       noRule(kPlanDenies)},
      {"allowed domain", "WebFetch", object({{"url", "https://Docs.Example/page"}}), false, false,
       {D(Kind::allow, "allowed by rule WebFetch(domain:docs.example)", Source::rule),
        D(Kind::allow, "allowed by rule WebFetch(domain:docs.example)", Source::rule), kPlanDenies,
        D(Kind::allow, "allowed by rule WebFetch(domain:docs.example)", Source::rule), kBypass}},
      {"no subdomain", "WebFetch", object({{"url", "https://a.docs.example/"}}), false, false, noRule(kPlanDenies)},
      {"nothing matched", "Bash", object({{"command", "cargo build"}}), false, false, noRule(kPlanDenies)},
      // Bad input reads as absent and never throws.
      {"input not an object", "Bash", JSONValue(JSONArray{JSONValue("ls")}), false, false, noRule(kPlanDenies)},
      {"ill-typed command", "Bash", object({{"command", 42}}), false, false, noRule(kPlanDenies)},
      {"ill-typed path", "Write", object({{"file_path", JSONValue(JSONArray{})}}), false, false, noRule(kPlanDenies)},
      {"null input", "Edit", JSONValue(), false, false, noRule(kPlanDenies)},
  };
  expectCases(cases, [&](PermissionMode mode) { return gate(mode, rules, session); });
}

// A Read rule reaches past the Read tool: it refuses Edit and Write on the same paths, and it
// takes from reading shell commands their free pass.
TEST_F(GateFixture, ReadRulesAndTheReadExtension) {
  const PermissionRules rules{{"Edit(secrets/*)", "Bash(cat:*)"}, {}, {"Read(secrets/**)"}};
  // Plan mode's answer for a reading command once a Read rule exists. The other modes show the
  // same loss differently: plain `ls` no longer counts as a read-only action and ends at "no rule
  // matched", while `cat` passes through its own allow rule.
  const auto readRuleSet = D(Kind::ask, "a Read rule is set; shell commands that read files ask", Source::mode);
  const auto denied = D(Kind::deny, "denied by rule Read(secrets/**)", Source::rule);
  const std::vector<GateCase> cases = {
      {"edit under a read deny", "Edit", object({{"file_path", "secrets/a"}}), false, false, everyMode(denied)},
      {"write under a read deny", "Write", object({{"file_path", "secrets/a"}}), false, false, everyMode(denied)},
      {"notebook is not covered", "NotebookEdit", object({{"file_path", "secrets/a"}}), false, false,
       noRule(kPlanDenies)},
      {"reading shell with a read rule", "Bash", object({{"command", "cat src/main.c"}}), false, false,
       {D(Kind::allow, "allowed by rule Bash(cat:*)", Source::rule), D(Kind::allow, "allowed by rule Bash(cat:*)", Source::rule),
        readRuleSet, D(Kind::allow, "allowed by rule Bash(cat:*)", Source::rule), kBypass}},
      {"shell without an allow rule", "Bash", object({{"command", "ls"}}), false, false, noRule(readRuleSet)},
  };
  expectCases(cases, [&](PermissionMode mode) { return gate(mode, rules); });
}

// Confinement is stronger than the mode: even bypassPermissions gets a denial.
TEST_F(GateFixture, ConfinementDeniesInEveryMode) {
  // Also the answer for an edit without a target: a call that cannot be shown to stay inside is
  // treated as one that leaves.
  const auto outside = D(Kind::deny, "confined to the working folder: writes outside it are refused", Source::protectedPath);
  // Has a reason of its own because `.quv/config.local.json` lies inside the working folder, so
  // the check on folders would let it pass.
  const auto settings =
      D(Kind::deny, "confined: the settings files that control permissions are not written", Source::protectedPath);
  // Lies beside the project folder and not in it, so the scratch file can get past confinement
  // only through `tempDir`. Getting past it grants nothing more: the call goes on to the usual
  // steps and ends as if no rule matched, even in acceptEdits.
  const fs::path tempDir = root / "tmp";
  fs::create_directories(tempDir);
  const std::vector<GateCase> cases = {
      {"outside", "Write", object({{"file_path", "/etc/x"}}), false, false, everyMode(outside)},
      {"through a link out", "Write", object({{"file_path", "docs/authorized_keys"}}), false, false, everyMode(outside)},
      {"no target", "Edit", object({}), false, false, everyMode(outside)},
      {"notebook path outside", "NotebookEdit", object({{"notebook_path", "/etc/x.ipynb"}}), false, false,
       everyMode(outside)},
      {"settings file", "Edit", object({{"file_path", ".quv/config.local.json"}}), false, false, everyMode(settings)},
      {"temporary folder", "Write", object({{"file_path", (tempDir / "scratch.txt").string()}}), false, false,
       noRule(kPlanDenies)},
  };
  // `make` takes neither setting, so both are put on the finished gate before it is asked.
  expectCases(cases, [&](PermissionMode mode) {
    PermissionGate g = gate(mode);
    g.confined = true;
    g.tempDir = tempDir.string();
    return g;
  });
}

// One bad rule makes the whole gate fail, instead of being dropped while the rest apply; a dropped
// deny rule would silently permit what it was meant to refuse.
TEST_F(GateFixture, MalformedRulesStopTheGate) {
  auto made = PermissionGate::make(PermissionMode::defaultMode, {{"Bash"}, {"Read(x"}, {"(y)"}}, {}, work, home);
  ASSERT_FALSE(made.has_value());
  // The ask list and the deny list each hold a malformed rule, and the error names the one from
  // the ask list. The message quotes the rule as it was written.
  EXPECT_EQ(made.error().describe(), "잘못된 권한 규칙입니다: \"Read(x\" (도구 이름, 또는 도구(대상) 꼴)");
  made = PermissionGate::make(PermissionMode::defaultMode, {}, {" "}, work, home);
  ASSERT_FALSE(made.has_value());
  // Session grants are checked like configured rules, and a blank one is malformed. The error
  // keeps the text untrimmed.
  EXPECT_EQ(made.error().text, " ");
}

TEST_F(GateFixture, ReadOnlyShellCallsAndFolders) {
  const PermissionGate g = gate(PermissionMode::defaultMode);
  // An empty directory is left out of the input altogether, so the plain cases test a call that
  // has no such member.
  const auto judge = [&](std::string command, std::string directory = "") {
    JSONObject input{{"command", JSONValue(command)}};
    if (!directory.empty()) input.emplace("directory", JSONValue(directory));
    return g.isReadOnlyBash(JSONValue(input));
  };
  EXPECT_TRUE(judge("ls"));
  // A single leading `cd` is accepted when its folder resolves to a place inside the project; the
  // refusals below each break one part of that.
  EXPECT_TRUE(judge("cd src && ls"));
  EXPECT_TRUE(judge("git status"));
  // Git may run in a subfolder given as `directory`, yet `cd src && git status` is refused below
  // although it too stays inside the project.
  EXPECT_TRUE(judge("git log", "sub"));
  EXPECT_FALSE(judge("cd src && cd .. && ls"));  // one cd only
  EXPECT_FALSE(judge("cd docs && ls"));          // out through a link
  EXPECT_FALSE(judge("cd /etc && ls"));
  // The target of `cd -` depends on the shell's previous folder, which the command text does not
  // tell.
  EXPECT_FALSE(judge("cd - && ls"));
  EXPECT_FALSE(judge("cd src && git status"));
  EXPECT_FALSE(judge("git status", "/tmp"));  // another repository (or none)
  // The bytes after the closing quote are a combining accent. Code that reads the quote and the
  // accent as one character would miss the end of the string and take `; touch PWNED` for quoted
  // text.
  EXPECT_FALSE(judge("ls 'a'\xcc\x81 ; touch PWNED"));
  PermissionGate noFolder = g;
  // Without a working folder there is nothing to judge a place against, so even a bare `ls` is not
  // taken as read-only.
  noFolder.workingDir.clear();
  EXPECT_FALSE(noFolder.isReadOnlyBash(object({{"command", "ls"}})));

  // A folder counts when something other than the current folder is left after trimming. Blank
  // text, `.` and `./` name the working folder itself, so such a call is treated as having no
  // folder of its own.
  EXPECT_TRUE(PermissionGate::hasDirectory(object({{"directory", " sub "}})));
  for (const char* dir : {"", " ", ".", "./"}) EXPECT_FALSE(PermissionGate::hasDirectory(object({{"directory", dir}})));
  // An empty result means the folder lies inside; otherwise the result is the resolved folder,
  // which the reason "runs in ..." shows to the user.
  EXPECT_FALSE(g.bashOutsideDir(object({{"directory", "sub"}})));
  EXPECT_EQ(g.bashOutsideDir(object({{"directory", "/"}})), "/");
}

// The gate and the tools resolve paths through separate calls. If they read one spelling
// differently, the gate would judge one file and the tool would open another.
TEST_F(GateFixture, PathsAreJudgedWhereTheToolsUseThem) {
  // Every spelling names the same path for the gate and for a tool of the same run.
  const PermissionGate g = gate(PermissionMode::defaultMode, {{}, {}, {"Read(//etc/**)"}});
  // Gets the same working and home folders as the gate, so a difference in the results can only
  // come from how the text is read.
  const ToolContext tool{.cwd = work, .homeDir = home};
  // Looked up instead of written out, since the location of root's home differs between systems.
  const std::string rootHome = *path_resolution::homeOf("root");
  for (const std::string path : {"~", "~/", "~/x/../y", "~root", "~root/../etc/hostname", "~root/./x",
                                 "~no-such-user-q7/x", "~no-such-user-q7", "src/../../h/x", "/etc/./hosts", "", ".",
                                 "~/../../..", "x~/y", "~~/x"}) {
    // Compared as text and not by what is on disk, so spellings of files that do not exist are
    // covered as well.
    EXPECT_EQ(g.paths().resolve(path), tool.resolve(path).string()) << path;
  }
  // With root's home at `/root`, the text becomes `/root/../etc/hostname`, and the dots then lead
  // to `/etc/hostname`.
  EXPECT_EQ(tool.resolve("~root/../etc/hostname"), "/etc/hostname");
  EXPECT_EQ(tool.resolve("~/x"), home + "/x");
  // A `~name` without such an account is an ordinary file name, so it lands below the working
  // folder.
  EXPECT_EQ(tool.resolve("~no-such-user-q7/x"), work + "/~no-such-user-q7/x");

  // A refusing rule sees through every spelling, in every mode.
  for (const std::string path : {"~root/../etc/hostname", "/etc//hostname", "src/../../../../../../etc/hostname"}) {
    // In the last spelling the first `..` cancels `src`, the next ones climb out of the project,
    // and those left over at `/` have no effect.
    for (PermissionMode mode : kModes) {
      const PermissionGate each = gate(mode, {{}, {}, {"Read(//etc/**)"}});
      // The call is marked read-only, which would otherwise be allowed, so the denial has to be
      // found before that step.
      EXPECT_EQ(each.evaluate("Read", object({{"file_path", path}}), true, false).kind, Kind::deny) << path;
      // `readDenied` is given a path that the tool has already resolved, and must reach the same
      // verdict as the full evaluation.
      EXPECT_TRUE(each.readDenied(tool.resolve(path).string())) << path;
    }
  }

  // A shell folder given as "~" or "~user" is judged where the command runs.
  const auto outside = [&](const std::string& directory) { return g.bashOutsideDir(object({{"directory", directory}})); };
  EXPECT_EQ(outside("~"), home);
  EXPECT_EQ(outside("~/"), home);
  EXPECT_EQ(outside("~root"), rootHome);
  // For a home of `/root` the expected folder is `/w`: the dots are folded after the tilde has
  // been replaced, not before.
  EXPECT_EQ(outside("~root/../w"), path_resolution::clean(rootHome + "/../w"));
  EXPECT_FALSE(outside("~no-such-user-q7/..")) << "stays below the working folder, as the tool runs it";
  // Uses a git command because its outcome depends on the repository the folder belongs to, which
  // makes the folder matter.
  const auto readOnlyIn = [&](const std::string& directory) {
    return g.isReadOnlyBash(object({{"command", "git status"}, {"directory", directory}}));
  };
  EXPECT_TRUE(readOnlyIn("sub"));
  EXPECT_FALSE(readOnlyIn("~"));  // the home folder is no part of the project's repository
}

// A tool is hidden when a deny rule covers all its calls. A rule that refuses just some of them
// leaves the tool visible.
TEST_F(GateFixture, HiddenToolsReadDenialAndMCPNames) {
  const PermissionGate g =
      gate(PermissionMode::defaultMode, {{"mcp__fil*"}, {}, {"mcp__files", "WebFetch", "Bash(rm:*)", "Grep()", "Read(secret/**)"}});
  // A rule naming an MCP server covers the tools below it. The name must match up to the double
  // underscore, so `mcp__files` does not reach `mcp__filesx__read`.
  EXPECT_TRUE(g.hides("mcp__files__read"));
  EXPECT_TRUE(g.hides("mcp__files"));
  EXPECT_FALSE(g.hides("mcp__filesx__read"));
  EXPECT_TRUE(g.hides("WebFetch"));
  // `Grep()` with empty parentheses counts as a rule for the whole tool.
  EXPECT_TRUE(g.hides("Grep"));
  // `Bash(rm:*)` refuses some commands, so Bash stays on offer and each call is judged by itself.
  EXPECT_FALSE(g.hides("Bash"));
  EXPECT_TRUE(g.readDenied(work + "/secret/a"));
  EXPECT_FALSE(g.readDenied(work + "/src/a"));
  EXPECT_TRUE(gate(PermissionMode::defaultMode, {{}, {}, {"Read(*)"}}).readDenied("/anything"));

  EXPECT_TRUE(PermissionGate::mcpMatches("mcp__files", "mcp__files__read"));
  // A wider match needs an explicit star: `mcp__fil*` covers both `files` and `filesystem`, while
  // `mcp__files` covers the first alone.
  EXPECT_TRUE(PermissionGate::mcpMatches("mcp__fil*", "mcp__files__read"));
  EXPECT_FALSE(PermissionGate::mcpMatches("mcp__files", "mcp__filesystem__read"));
  const PermissionRule withSpec = *PermissionRule::parse("mcp__files(x)");
  // The rule parses, but a target in parentheses has no meaning for an MCP tool, so it does not
  // match the call.
  EXPECT_FALSE(g.matches(withSpec, "mcp__files__read", JSONValue(), false));
  // The deny rule for `mcp__files` does not touch this server, which leaves the starred allow rule
  // to answer.
  const auto allowed = g.evaluate("mcp__filesystem__read", JSONValue(), false, false);
  EXPECT_EQ(allowed.reason, "allowed by rule mcp__fil*");
}

// A write target is the resolved path together with the file's hard link count. The result is
// empty when the place of the write cannot be told.
TEST_F(GateFixture, WriteTargets) {
  const PermissionGate g = gate(PermissionMode::defaultMode);
  EXPECT_EQ(g.writeTarget("Write", object({{"file_path", "src/main.c"}})), (WriteTarget{work + "/src/main.c", 1}));
  // The path is reported where the link leads. The file `k` does not exist there yet, which gives
  // a count of 0.
  EXPECT_EQ(g.writeTarget("Edit", object({{"file_path", "docs/k"}})), (WriteTarget{home + "/.ssh/k", 0}));
  fs::create_hard_link(root / "w/src/main.c", root / "w/src/copy.c");
  // The second name raises the count from 1 to 2: a write now also changes the content seen under
  // the other name.
  EXPECT_EQ(g.writeTarget("Edit", object({{"file_path", "src/main.c"}}))->links, 2u);
  EXPECT_FALSE(g.writeTarget("Write", object({{"file_path", "dangling"}})));
  // The same existing file gives a target for Write above, so it is the tool that makes the
  // difference here.
  EXPECT_FALSE(g.writeTarget("NotebookEdit", object({{"file_path", "src/main.c"}})));
  EXPECT_FALSE(g.writeTarget("Write", object({{"file_path", ""}})));
  EXPECT_FALSE(g.writeTarget("Write", JSONValue("src/main.c")));
}

// Two offers are made per question: a broad one for this session and a narrow one to keep. Either
// may be absent.
TEST_F(GateFixture, RulesOfferedWhenAsking) {
  const PermissionGate g = gate(PermissionMode::defaultMode);
  struct Case {
    std::string tool;
    JSONValue input;
    std::optional<std::string> session;
    std::optional<std::string> persist;
  };
  // For `git status --short` the session rule keeps the leading words and the kept rule repeats
  // the whole command. A redirect, `sudo`, `env` or a pipe leaves the session offer but blocks the
  // kept one. A leading assignment, a wildcard or a folder of its own blocks both. For web calls
  // the kept rule needs a URL with a path and without a user or port, and it retains the host's
  // letter case, while the session rule lowers it.
  const Case cases[] = {
      {"Bash", object({{"command", "git status --short"}}), "Bash(git status:*)", "Bash(git status --short)"},
      {"Bash", object({{"command", "ls -la src"}}), "Bash(ls:*)", "Bash(ls -la src)"},
      {"Bash", object({{"command", "npm run build"}}), "Bash(npm run:*)", "Bash(npm run build)"},
      {"Bash", object({{"command", "git commit -m x"}}), "Bash(git commit:*)", "Bash(git commit -m x)"},
      {"Bash", object({{"command", "FOO=1 make"}}), std::nullopt, std::nullopt},
      {"Bash", object({{"command", "ls"}, {"directory", "sub"}}), std::nullopt, std::nullopt},
      {"Bash", object({{"command", "ls > out.txt"}}), "Bash(ls:*)", std::nullopt},
      {"Bash", object({{"command", "sudo ls"}}), "Bash(sudo ls:*)", std::nullopt},
      {"Bash", object({{"command", "/usr/bin/env ls"}}), "Bash(/usr/bin/env ls:*)", std::nullopt},
      {"Bash", object({{"command", "a | b"}}), "Bash(a:*)", std::nullopt},
      {"Bash", object({{"command", "x=1 y"}}), std::nullopt, std::nullopt},
      {"Bash", object({{"command", "ls *.c"}}), std::nullopt, std::nullopt},
      {"Bash", object({{"command", 7}}), std::nullopt, std::nullopt},
      {"Edit", object({{"file_path", "src/main.c"}}), "Edit", std::nullopt},
      {"Write", object({{"file_path", "a/.git/config"}}), std::nullopt, std::nullopt},
      {"Read", object({{"file_path", "src/main.c"}}), "Read", "Read"},
      {"WebFetch", object({{"url", " https://Docs.Example/a/b "}}), "WebFetch(domain:docs.example)",
       "WebFetch(https://Docs.Example/*)"},
      {"WebFetch", object({{"url", "https://docs.example"}}), "WebFetch(domain:docs.example)", std::nullopt},
      {"WebFetch", object({{"url", "https://u:p@docs.example/a"}}), "WebFetch(domain:docs.example)", std::nullopt},
      {"WebFetch", object({{"url", "https://u@docs.example/a"}}), "WebFetch(domain:docs.example)", std::nullopt},
      {"WebFetch", object({{"url", "https://docs.example:8443/a"}}), "WebFetch(domain:docs.example)", std::nullopt},
      {"WebFetch", object({}), "WebFetch", std::nullopt},
      {"mcp__files__read", object({}), "mcp__files__read", "mcp__files__read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.input.jsonString());
    // This one is static and sees nothing but the call, whereas `persistRule` is asked of a gate.
    EXPECT_EQ(PermissionGate::suggestedSessionRule(c.tool, c.input), c.session);
    EXPECT_EQ(g.persistRule(c.tool, c.input), c.persist);
  }
  // Runs of spaces shrink to one, so differently spaced spellings of this command yield the same
  // rule.
  EXPECT_EQ(PermissionGate::grantableCommand("  git   log  -p "), "git log -p");
  // Each of these is empty or could run more than its words show: a background job, a
  // substitution, a shell given as the command, `exec`, braces or a second line.
  for (const char* command : {"", "a & b", "a && b $(c)", "bash -c x", "/bin/sh x", "exec ls", "a {b}", "ls\nrm"}) {
    EXPECT_FALSE(PermissionGate::grantableCommand(command)) << command;
  }
  // Plain commands joined by `&&` remain grantable; in the refused `a && b $(c)` above it is the
  // substitution that counts.
  EXPECT_EQ(PermissionGate::grantableCommand("a && b"), "a && b");
}

TEST_F(GateFixture, HostileInputsAreJudgedWithoutACrash) {
  const PermissionGate g = gate(PermissionMode::defaultMode, {{"Bash(ls:*)"}, {}, {"Bash(rm:*)"}});
  std::string nested = "rm -rf x";
  // Wraps the command in 50 substitutions. The deny rule must be found at the innermost level, so
  // the search may not give up early and report no match.
  for (int i = 0; i < 50; ++i) nested = "echo $(" + nested + ")";
  EXPECT_EQ(g.evaluate("Bash", object({{"command", nested}}), false, false).reason, "denied by rule Bash(rm:*)");
  std::string big = "ls";
  while (big.size() < 100 * 1024) big += " src";
  // More than 100 KiB of harmless arguments is still read as a plain `ls`; length alone does not
  // cause a question.
  EXPECT_EQ(g.evaluate("Bash", object({{"command", big}}), false, false).reason, "read-only action");
  // The added command sits behind the long part, so an analysis that cut the text short would miss
  // it and allow the call.
  EXPECT_EQ(g.evaluate("Bash", object({{"command", big + " ; curl x"}}), false, false).reason,
            "no rule matched; default mode asks");
  std::string longPath(100 * 1024, 'a');
  // A slash at every hundredth position keeps each name to at most 100 characters, within the
  // usual 255 for one name, while the whole path is far beyond the usual limit of 4096. System
  // calls may therefore fail on its length alone.
  for (std::size_t i = 100; i < longPath.size(); i += 100) longPath[i] = '/';
  const auto decision = g.evaluate("Write", object({{"file_path", longPath}}), false, false);
  EXPECT_EQ(decision.kind, Kind::ask);
  const auto target = g.writeTarget("Write", object({{"file_path", longPath}}));
  ASSERT_TRUE(target.has_value());  // nothing of it exists: the folder's real path and the rest as written
  // A count of 0 marks a file that does not exist yet, the same answer as for a short missing
  // path.
  EXPECT_EQ(target->links, 0u);
}

// `turnOn` tells whether this call made the change, so a caller can act on the first switch and
// skip repeats.
TEST(RemoteGuardFlag, TurnsOnOnce) {
  RemoteGuardFlag flag;
  EXPECT_FALSE(flag.isOn());
  EXPECT_TRUE(flag.turnOn());
  EXPECT_FALSE(flag.turnOn());
  EXPECT_TRUE(flag.isOn());
}

}  // namespace
}  // namespace quv
