/*
 * Drives tool_authorization::authorize with a scripted user, hooks, resolver and classifier, and
 * pins which of them decides a call and what trace that leaves. A Rig holds the config, permission
 * gate, session metadata and fake tools; its authorize hands these to the code under test, so a
 * grant or a mode change made by one call is there for the next. Tests then compare the refusal
 * text, the permission records in the session log, the emitted events and the questions the user
 * saw. A new approval script takes effect once config.approval is set from it again, so that step
 * has to come before the call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "engine/agent/tool_authorization.h"
#include "support/agent_rig.h"
#include "support/fake_tools.h"
#include "support/scripted_approvals.h"
#include "support/scripted_provider.h"
#include "support/session_fixture.h"

namespace quv {
namespace {

using test::FakeTool;
using test::ScriptedApprovals;
using test::ScriptedProvider;
using test::SessionFixture;
namespace auth = tool_authorization;

// A tool whose schema names its properties, for the key-case check.
class SchemaTool final : public Tool {
 public:
  // The name is passed in because the schema stays fixed while the rig registers the tool under
  // whatever name the test calls, here Write.
  explicit SchemaTool(std::string name) : name_(std::move(name)) {}
  ToolSpec spec() const override {
    // Both properties have empty schemas: the key-case check needs their names alone. With
    // file_path declared, an input key File_Path can be told apart as a misspelling, while a key
    // such as mode matches neither.
    return {name_, "", JSONObject{{"type", "object"}, {"properties", JSONObject{{"file_path", JSONObject{}},
                                                                                {"content", JSONObject{}}}}}};
  }
  bool isReadOnly() const override { return false; }
  ToolOutput run(const JSONValue&, const ToolContext&, std::stop_token) override { return {"ok", false, {}}; }

 private:
  std::string name_;
};

// Auto mode that asks the classifier every time and turns its answer into a verdict.
class ClassifyingJudge final : public AutoJudge {
 public:
  // Read on each isOff call, so a test sets it before authorizing to play a judge that has been
  // switched off.
  bool off = false;
  // Counts entries into decide, also those where the classifier then fails. Zero therefore proves
  // that the judge was never consulted, which a count of classifier requests alone could not show.
  int decisions = 0;
  bool isOff() override { return off; }
  // The prompt is a fixed text, so the verdict depends on the classifier's scripted answer and not
  // on the tool or its input. A missing answer becomes an ask verdict that carries the error's
  // reason, never an allowance or a block.
  AutoVerdict decide(const std::string&, const JSONValue&, const PermissionGate&, const std::string&,
                     const ClassifierCall& classify, std::stop_token stop) override {
    // Counted before classify runs, so a classifier that returns an error still leaves a trace
    // here.
    ++decisions;
    const ClassifierAnswer answer = classify("PENDING ACTION: x", stop);
    if (!answer) return {AutoVerdict::Kind::ask, auto_classifier_call::reasonOf(answer.error())};
    return {answer->allow ? AutoVerdict::Kind::allowed : AutoVerdict::Kind::blocked, answer->reason};
  }
  void noteUser(const std::string&) override {}
  void noteCall(const std::string&, const JSONValue&) override {}
};

// Everything one authorization reads or changes, built afresh for each test or table row so that
// no grant, record or event leaks into the next.
struct Rig : test::AgentRig<> {
  // The mode has to be one that permission_mode::fromRaw knows, and the rules have to be accepted
  // by PermissionGate::make: both results are dereferenced without a check.
  explicit Rig(std::string mode = "default", PermissionRules rules = {})
      : AgentRig(std::make_shared<ScriptedProvider>(), "m1", mode) {
    config.rules = std::move(rules);
    // The callback belongs to the approvals object of this moment. A test that replaces approvals
    // must assign config.approval again, or the questions still go to the old script and
    // requests() on the new one stays empty.
    config.approval = approvals->callback();
    meta = session.meta();
    // Built after config.rules and meta are filled, since it takes the rules, the session's grants
    // and the working directory from them. Changing config.rules later does not rebuild this gate.
    gate = *PermissionGate::make(*permission_mode::fromRaw(mode), config.rules, meta.sessionAllowedTools, meta.cwd,
                                 session.dir.path().string());
    // The element type is spelled out because the list mixes FakeTool and SchemaTool pointers,
    // from which no common type could be deduced. Bash is marked as a shell command and WebFetch
    // as a fetched URL, so the tests can reach the command rules and the address checks.
    for (auto tool : std::initializer_list<std::shared_ptr<Tool>>{
             std::make_shared<FakeTool>("Bash", ToolOutput{"ok", false, {}}, false,
                                        test::ToolFacts{.target = CallTarget::shellCommand}),
             std::make_shared<FakeTool>("Read"),
             std::make_shared<FakeTool>("WebFetch", ToolOutput{"ok", false, {}}, true,
                                        test::ToolFacts{.parallelSafe = true, .target = CallTarget::fetchedURL}),
             std::make_shared<SchemaTool>("Write")}) {
      byName.emplace(tool->spec().name, tool);
    }
  }

  // Uses the id "call-1" for every call, which is why the tests look for that id in approval
  // requests, events and private approvals. The gate and meta are the rig's own, so tests can
  // inspect afterwards what the authorization changed in them.
  Authorization authorize(const std::string& name, const JSONValue& input, std::stop_token stop = {}) {
    return auth::authorize(config, services, "call-1", name, input, byName, gate, meta,
                           [this](EngineEvent e) { events.push_back(std::move(e)); }, stop);
  }
  // The payloads of the permission records written so far.
  std::vector<JSONValue> records() const {
    std::vector<JSONValue> out;
    // Reads the session's own log instead of a copy in the rig. A permission event without a
    // payload yields a null value, so it still counts and makes a comparison fail instead of
    // vanishing.
    for (const auto& e : session.events()) {
      if (e.type == SessionEvent::Kind::permission) out.push_back(e.payload ? e.payload->value() : JSONValue());
    }
    return out;
  }
  // Installs a hook that gives the same outcome for any event and notes what it was fired with.
  // The outcome is copied into the closure, but the rig is captured by pointer and must stay where
  // it is while the hook is in use.
  void hook(HookOutcome outcome) {
    services.hooks = [this, outcome](ToolHookEvent event, std::string_view, const JSONValue& payload, std::stop_token) {
      fired.emplace_back(event, payload);
      return outcome;
    };
  }

  std::shared_ptr<ScriptedApprovals> approvals = std::make_shared<ScriptedApprovals>();
  ToolCallServices services;
  ToolsByName byName;
  PermissionGate gate;
  SessionMeta meta;
  std::vector<EngineEvent> events;
  // Filled by hooks installed through hook(); a test that sets services.hooks itself leaves this
  // empty.
  std::vector<std::pair<ToolHookEvent, JSONValue>> fired;
};

// Builds the expected record of a Bash call. The response key is left out when no user was asked,
// and since whole JSON values are compared, a record with an unexpected response fails too:
// record("allow", "rule") has three keys, record("ask", "default", "once") has four.
JSONValue record(std::string decision, std::string source, std::optional<std::string> response = std::nullopt) {
  JSONObject o{{"tool", "Bash"}, {"decision", std::move(decision)}, {"source", std::move(source)}};
  if (response) o.emplace("response", *response);
  return o;
}

// Folds both outcomes into one string so that a table can hold either. A denial must also be
// flagged as an error output, which is checked here for each caller.
std::string refusal(const Authorization& a) {
  const auto* d = std::get_if<Authorization::Denied>(&a.value);
  if (!d) return "(allowed)";
  EXPECT_TRUE(d->output.isError);
  return d->output.content;
}

// The suggested rule for this command is Bash(make:*), the same text that the allow, ask and deny
// rules of the matrix use.
const JSONValue kMake = JSONObject{{"command", "make"}};
constexpr std::string_view kDefaultAsk = "no rule matched; default mode asks";

// One row of the matrix: who may speak, what they say, and what has to come out. The order of the
// fields matters, as the rows are filled by position.
struct MatrixCase {
  std::string name;
  // Without a value no hook is installed at all, which differs from a hook that returns a default
  // outcome.
  std::optional<HookOutcome> hook;
  PermissionRules rules;
  bool canAsk = true;
  std::vector<ApprovalDecision> answers;
  JSONValue input = kMake;
  // An empty function means the run sets no allowance. One that returns nullopt is asked but
  // passes, and the call has to end as if it were not there.
  std::function<std::optional<std::string>(const std::string&, const JSONValue&)> runAllowed;
  // Expected:
  std::string outcome;  // "(allowed)" or the refusal text
  std::vector<JSONValue> records;
  // Also fixes the number of questions: a value means exactly one, no value means none.
  std::optional<std::string> askedReason;  // the reason the user saw, when asked
  // Compared only when a question is expected. It is empty when an ask rule or a hook raised the
  // question, and holds a rule when the default mode did.
  std::optional<std::string> suggested;
};

// Crosses hooks, rules, run allowances and user answers to fix who wins. A deny from the hook
// beats an allow rule; an allow from the hook settles a default ask but neither an ask rule nor a
// deny rule; an ask from the hook reaches the user even where a rule allows.
TEST(ToolAuthorization, HookGateAllowanceAndUserMatrix) {
  // No reason is set, so the refusal falls back to a stock phrase behind the prefix and reads
  // "denied by hook: denied by hook".
  HookOutcome hookDenies;
  hookDenies.decision = "deny";
  HookOutcome hookBlocks;
  // Blocking goes through its own flag while decision stays unset, yet it must end in the same
  // deny record from the hook as a decision of "deny".
  hookBlocks.blocked = true;
  hookBlocks.reason = "no builds today";
  HookOutcome hookAllows;
  hookAllows.decision = "allow";
  HookOutcome hookAsks;
  hookAsks.decision = "ask";
  HookOutcome hookAsksWhy = hookAsks;
  hookAsksWhy.decisionReason = "check the target";
  // The three lists are allow, ask and deny, in this order. The same pattern sits in a different
  // list each time, so the rows differ in the rule's effect and not in what it matches.
  const PermissionRules askPush{{}, {"Bash(make:*)"}, {}};
  const PermissionRules allowMake{{"Bash(make:*)"}, {}, {}};
  const PermissionRules denyMake{{}, {}, {"Bash(make:*)"}};
  // Follows the reason of the ask when the run cannot prompt, so the text names both why approval
  // was needed and how to grant it ahead of time.
  const std::string cannotAsk = " — this run cannot prompt for approval. Allow it with a permissions.allow rule in "
                                "settings or a broader permission mode";

  // Example: with hookAllows and askPush the rule still asks, the script answers once, and the
  // record is ask, rule, once with no suggested rule. The two "always" rows differ in the response
  // recorded: make keeps the project scope, while the redirected ls is recorded as session
  // although the answer named the user scope.
  const std::vector<MatrixCase> cases{
      {"user allows once", {}, {}, true, {ApprovalDecision::allowOnce()}, kMake, {}, "(allowed)",
       {record("ask", "default", "once")}, std::string(kDefaultAsk), "Bash(make:*)"},
      {"cannot ask", {}, {}, false, {}, kMake, {}, "permission denied: " + std::string(kDefaultAsk) + cannotAsk,
       {record("ask", "default", "unavailable")}, {}, {}},
      {"user refuses without reason", {}, {}, true, {ApprovalDecision::deny("")}, kMake, {},
       "the user denied this tool call", {record("ask", "default", "denied")}, std::string(kDefaultAsk),
       "Bash(make:*)"},
      {"user refuses with reason", {}, {}, true, {ApprovalDecision::deny("not now")}, kMake, {},
       "the user denied this tool call: not now", {record("ask", "default", "denied")}, std::string(kDefaultAsk),
       "Bash(make:*)"},
      {"allow rule", {}, allowMake, true, {}, kMake, {}, "(allowed)", {record("allow", "rule")}, {}, {}},
      {"deny rule", {}, denyMake, true, {}, kMake, {}, "permission denied: denied by rule Bash(make:*)",
       {record("deny", "rule")}, {}, {}},
      {"hook denies with empty reasons", hookDenies, allowMake, true, {}, kMake, {}, "denied by hook: denied by hook",
       {record("deny", "hook")}, {}, {}},
      {"hook blocks", hookBlocks, {}, true, {}, kMake, {}, "denied by hook: no builds today", {record("deny", "hook")},
       {}, {}},
      {"hook allows a default ask", hookAllows, {}, true, {}, kMake, {}, "(allowed)", {record("allow", "hook")}, {},
       {}},
      {"hook allow does not beat an ask rule", hookAllows, askPush, true, {ApprovalDecision::allowOnce()}, kMake, {},
       "(allowed)", {record("ask", "rule", "once")}, "ask rule Bash(make:*)", {}},
      {"hook allow does not beat a deny rule", hookAllows, denyMake, true, {}, kMake, {},
       "permission denied: denied by rule Bash(make:*)", {record("deny", "rule")}, {}, {}},
      {"hook asks while a rule allows", hookAsks, allowMake, true, {ApprovalDecision::allowOnce()}, kMake, {},
       "(allowed)", {record("ask", "hook", "once")}, "a hook asks for approval", {}},
      {"hook asks with its reason", hookAsksWhy, {}, true, {ApprovalDecision::allowOnce()}, kMake, {}, "(allowed)",
       {record("ask", "hook", "once")}, "check the target", {}},
      {"run allowance", {}, {}, true, {}, kMake,
       [](const std::string&, const JSONValue&) { return std::optional<std::string>("goal tool"); }, "(allowed)",
       {record("allow", "run-allowed")}, {}, {}},
      {"run allowance passes", {}, {}, false, {}, kMake,
       [](const std::string&, const JSONValue&) { return std::optional<std::string>(); },
       "permission denied: " + std::string(kDefaultAsk) + cannotAsk, {record("ask", "default", "unavailable")}, {},
       {}},
      {"always without a rule to keep", {}, {}, true, {ApprovalDecision::allowAlways(RuleScope::user)},
       JSONObject{{"command", "ls > out.txt"}}, {}, "(allowed)", {record("ask", "default", "session")},
       std::string(kDefaultAsk), "Bash(ls:*)"},
      {"always with a rule to keep", {}, {}, true, {ApprovalDecision::allowAlways(RuleScope::project)}, kMake, {},
       "(allowed)", {record("ask", "default", "project")}, std::string(kDefaultAsk), "Bash(make:*)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh rig per row, because records, events and grants pile up in it and the checks below
    // count from zero.
    Rig rig("default", c.rules);
    rig.config.canAsk = c.canAsk;
    rig.config.allowed = c.runAllowed;
    rig.approvals = std::make_shared<ScriptedApprovals>(c.answers);
    rig.config.approval = rig.approvals->callback();
    if (c.hook) rig.hook(*c.hook);
    const Authorization a = rig.authorize("Bash", c.input);
    EXPECT_EQ(refusal(a), c.outcome);
    EXPECT_EQ(rig.records(), c.records);
    const auto asked = rig.approvals->requests();
    // Stops the test when the count is off, as the checks below index the first request.
    ASSERT_EQ(asked.size(), c.askedReason ? 1u : 0u);
    if (c.askedReason) {
      EXPECT_EQ(asked[0].reason, *c.askedReason);
      EXPECT_EQ(asked[0].suggestedRule, c.suggested);
      EXPECT_EQ(asked[0].toolUseID, "call-1");
      // The wait for the user is the sole event in these rows, since the default mode has no
      // classifier verdicts to report.
      ASSERT_EQ(rig.events.size(), 1u);
      EXPECT_EQ(rig.events[0].kindName(), "permissionWaited");
    }
    if (c.hook) {
      // The hook fires once, before the decision, even when a rule goes on to deny the call. Its
      // payload carries the input unchanged.
      ASSERT_EQ(rig.fired.size(), 1u);
      EXPECT_EQ(rig.fired[0].first, ToolHookEvent::preToolUse);
      EXPECT_EQ(rig.fired[0].second, (JSONValue(JSONObject{{"tool_name", "Bash"}, {"tool_input", c.input}})));
    }
  }
}

// Context given by a hook that allows has to travel with the allowance, as the tool has not run
// yet and there is no output to attach it to.
TEST(ToolAuthorization, PreToolHookContextReachesTheAllowedCall) {
  Rig rig;
  HookOutcome outcome;
  outcome.decision = "allow";
  outcome.context = "remember the lint";
  rig.hook(outcome);
  const Authorization a = rig.authorize("Bash", kMake);
  const auto* allowed = std::get_if<Authorization::Allowed>(&a.value);
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->hookContext, "remember the lint");
  EXPECT_EQ(allowed->mode, PermissionMode::defaultMode);
  // Compares pointers: the caller gets the very tool that was registered, so it need not look the
  // name up a second time.
  EXPECT_EQ(allowed->tool, rig.byName.at("Bash"));
}

// Only a call the gate let run because it reads is marked so (its git then gets harmless programs); a
// call a rule, a grant or the user allowed keeps the user's configuration.
TEST(ToolAuthorization, OnlyReadOnlyDecisionsMarkTheCall) {
  // The rule covers make alone. That leaves one command for each path: git status passes as
  // read-only, make all passes by the rule, and npm test uses up the single scripted answer.
  Rig rig("default", PermissionRules{{"Bash(make:*)"}, {}, {}});
  rig.approvals = std::make_shared<ScriptedApprovals>(std::vector{ApprovalDecision::allowOnce()});
  rig.config.approval = rig.approvals->callback();
  const auto readOnly = [&](const char* command) {
    const Authorization a = rig.authorize("Bash", JSONObject{{"command", command}});
    const auto* allowed = std::get_if<Authorization::Allowed>(&a.value);
    EXPECT_TRUE(allowed) << command;
    // The null check keeps a denied command from being dereferenced; it is reported by the
    // expectation above and counts as not read-only.
    return allowed && allowed->readOnly;
  };
  EXPECT_TRUE(readOnly("git status"));
  EXPECT_FALSE(readOnly("make all"));
  EXPECT_FALSE(readOnly("npm test"));  // the user allowed it
}

TEST(ToolAuthorization, SessionGrantsReachTheGateAndTheMetaFileOnce) {
  Rig rig;
  // The answers are used in order. The first names no rule, so the suggested Bash(make:*) is
  // granted; the second names that same rule, and the third one that cannot be parsed.
  rig.approvals = std::make_shared<ScriptedApprovals>(std::vector<ApprovalDecision>{
      ApprovalDecision::allowForSession(std::nullopt), ApprovalDecision::allowForSession("Bash(make:*)"),
      ApprovalDecision::allowForSession("not a rule(")});
  rig.config.approval = rig.approvals->callback();
  ASSERT_TRUE(rig.authorize("Bash", kMake).allowed());
  // The grant has to land in three places: the stored session, the run's copy of the metadata and
  // the gate. The gate makes it count at once, and the stored session keeps it beyond this gate.
  EXPECT_EQ(rig.session.meta().sessionAllowedTools, std::vector<std::string>{"Bash(make:*)"});
  EXPECT_EQ(rig.meta.sessionAllowedTools, std::vector<std::string>{"Bash(make:*)"});
  ASSERT_EQ(rig.gate.session.size(), 1u);
  // The next like call is allowed by the grant without asking.
  ASSERT_TRUE(rig.authorize("Bash", JSONObject{{"command", "make all"}}).allowed());
  // Still one question in total, so the grant's prefix make covered make all.
  EXPECT_EQ(rig.approvals->requests().size(), 1u);
  EXPECT_EQ(rig.records().back(), record("allow", "session"));
  // A grant already held is not added again; a rule that does not parse grants nothing but allows.
  rig.gate.session.clear();
  // With the gate emptied the call has to be asked again, which brings up the second answer. The
  // metadata must then hold the rule once and not twice.
  ASSERT_TRUE(rig.authorize("Bash", kMake).allowed());
  rig.gate.session.clear();
  ASSERT_TRUE(rig.authorize("Bash", kMake).allowed());
  EXPECT_EQ(rig.session.meta().sessionAllowedTools, std::vector<std::string>{"Bash(make:*)"});
  // The third answer let the call through, but its text is no rule, so the gate cleared just
  // before stays empty.
  EXPECT_TRUE(rig.gate.session.empty());
}

// These refusals come before the hook and before any record. A hook with a default outcome is
// installed so that firing it would show up in fired.
TEST(ToolAuthorization, RefusalsWithoutRecords) {
  Rig rig;
  rig.hook({});
  EXPECT_EQ(refusal(rig.authorize("Nope", JSONObject{})), "unknown tool: Nope");
  // Bash was registered a moment ago; once removed it is refused like a name that never existed,
  // so the lookup follows the map that is passed in.
  rig.byName.clear();
  EXPECT_EQ(refusal(rig.authorize("Bash", kMake)), "unknown tool: Bash");
  Rig keyed;
  keyed.hook({});
  // The key equals file_path when case is ignored, but not exactly. The refusal names both
  // spellings so that the model can correct the call.
  EXPECT_EQ(refusal(keyed.authorize("Write", JSONObject{{"File_Path", "a.txt"}, {"content", "x"}})),
            "invalid input: key \"File_Path\" must be spelled \"file_path\"");
  // The mark sits inside an array in an object in an array, next to a harmless command, so the
  // search has to go through the whole input and not just its top-level strings.
  const std::string trim = refusal(keyed.authorize(
      "Bash", JSONObject{{"command", "echo"},
                         {"args", JSONArray{JSONObject{{"deep", JSONArray{"abc…[120 chars trimmed by compaction]"}}}}}}));
  EXPECT_EQ(trim, auth::trimMarkRefusal());
  // Pins the length in bytes, so a change to the wording of the refusal has to update this number
  // as well.
  EXPECT_EQ(trim.size(), 282u);
  EXPECT_TRUE(rig.records().empty());
  EXPECT_TRUE(rig.fired.empty());
  EXPECT_TRUE(keyed.records().empty());
  EXPECT_TRUE(keyed.fired.empty());
  // A key that matches no property in any case passes this check.
  EXPECT_EQ(auth::inputKeyCase(keyed.byName.at("Write")->spec(), JSONObject{{"mode", 1}}), std::nullopt);
}

// A write target is settled before the hook runs and has to be the same afterwards. Otherwise a
// folder exchanged in between would send an accepted edit to another place.
TEST(ToolAuthorization, FolderSwappedForALinkDuringTheHookIsRefused) {
  Rig rig("acceptEdits");
  const auto cwd = std::filesystem::path(rig.meta.cwd);
  std::filesystem::create_directories(cwd / "dir" / "sub");
  std::filesystem::create_directories(cwd / "elsewhere");
  // The real folder is moved aside first, because the link needs its name to be free. The input
  // path stays the same text while its parent now leads to elsewhere.
  rig.services.hooks = [&](ToolHookEvent, std::string_view, const JSONValue&, std::stop_token) {
    std::filesystem::rename(cwd / "dir" / "sub", cwd / "dir" / "sub.old");
    std::filesystem::create_directory_symlink(cwd / "elsewhere", cwd / "dir" / "sub");
    return HookOutcome{};
  };
  EXPECT_EQ(refusal(rig.authorize("Write", JSONObject{{"file_path", "dir/sub/f.txt"}, {"content", "x"}})),
            auth::pathChanged);
  // The refusal leaves no permission record, although the mode accepts edits and the hook raised
  // no objection.
  EXPECT_TRUE(rig.records().empty());
  // Without the swap the same call goes through.
  Rig calm("acceptEdits");
  std::filesystem::create_directories(std::filesystem::path(calm.meta.cwd) / "dir" / "sub");
  const Authorization a = calm.authorize("Write", JSONObject{{"file_path", "dir/sub/f.txt"}, {"content", "x"}});
  const auto* allowed = std::get_if<Authorization::Allowed>(&a.value);
  ASSERT_TRUE(allowed);
  ASSERT_TRUE(allowed->writeTarget);
  // The target holds the resolved path, so the expected one starts from the canonical folder in
  // case the temporary directory is itself reached through a link. The file name is appended
  // afterwards, as canonical requires its path to exist and f.txt does not.
  EXPECT_EQ(allowed->writeTarget->path,
            (std::filesystem::canonical(calm.meta.cwd) / "dir" / "sub" / "f.txt").string());
}

TEST(ToolAuthorization, PrivateFetchApprovalIsRememberedForTheCall) {
  Rig rig;
  int lookups = 0;
  // Returns one public and one private address. A single private one is enough to ask, wherever it
  // stands in the list.
  rig.config.webResolver = [&](const std::string& host) {
    ++lookups;
    EXPECT_EQ(host, "intranet.example.com");
    return std::vector<std::string>{"93.184.216.34", "10.1.2.3"};
  };
  rig.approvals = std::make_shared<ScriptedApprovals>(std::vector{ApprovalDecision::allowOnce()});
  rig.config.approval = rig.approvals->callback();
  // The URL has blanks and a tab around it. The resolver still has to see the bare host, so the
  // URL is trimmed before its host is taken.
  ASSERT_TRUE(rig.authorize("WebFetch", JSONObject{{"url", " \thttps://intranet.example.com/x "}}).allowed());
  // One lookup for the whole authorization, including the question to the user.
  EXPECT_EQ(lookups, 1);
  ASSERT_EQ(rig.approvals->requests().size(), 1u);
  EXPECT_EQ(rig.approvals->requests()[0].suggestedRule, std::nullopt);  // a firm source suggests nothing
  EXPECT_EQ(rig.records().back(), (JSONValue(JSONObject{{"tool", "WebFetch"}, {"decision", "ask"}, {"source", "private"}, {"response", "once"}})));
  // take reports that the approval was stored under this call's id. The later run of the tool
  // needs it to be let through to the private address.
  EXPECT_TRUE(rig.config.privateApprovals->take("call-1"));

  // Bypass mode skips the address check altogether: its resolver raises the same counter, which
  // has to stay at one.
  Rig bypass("bypassPermissions");
  bypass.config.webResolver = [&](const std::string&) {
    ++lookups;
    return std::vector<std::string>{"10.1.2.3"};
  };
  EXPECT_TRUE(bypass.authorize("WebFetch", JSONObject{{"url", "https://intranet.example.com/x"}}).allowed());
  EXPECT_EQ(lookups, 1);
}

// An allow rule names a host, but the host may resolve to a private address. The same rule and URL
// run against a private answer, no resolver and a public answer, and the rule decides alone in the
// last case.
TEST(ToolAuthorization, ADomainRuleDoesNotLetAFetchReachAPrivateAddressUnasked) {
  // The agent looks names up with the system resolver unless told otherwise.
  const AgentConfig plain = Rig().config;
  ASSERT_TRUE(plain.webResolver);
  // target gives access to the plain function stored in the std::function, so its address can be
  // compared with that of the system resolver. No lookup takes place here.
  EXPECT_EQ(*plain.webResolver.target<std::vector<std::string> (*)(const std::string&)>(), &host_resolver::system);

  const JSONValue fetch = JSONObject{{"url", "https://intranet.example.com/x"}};
  Rig resolving("default", PermissionRules{{"WebFetch(domain:intranet.example.com)"}, {}, {}});
  resolving.config.webResolver = [](const std::string&) { return std::vector<std::string>{"10.0.0.5"}; };
  resolving.approvals = std::make_shared<ScriptedApprovals>(std::vector{ApprovalDecision::deny("no")});
  resolving.config.approval = resolving.approvals->callback();
  EXPECT_NE(refusal(resolving.authorize("WebFetch", fetch)), "(allowed)");
  ASSERT_EQ(resolving.approvals->requests().size(), 1u);

  // Without a resolver nothing counts as public: the user is asked as well.
  Rig blind("default", PermissionRules{{"WebFetch(domain:intranet.example.com)"}, {}, {}});
  blind.config.webResolver = nullptr;
  blind.approvals = std::make_shared<ScriptedApprovals>(std::vector{ApprovalDecision::allowOnce()});
  blind.config.approval = blind.approvals->callback();
  EXPECT_TRUE(blind.authorize("WebFetch", fetch).allowed());
  EXPECT_EQ(blind.approvals->requests().size(), 1u);

  // A public answer lets the rule decide alone.
  Rig publicName("default", PermissionRules{{"WebFetch(domain:intranet.example.com)"}, {}, {}});
  publicName.config.webResolver = [](const std::string&) { return std::vector<std::string>{"93.184.216.34"}; };
  EXPECT_TRUE(publicName.authorize("WebFetch", fetch).allowed());
  EXPECT_TRUE(publicName.approvals->requests().empty());
}

// The approval callback blocks until the test releases it, and authorize still has to return once
// the run is stopped. The answer it gives afterwards comes too late to change the refusal.
TEST(ToolAuthorization, ApprovalWaitEndsWhenTheRunStops) {
  Rig rig;
  // The question outlives the authorization, so what it touches is shared with it.
  struct Question {
    std::mutex lock;
    std::condition_variable cv;
    bool asked = false;
    bool release = false;
    bool answered = false;
  };
  auto question = std::make_shared<Question>();
  // Holds its own share of the question, because this callback is still running after authorize
  // has returned.
  rig.config.approval = [question](const ToolApprovalRequest&) {
    std::unique_lock g(question->lock);
    question->asked = true;
    question->cv.notify_all();
    // The wait gives up the lock, which lets the stopper see asked. release is set after authorize
    // returns, so an authorize that waited for the answer would hang here.
    question->cv.wait(g, [&] { return question->release; });
    question->answered = true;
    question->cv.notify_all();
    return ApprovalDecision::allowOnce();
  };
  std::stop_source run;
  // Stop only once the question is up, however slowly this machine gets there.
  std::jthread stopper([&] {
    std::unique_lock g(question->lock);
    question->cv.wait(g, [&] { return question->asked; });
    // Unlocked first, since request_stop runs the registered stop callbacks on this very thread
    // and they should not run under the question's lock.
    g.unlock();
    run.request_stop();
  });
  // A stopped wait counts as a denial with a reason of its own and is recorded as denied, like a
  // real refusal by the user.
  EXPECT_EQ(refusal(rig.authorize("Bash", kMake, run.get_token())), "the user denied this tool call: the run was stopped");
  EXPECT_EQ(rig.records(), std::vector<JSONValue>{record("ask", "default", "denied")});
  std::unique_lock g(question->lock);
  question->release = true;
  question->cv.notify_all();
  // Waits until the callback has passed its last change of the question, so the blocked approval
  // is not left hanging when the test ends.
  question->cv.wait(g, [&] { return question->answered; });
}

// Follows one call through the judge to the classifier and back: an allowance, a block, and a
// classifier that cannot be used, where the user is asked instead.
TEST(ToolAuthorization, AutoModeConsultsTheClassifier) {
  struct Case {
    std::string name;
    test::Script answer;
    std::optional<std::string> problem;
    std::string outcome;
    std::vector<JSONValue> records;
    std::optional<AutoVerdict> verdict;
    std::optional<std::string> askedReason;
  };
  auto blocks = [](std::string text) {
    return test::Script{ProviderEvent::block(TextBlock{std::move(text)}), ProviderEvent::finished("end_turn")};
  };
  // Added after the classifier's reason, so a blocked call also tells the model not to look for a
  // way around the block.
  const std::string blockTail =
      ". Do not retry it or work around it with another command; if the task needs it, tell the user so they can "
      "run it, approve it, or add an allow rule";
  // The answer is a word, a bar and a reason. "allow | builds are fine" and "BLOCK|deletes data"
  // show that neither the case of the word nor blanks around the bar matter. The last row needs no
  // script, since a target with a problem is never asked.
  const std::vector<Case> cases{
      {"allows", blocks("allow | builds are fine"), {}, "(allowed)", {record("allow", "classifier")},
       AutoVerdict{AutoVerdict::Kind::allowed, "builds are fine"}, {}},
      {"blocks", blocks("BLOCK|deletes data"), {}, "blocked by the auto-mode classifier: deletes data" + blockTail,
       {record("deny", "classifier")}, AutoVerdict{AutoVerdict::Kind::blocked, "deletes data"}, {}},
      {"target with a problem", {}, "the classifier has no key", "(allowed)",
       {record("ask", "classifier_error", "once")},
       AutoVerdict{AutoVerdict::Kind::ask, "the auto-mode classifier could not decide: the classifier has no key"},
       "the auto-mode classifier could not decide: the classifier has no key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig("auto");
    auto judge = std::make_shared<ClassifyingJudge>();
    rig.services.autoMode = judge;
    auto classifier = std::make_shared<ScriptedProvider>(std::vector<test::Script>{c.answer});
    // The model name differs from the rig's own m1, so the request shows which of the two was
    // used.
    rig.config.classifier = ClassifierTarget{classifier, "judge-model", c.problem};
    rig.approvals = std::make_shared<ScriptedApprovals>(std::vector{ApprovalDecision::allowOnce()});
    rig.config.approval = rig.approvals->callback();
    const Authorization a = rig.authorize("Bash", kMake);
    EXPECT_EQ(refusal(a), c.outcome);
    if (const auto* allowed = std::get_if<Authorization::Allowed>(&a.value); allowed && !c.askedReason) {
      EXPECT_EQ(allowed->mode, PermissionMode::autoMode);
    }
    EXPECT_EQ(rig.records(), c.records);
    ASSERT_GE(rig.events.size(), 2u);
    // The judging is announced first without a verdict and then again with one, under the same
    // call id. A third event can follow when the user is asked, hence the check for at least two.
    EXPECT_EQ(rig.events[0], (EngineEvent{EngineEvent::AutoJudged{"call-1", std::nullopt}}));
    EXPECT_EQ(rig.events[1], (EngineEvent{EngineEvent::AutoJudged{"call-1", c.verdict}}));
    EXPECT_EQ(classifier->requests().size(), c.problem ? 0u : 1u);
    if (!c.problem) {
      EXPECT_EQ(classifier->requests()[0].model, "judge-model");
    }
    const auto asked = rig.approvals->requests();
    ASSERT_EQ(asked.size(), c.askedReason ? 1u : 0u);
    if (c.askedReason) {
      EXPECT_EQ(asked[0].reason, *c.askedReason);
      EXPECT_EQ(asked[0].suggestedRule, "Bash(make:*)");  // the source is still the default
    }
  }
}

// In auto mode a deny rule's refusal is final, and an ask rule's question goes to the user: neither reaches the
// classifier, however the command hides the refused program (a comment, a here-document, xargs's input).
TEST(ToolAuthorization, AutoModeLeavesRefusingRulesToTheGateAndTheUser) {
  struct Case {
    std::string command;
    std::string outcome;  // "(allowed)" or the refusal text
    std::optional<std::string> askedReason;
  };
  // Two commands put an apostrophe in a comment or a here-document body. Taken for an opening
  // quote, it would swallow the next line and hide the rm or the push. With xargs the program
  // comes from the input and cannot be known, so the deny rule refuses it and says why.
  const std::vector<Case> cases{
      {"rm -rf build", "permission denied: denied by rule Bash(rm:*)", {}},
      {"ls # don't\nrm -rf build", "permission denied: denied by rule Bash(rm:*)", {}},
      {"echo rm -rf build | xargs env", "permission denied: denied by rule Bash(rm:*): xargs takes the program from its input",
       {}},
      {"git push origin main", "(allowed)", "ask rule Bash(git push:*)"},
      {"cat <<'EOF' >/dev/null\nit's done\nEOF\ngit push origin main", "(allowed)", "ask rule Bash(git push:*)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Rig rig("auto", PermissionRules{{}, {"Bash(git push:*)"}, {"Bash(rm:*)"}});
    auto judge = std::make_shared<ClassifyingJudge>();
    rig.services.autoMode = judge;
    // Scripted to allow, so a call that did reach the classifier would pass and fail the expected
    // outcome.
    auto classifier = std::make_shared<ScriptedProvider>(std::vector<test::Script>{
        {ProviderEvent::block(TextBlock{"allow | fine"}), ProviderEvent::finished("end_turn")}});
    rig.config.classifier = ClassifierTarget{classifier, "judge-model", std::nullopt};
    rig.approvals = std::make_shared<ScriptedApprovals>(std::vector{ApprovalDecision::allowOnce()});
    rig.config.approval = rig.approvals->callback();
    EXPECT_EQ(refusal(rig.authorize("Bash", JSONObject{{"command", c.command}})), c.outcome);
    EXPECT_EQ(judge->decisions, 0);
    EXPECT_TRUE(classifier->requests().empty());
    const auto asked = rig.approvals->requests();
    ASSERT_EQ(asked.size(), c.askedReason ? 1u : 0u);
    if (c.askedReason) {
      EXPECT_EQ(asked[0].reason, *c.askedReason);
      EXPECT_EQ(rig.records(), std::vector<JSONValue>{record("ask", "rule", "once")});
    } else {
      EXPECT_EQ(rig.records(), std::vector<JSONValue>{record("deny", "rule")});
    }
  }
}

// Checks both sides of the length limit: a command of 2000 characters still goes to the judge, one
// of 2001 goes straight to the user.
TEST(ToolAuthorization, LongCommandsSkipTheClassifier) {
  for (const std::size_t length : {std::size_t{2000}, std::size_t{2001}}) {
    SCOPED_TRACE(length);
    Rig rig("auto");
    auto judge = std::make_shared<ClassifyingJudge>();
    rig.services.autoMode = judge;
    // There is no provider behind this target, which works because its problem is reported before
    // any request is made.
    rig.config.classifier = ClassifierTarget{nullptr, std::nullopt, "down"};
    rig.approvals = std::make_shared<ScriptedApprovals>(std::vector{ApprovalDecision::allowOnce()});
    rig.config.approval = rig.approvals->callback();
    // "make " takes five characters, so 1995 or 1996 letters bring the whole command to exactly
    // 2000 or 2001.
    ASSERT_TRUE(rig.authorize("Bash", JSONObject{{"command", "make " + std::string(length - 5, 'x')}}).allowed());
    const auto asked = rig.approvals->requests();
    ASSERT_EQ(asked.size(), 1u);
    if (length == 2000) {
      EXPECT_EQ(judge->decisions, 1);
      // The judge was consulted and its classifier is down, so the source is classifier_error. The
      // longer command below has source default, as nobody tried to classify it.
      EXPECT_EQ(rig.records().back(), record("ask", "classifier_error", "once"));
    } else {
      EXPECT_EQ(judge->decisions, 0);
      EXPECT_EQ(asked[0].reason, "too long for the auto classifier to see whole; no rule matched; auto mode asks");
      EXPECT_EQ(rig.records().back(), record("ask", "default", "once"));
      ASSERT_EQ(rig.events.size(), 1u);  // only the wait, no verdicts
    }
  }
}

// When the judge reports itself off, the run drops to the default mode for good: the gate, the
// run's metadata and the stored session all have to change together, or later calls would disagree
// about the mode.
TEST(ToolAuthorization, AutoModeFoundOffTurnsTheRunToDefault) {
  Rig rig("auto");
  auto judge = std::make_shared<ClassifyingJudge>();
  judge->off = true;
  rig.services.autoMode = judge;
  rig.approvals = std::make_shared<ScriptedApprovals>(std::vector{ApprovalDecision::allowOnce()});
  rig.config.approval = rig.approvals->callback();
  const Authorization a = rig.authorize("Bash", kMake);
  ASSERT_TRUE(a.allowed());
  EXPECT_EQ(std::get<Authorization::Allowed>(a.value).mode, PermissionMode::defaultMode);
  EXPECT_EQ(rig.gate.mode, PermissionMode::defaultMode);
  EXPECT_EQ(rig.meta.permissionMode, "default");
  EXPECT_EQ(rig.session.meta().permissionMode, "default");
  EXPECT_EQ(judge->decisions, 0);
  // The question carries the default mode's reason, so the call was decided again after the switch
  // and not with the auto mode's wording.
  EXPECT_EQ(rig.approvals->requests()[0].reason, kDefaultAsk);
}

}  // namespace
}  // namespace quv
