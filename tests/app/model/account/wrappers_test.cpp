// The command-line wrappers of a personal account over stand-in CLIs on the login shell's search path (a
// Claude CLI that answers its version, "auth status" and the model list; a Codex CLI that answers its
// version) and a loopback Ollama server that lists models: loading, the switches with their checks and
// notices, the sign-in command typed into the selected session's terminal, and the reconnection of an
// unreachable server on the model's manual clock.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include "../account_rig.h"
#include "app/model/runtime/panes.h"
#include "app/model/sessions/state/session_run.h"
#include "core/settings/quv_strings.h"
#include "engine/agentcli/wrapper_sessions.h"
#include "support/http_server.h"
#include "support/loopback_port.h"

namespace quv::app {
namespace {

namespace fs = std::filesystem;

// The one endpoint that signIn puts into the session it signs in with. Its model m1 is also the
// model selectSession creates its stored session with.
const QuvEndpoint accountEndpoint{"openai", std::nullopt, "https://models.example.test/v1", "key", {"m1"}};

// The lines typed into terminals, with the session each went to.
class TypingPanes final : public TerminalPanes {
 public:
  // The vector is shared with WrapperRig, because the panes themselves are moved into the test
  // environment and the rig keeps no pointer to them.
  explicit TypingPanes(std::shared_ptr<std::vector<std::string>> typed) : typed_(std::move(typed)) {}
  int runningShellCount(std::string_view) const override { return 0; }
  void closeAll(std::string_view) override {}
  void terminateAll() override {}
  std::shared_ptr<CommandRunner> commandRunner(std::string_view, std::vector<std::string>) override { return nullptr; }
  void setAgentOutput(std::string_view, std::function<void(const std::string&)>) override {}
  void showAgent(std::string_view) override {}
  // Joins session and line as "<id>: <line>", so one string comparison checks both the text and
  // the terminal it went to.
  void run(const std::string& line, const SessionMeta& session) override { typed_->push_back(session.id + ": " + line); }

 private:
  std::shared_ptr<std::vector<std::string>> typed_;
};

// Reduces model rows to their ids in the same order, for use with has().
std::vector<std::string> ids(const std::vector<QuvModel>& models) {
  std::vector<std::string> out;
  for (const auto& m : models) out.push_back(m.id);
  return out;
}

bool has(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The stand-ins live in a folder whose name holds a quote; a bash profile in the temporary home puts it
// on the login shell's PATH. Control files beside the log decide their answers.
struct WrapperRig {
  // Holds the model, which exists once make() has run. Until then tests use it to write settings
  // and set options.
  AccountRig rig;
  std::shared_ptr<std::vector<std::string>> typed = std::make_shared<std::vector<std::string>>();
  fs::path bin;
  fs::path control;

  WrapperRig() {
    const fs::path home = rig.t->home.path();
    bin = home / "o'bin";
    control = home / "control";
    fs::create_directories(bin);
    fs::create_directories(control);
    // The login shell expands $HOME when it reads the profile. Inside the double quotes the single
    // quote in o'bin is an ordinary character.
    std::ofstream(home / ".bash_profile") << "export PATH=\"$HOME/o'bin:$PATH\"\n";
    rig.t->env.environment = {{"HOME", home.string()}, {"SHELL", "/bin/bash"}, {"PATH", "/usr/bin:/bin"}};
    rig.options.accountShell = [] { return std::optional<std::string>("/bin/bash"); };
    rig.t->env.terminals = std::make_unique<TypingPanes>(typed);
  }

  // Writes a bash script that first logs its arguments, one line per start, and then picks its
  // answer by the first one. Anything except --version and auth records its process id, blocks
  // until a line arrives on standard input, and then prints the two-model list. A process started
  // without a request therefore stays alive, which the warming tests rely on. The control path
  // stands in single quotes in the script, so it must hold no quote itself; the quote is in the
  // other folder's name.
  void claudeCLI(std::string_view version = "2.1.310 (Claude Code)") {
    const std::string log = (control / "claude.log").string();
    const std::string c = control.string();
    const std::string script =
        "#!/bin/bash\n"
        "echo \"$*\" >> '" + log + "'\n"
        "case \"$1\" in\n"
        "  --version) echo '" + std::string(version) + "'; exit 0 ;;\n"
        "  auth)\n"
        "    [ -e '" + c + "/crash' ] && kill -SEGV $$\n"
        "    if [ -e '" + c + "/signed-in' ]; then echo '{\"loggedIn\": true}'; else echo '{\"loggedIn\": false}'; fi\n"
        "    exit 0 ;;\n"
        "esac\n"
        "echo $$ > '" + c + "/last.pid'\n"
        "read -r request\n"
        "echo '{\"type\":\"control_response\",\"response\":{\"subtype\":\"success\",\"request_id\":\"quv-models\","
        "\"response\":{\"models\":[{\"value\":\"default\",\"displayName\":\"Default\",\"description\":\"d\"},"
        "{\"value\":\"haiku\",\"displayName\":\"Haiku\",\"description\":\"h\"}]}}}'\n";
    // Mode 0700 makes the script executable. A failed ASSERT returns from this helper, not from
    // the calling test.
    ASSERT_TRUE(files::writeAtomically(bin / "claude", script, 0700));
  }
  // The script looks for this file at each auth call, so the answer can change without rewriting
  // the script. Removing a file that isn't there is no error.
  void signedIn(bool on) {
    if (on) {
      std::ofstream(control / "signed-in") << "";
    } else {
      fs::remove(control / "signed-in");
    }
  }
  // Answers its version whatever the arguments are and keeps no log, so the Ollama tests count
  // requests at the server instead.
  void codexCLI() {
    ASSERT_TRUE(files::writeAtomically(bin / "codex", "#!/bin/sh\necho 'codex-cli 0.142.4'\n", 0700));
  }
  std::vector<std::string> claudeCalls() const {
    std::vector<std::string> lines;
    std::ifstream in(control / "claude.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Counts by prefix, so "auth status" also matches a call with further arguments after it.
  std::size_t callsOf(std::string_view first) const {
    std::size_t count = 0;
    for (const std::string& line : claudeCalls()) count += line.starts_with(first) ? 1 : 0;
    return count;
  }
  std::string claudePath() const { return (bin / "claude").string(); }

  // The Ollama server the wrappers talk to, by OLLAMA_HOST.
  void ollamaAt(std::uint16_t port) {
    rig.t->env.environment["OLLAMA_HOST"] = "http://127.0.0.1:" + std::to_string(port);
  }
  // Gives the same two-model answer to whatever is requested. With port 0 the caller reads the
  // chosen port back from the server; a fixed port lets a server appear at an address that refused
  // connections before.
  static std::unique_ptr<test::HTTPServer> ollama(std::uint16_t port = 0) {
    auto server = std::make_unique<test::HTTPServer>(test::ServerOptions{.port = port});
    server->setHandler([](const test::RecordedRequest&) {
      return test::Response{200, {{"content-type", "application/json"}},
                            {test::Piece{R"({"models":[{"name":"llama3"},{"name":"qwen"}]})"}}};
    });
    return server;
  }

  // Builds the model from the options set so far. signIn, idle and selectSession need it to have
  // run.
  AccountModels& make() {
    rig.make();
    return rig.a();
  }
  // Runs the sign-in coroutine to its end by pumping the event loop. Wrapper loads begun by the
  // sign-in may still be running when this returns, so tests that depend on their result call
  // idle() next.
  void signIn(std::string_view server) {
    bool done = false;
    QuvSession session;
    session.user = "kim";
    session.endpoints = {accountEndpoint};
    QCoro::connect(rig.a().signedIn(rig.a().makeAccount(rig.server(server)), std::move(session)), rig.model.get(),
                   [&] { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
  }
  // Waits for running model list loads to end and returns false after 30 seconds. The switches
  // mark their load as running before they return, so calling this right after one doesn't end too
  // early.
  bool idle() { return pumpUntil([&] { return !rig.a().modelListsLoading(); }, 30s); }
  // Reads the settings file rather than the model's state, so it shows what was really saved. The
  // result is empty both when the file doesn't parse and when it has no "wrappers" key, as after
  // the last switch is turned off.
  std::optional<JSONValue> wrappersSetting() const {
    auto parsed = JSONValue::parse(rig.readSettings());
    if (!parsed) return std::nullopt;
    const JSONValue* wrappers = parsed->find("wrappers");
    return wrappers ? std::optional(*wrappers) : std::nullopt;
  }
  // Creates the session directly in the store, so the model must reload before the id is selected.
  // It selects the session without opening it in a tab; openIDs is left to the test.
  std::string selectSession() {
    const fs::path folder = rig.t->home.path() / "work";
    fs::create_directories(folder);
    const std::string id = rig.model->state().workspace->store().create(folder.string(), "m1", "default",
                                                                         rig.t->clock->now())->id;
    rig.model->reloadSessions();
    rig.model->state().selectedID = id;
    return id;
  }
};

// Three separate rigs, each with its own home and call log: the switch on under an organization
// account, a personal account with the switch off, and both conditions met. The first two must not
// start the CLI even once.
TEST(ClaudeWrapper, LoadsOnlyForAPersonalAccountWithTheSwitchOnAndOneAtATime) {
  WrapperRig w;
  w.claudeCLI();
  w.rig.writeSettings(R"({"wrappers": {"claude": true}})");
  w.make();
  w.signIn("organization");
  w.rig.a().loadClaude(false);
  // A refused load never sets the flag, so this can be checked without pumping.
  EXPECT_FALSE(*w.rig.a().claudeLoading);
  EXPECT_TRUE(w.claudeCalls().empty());

  WrapperRig off;
  off.claudeCLI();
  off.make();
  off.signIn("personal");
  off.rig.a().loadClaude(false);
  EXPECT_FALSE(*off.rig.a().claudeLoading);
  EXPECT_TRUE(off.claudeCalls().empty());

  WrapperRig on;
  on.claudeCLI();
  on.rig.writeSettings(R"({"wrappers": {"claude": true}})");
  on.make();
  on.signIn("personal");  // the sign-in's own load
  ASSERT_TRUE(on.idle());
  EXPECT_EQ(on.callsOf("--version"), 1u);
  EXPECT_TRUE(has(ids(on.rig.a().models()), "claude-cli"));
  // Two refreshing loads in a row: the second finds the first running.
  on.rig.a().loadClaude(true);
  EXPECT_TRUE(*on.rig.a().claudeLoading);
  on.rig.a().loadClaude(true);
  ASSERT_TRUE(on.idle());
  EXPECT_EQ(on.callsOf("--version"), 1u);  // the cached version of the unchanged executable
  // The log holds three lines here, one version call and two list calls, so 3 - 1 = 2. A load by
  // itself thus makes no "auth status" call, unlike switching on.
  EXPECT_EQ(on.claudeCalls().size() - on.callsOf("--version"), 2u);  // one list at sign-in, one refresh
  EXPECT_EQ(on.rig.a().claude->models.size(), 2u);
}

// Switching on through setClaude runs the sign-in check before the setting is written, then lists
// the models. Switching off takes effect before the call returns, so its results are checked
// without waiting.
TEST(ClaudeWrapper, SwitchingOnChecksTheCLIFirst) {
  WrapperRig w;
  w.claudeCLI();
  w.signedIn(true);
  w.make();
  w.signIn("personal");
  w.rig.a().setClaude(true);
  EXPECT_TRUE(*w.rig.a().claudeLoading);
  ASSERT_TRUE(w.idle());
  EXPECT_EQ(w.wrappersSetting(), JSONValue(JSONObject{{"claude", true}}));
  EXPECT_TRUE(has(ids(w.rig.a().models()), "claude-cli"));
  EXPECT_TRUE(has(ids(w.rig.a().models()), "claude-cli/haiku"));
  EXPECT_EQ(w.rig.notice(), "claude CLI를 모델로 씁니다: 모델 메뉴에서 claude-cli 를 고르세요");
  EXPECT_EQ(w.callsOf("auth status"), 1u);

  // Off: the switch goes, and the rows with it.
  const int revision = *w.rig.model->state().settingsRevision;
  w.rig.a().setClaude(false);
  EXPECT_EQ(w.wrappersSetting(), std::nullopt);
  EXPECT_FALSE(has(ids(w.rig.a().models()), "claude-cli"));
  EXPECT_EQ(*w.rig.a().claude, claude_wrapper_setup::State{});
  // The revision was read after switching on had finished, so the one step counted here belongs to
  // switching off.
  EXPECT_EQ(*w.rig.model->state().settingsRevision, revision + 1);
}

// No signed-in file is made, so "auth status" answers false both times. The same failed switch is
// tried without and with a selected session, and the setting stays unwritten in both.
TEST(ClaudeWrapper, ASignedOutCLIGetsTheSignInCommandInTheSelectedSessionsTerminal) {
  WrapperRig w;
  w.claudeCLI();
  w.make();
  w.signIn("personal");
  // No session selected: nothing is typed.
  w.rig.a().setClaude(true);
  ASSERT_TRUE(w.idle());
  EXPECT_EQ(w.rig.notice(), std::string(claude_wrapper_setup::notLoggedIn));
  EXPECT_TRUE(w.typed->empty());
  EXPECT_EQ(w.wrappersSetting(), std::nullopt);

  const std::string id = w.selectSession();
  w.rig.a().setClaude(true);
  ASSERT_TRUE(w.idle());
  // The path is single-quoted for the shell, and its own quote becomes '\'' (close, escaped quote,
  // reopen), so o'bin is typed as o'\''bin. The list has exactly one entry because the first
  // attempt typed nothing.
  ASSERT_EQ(*w.typed, std::vector<std::string>{id + ": '" + w.rig.t->home.path().string() +
                                                "/o'\\''bin/claude' auth login"});
  EXPECT_EQ(w.rig.a().claude->problem, std::string(claude_wrapper_setup::notLoggedIn));
  EXPECT_EQ(w.rig.a().claude->path, w.claudePath());
  EXPECT_EQ(w.wrappersSetting(), std::nullopt);
  EXPECT_FALSE(has(ids(w.rig.a().models()), "claude-cli"));
}

// Each case gets a fresh rig and its own test of the notice text. What they share is checked in
// the loop: the notice equals the stored problem, the setting stays unwritten and no sign-in
// command is typed.
TEST(ClaudeWrapper, AProblemIsTheNoticeAndLeavesTheSwitchOff) {
  struct Case {
    std::string name;
    std::function<void(WrapperRig&)> arrange;
    std::function<bool(const std::string&)> notice;
  };
  const std::vector<Case> cases{
      {"no CLI", [](WrapperRig&) {},
       [](const std::string& n) { return n == claude_wrapper_setup::notFound; }},
      {"a version outside the tested range", [](WrapperRig& w) { w.claudeCLI("2.0.1 (Claude Code)"); },
       [](const std::string& n) { return n.find("2.0.1") != std::string::npos; }},
      {"a CLI that crashes on the sign-in check",
       [](WrapperRig& w) {
         w.claudeCLI();
         // With this file present the script kills itself with SIGSEGV at the auth call, after its
         // version was already accepted.
         std::ofstream(w.control / "crash") << "";
       },
       [](const std::string& n) { return n.starts_with("claude wrapper: ") && n != claude_wrapper_setup::notFound; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WrapperRig w;
    c.arrange(w);
    w.make();
    w.signIn("personal");
    const int revision = *w.rig.model->state().settingsRevision;
    w.rig.a().setClaude(true);
    ASSERT_TRUE(w.idle());
    ASSERT_TRUE(w.rig.notice());
    EXPECT_TRUE(c.notice(*w.rig.notice())) << *w.rig.notice();
    EXPECT_EQ(w.rig.a().claude->problem, w.rig.notice());
    EXPECT_EQ(w.wrappersSetting(), std::nullopt);
    // The revision rises by one although the switch stays off, so watchers of the settings still
    // learn that the attempt ended.
    EXPECT_EQ(*w.rig.model->state().settingsRevision, revision + 1);
    EXPECT_TRUE(w.typed->empty());
  }
}

TEST(ClaudeWrapper, ASwitchThatCannotBeWrittenSaysSo) {
  WrapperRig w;
  w.claudeCLI();
  w.signedIn(true);
  w.make();
  w.signIn("personal");
  // Valid JSON but an array, so there is no object to hold a "wrappers" key. It is written after
  // sign-in, so the save is what meets it; the CLI's own checks still pass.
  w.rig.writeSettings("[1]");
  w.rig.a().setClaude(true);
  ASSERT_TRUE(w.idle());
  ASSERT_TRUE(w.rig.notice());
  EXPECT_TRUE(w.rig.notice()->starts_with("저장하지 못했습니다: ")) << *w.rig.notice();
  EXPECT_FALSE(has(ids(w.rig.a().models()), "claude-cli"));

  // Clears the first message, or the check below would pass on the old one even if switching off
  // reported nothing.
  w.rig.model->setNotice(std::nullopt);
  w.rig.a().setClaude(false);
  ASSERT_TRUE(w.rig.notice());
  EXPECT_TRUE(w.rig.notice()->starts_with("저장하지 못했습니다: ")) << *w.rig.notice();
  // A failed save leaves the file's text as it was, in both directions.
  EXPECT_EQ(w.rig.readSettings(), "[1]");
}

TEST(OllamaWrappers, SwitchingOnWithTheServerUp) {
  WrapperRig w;
  w.codexCLI();
  auto server = WrapperRig::ollama();
  w.ollamaAt(server->port());
  w.make();
  w.signIn("personal");
  EXPECT_EQ(w.rig.a().wrapperState(OllamaWrapper::codex()), ollama_wrapper_setup::State{});
  w.rig.a().setWrapper(OllamaWrapper::codex(), true);
  EXPECT_TRUE(w.rig.a().ollamaLoading->contains("codex"));
  // A second load while one runs does nothing.
  w.rig.a().loadWrapper(OllamaWrapper::codex(), true, true);
  ASSERT_TRUE(w.idle());
  // One request in total shows that the overlapping load was ignored, not queued behind the first.
  EXPECT_EQ(server->requestCount(), 1u);
  EXPECT_EQ(w.wrappersSetting(), JSONValue(JSONObject{{"codex", true}}));
  EXPECT_EQ(w.rig.notice(), "Codex CLI를 Ollama 모델로 씁니다: 모델 메뉴에서 codex/<모델> 을 고르세요");
  EXPECT_TRUE(has(ids(w.rig.a().models()), "codex/llama3"));
  EXPECT_EQ(w.rig.a().wrapperState(OllamaWrapper::codex()).models, (std::vector<std::string>{"llama3", "qwen"}));

  w.rig.a().setWrapper(OllamaWrapper::codex(), false);
  EXPECT_EQ(w.wrappersSetting(), std::nullopt);
  EXPECT_EQ(w.rig.a().wrapperState(OllamaWrapper::codex()), ollama_wrapper_setup::State{});
  EXPECT_FALSE(has(ids(w.rig.a().models()), "codex/llama3"));
}

TEST(OllamaWrappers, SwitchingOnWithTheServerDownLeavesTheSwitchOffAndEndsTheWatch) {
  WrapperRig w;
  w.codexCLI();
  // Nothing listens on this port, so the CLI is found but listing the models fails.
  w.ollamaAt(test::unusedLoopbackPort());
  w.make();
  w.signIn("personal");
  w.rig.a().setWrapper(OllamaWrapper::codex(), true);
  ASSERT_TRUE(w.idle());
  EXPECT_EQ(w.rig.notice(), QuvStrings::t("desktop.ollama.unreachable"));
  EXPECT_EQ(w.wrappersSetting(), std::nullopt);
  // The watch's immediate attempt finds the switch off and reports the server's connection up again.
  pumpTurns(5);
  EXPECT_FALSE(w.rig.lost("ollama.codex"));
  // The problem outlasts the end of the watch: the connection is no longer reported lost, yet the
  // wrapper still says why it could not be switched on.
  EXPECT_EQ(w.rig.a().wrapperState(OllamaWrapper::codex()).problem, QuvStrings::t("desktop.ollama.unreachable"));
}

// Both switches are already on in the settings, so the sign-in itself loads them. They fail for
// different reasons, and only the unreachable server counts as a lost connection to be retried.
TEST(OllamaWrappers, AnUnreachableServerAtSignInIsRetriedUntilItAnswers) {
  WrapperRig w;
  w.codexCLI();
  // The number is kept because the server started later must answer at the very address the
  // wrapper was given.
  const std::uint16_t port = test::unusedLoopbackPort();
  w.ollamaAt(port);
  w.rig.writeSettings(R"({"wrappers": {"codex": true, "copilot": true}})");
  w.make();
  w.signIn("personal");
  ASSERT_TRUE(w.idle());
  EXPECT_EQ(w.rig.a().wrapperState(OllamaWrapper::codex()).problem, QuvStrings::t("desktop.ollama.unreachable"));
  ASSERT_TRUE(pumpUntil([&] { return w.rig.lost("ollama.codex"); }));
  // The copilot CLI is missing: a problem of its own, not watched.
  EXPECT_TRUE(w.rig.a().wrapperState(OllamaWrapper::copilot()).problem);
  EXPECT_FALSE(w.rig.lost("ollama.copilot"));
  EXPECT_FALSE(has(ids(w.rig.a().models()), "codex/llama3"));

  auto server = WrapperRig::ollama(port);
  // The retry delay runs on the manual clock, so this wait steps the clock while it pumps events.
  ASSERT_TRUE(w.rig.pumpStepping([&] { return has(ids(w.rig.a().models()), "codex/llama3"); }));
  EXPECT_FALSE(w.rig.lost("ollama.codex"));
  EXPECT_EQ(w.rig.a().wrapperState(OllamaWrapper::codex()).problem, std::nullopt);

  // Off: the reconnector stops and the connection is up; the other switch stays.
  w.rig.a().setWrapper(OllamaWrapper::copilot(), false);
  EXPECT_EQ(w.wrappersSetting(), JSONValue(JSONObject{{"codex", true}}));
  EXPECT_FALSE(w.rig.a().ollamaWrappers->contains("copilot"));
  EXPECT_FALSE(w.rig.lost("ollama.copilot"));
}

// Warming ahead of the first message.

TEST(Warming, ABurstOfCallsWarmsOnceAfterTheLast) {
  WrapperRig w;
  int warmed = 0;
  w.rig.options.warming = [&] { ++warmed; };
  w.make();
  ManualClock& clock = w.rig.t->manualClock();
  pumpTurns(5);
  clock.advance(1s);
  pumpTurns(5);
  // Warming may already have run while the model was being set up. The second that passed above
  // lets that finish, so later counts are compared with this baseline.
  const int before = warmed;
  for (int i = 0; i < 10; ++i) {
    w.rig.a().warmWrapper();
    // Ten steps of 25 ms put the clock at 250 ms after the first call but 25 ms after the last.
    // The 270 ms that follow make 520 and 295, so a delay counted from the first call would have
    // fired by then.
    clock.advance(25ms);
    pumpTurns(3);
  }
  EXPECT_EQ(warmed, before);
  clock.advance(270ms);  // 295 ms after the last call
  pumpTurns(5);
  EXPECT_EQ(warmed, before);
  clock.advance(5ms);
  ASSERT_TRUE(pumpUntil([&] { return warmed == before + 1; }));
  // Another second shows that the nine earlier calls left no warming pending.
  clock.advance(1s);
  pumpTurns(5);
  EXPECT_EQ(warmed, before + 1);
}

TEST(Warming, AnOpenClaudeSessionStartsItsCLIAheadOfTheFirstSend) {
  WrapperRig w;
  w.claudeCLI();
  w.signedIn(true);
  w.rig.writeSettings(R"({"wrappers": {"claude": true}})");
  int warmed = 0;
  w.rig.options.warming = [&] { ++warmed; };
  w.make();
  w.signIn("personal");
  ASSERT_TRUE(w.idle());
  ASSERT_TRUE(has(ids(w.rig.a().models()), "claude-cli"));
  const std::string id = w.selectSession();
  (void)w.rig.model->state().workspace->update(id, std::string("claude-cli"), std::nullopt);
  w.rig.model->reloadSessions();
  // Starts so far, including those of the sign-in's load. Later checks compare with this number,
  // not with zero.
  const std::size_t starts = w.claudeCalls().size();

  // Not open in a tab: nothing starts.
  const int seen = warmed;
  w.rig.a().warmWrapper();
  w.rig.t->manualClock().advance(300ms);
  // The warming hook runs even when no process is started. Waiting for it proves the attempt was
  // made, so the unchanged call count below isn't just a delay that had yet to pass.
  ASSERT_TRUE(pumpUntil([&] { return warmed > seen; }));
  pumpTurns(5);
  EXPECT_EQ(w.claudeCalls().size(), starts);

  // Being open in a tab is the one thing changed between the two attempts.
  w.rig.model->state().openIDs = std::vector<std::string>{id};
  w.rig.a().warmWrapper();
  w.rig.t->manualClock().advance(300ms);
  // The pool starts one process of the CLI, which is waiting for its first turn.
  ASSERT_TRUE(pumpUntil([&] { return w.claudeCalls().size() == starts + 1; }, 30s));
  EXPECT_FALSE(w.claudeCalls().back().starts_with("--version"));
  EXPECT_FALSE(w.claudeCalls().back().starts_with("auth"));
  pid_t warm = 0;
  // The script logs its start before it writes its process id, so the file may be missing or still
  // hold an earlier process's id. It is read again on each turn, and signal 0 delivers nothing but
  // tells whether that process exists.
  ASSERT_TRUE(pumpUntil([&] {
    std::ifstream(w.control / "last.pid") >> warm;
    return warm > 0 && ::kill(warm, 0) == 0;
  }));
  // Turning any wrapper off ends every pooled process.
  w.rig.a().setWrapper(OllamaWrapper::copilot(), false);
  // An ended process either has no stat file or is a zombie until its parent collects it. The
  // state letter follows the name in parentheses, as in "1234 (claude) Z", hence the search for ")
  // Z".
  ASSERT_TRUE(pumpUntil([&] {
    std::ifstream stat("/proc/" + std::to_string(warm) + "/stat");
    std::string line;
    return !std::getline(stat, line) || line.find(") Z") != std::string::npos;
  }, 30s));
}

// Each case starts from a session that is selected, open and set to claude-cli, then changes one
// thing that must keep the CLI from starting.
TEST(Warming, NothingStartsWhenTheSessionCannotRunItsCLINow) {
  struct Case {
    std::string name;
    std::function<void(WrapperRig&, const std::string& id)> arrange;
  };
  const std::vector<Case> cases{
      {"signed out", [](WrapperRig& w, const std::string&) { w.rig.a().account = nullptr; }},
      {"running",
       [](WrapperRig& w, const std::string& id) {
         // An entry in runs under the session's id is what marks it as running; no real run is
         // started.
         w.rig.model->state().runs.modify(
             [&](auto& runs) { runs[id] = std::make_shared<SessionRun>(id, w.rig.t->clock->now()); });
       }},
      {"hooks that do not parse",
       [](WrapperRig& w, const std::string&) { w.rig.writeSettings(R"({"wrappers": {"claude": true}, "hooks": 5})"); }},
      {"an HTTP model",
       [](WrapperRig& w, const std::string& id) {
         (void)w.rig.model->state().workspace->update(id, std::string("m1"), std::nullopt);
         w.rig.model->reloadSessions();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WrapperRig w;
    w.claudeCLI();
    w.rig.writeSettings(R"({"wrappers": {"claude": true}})");
    int warmed = 0;
    w.rig.options.warming = [&] { ++warmed; };
    w.make();
    w.signIn("personal");
    ASSERT_TRUE(w.idle());
    const std::string id = w.selectSession();
    (void)w.rig.model->state().workspace->update(id, std::string("claude-cli"), std::nullopt);
    w.rig.model->reloadSessions();
    w.rig.model->state().openIDs = std::vector<std::string>{id};
    c.arrange(w, id);
    // Counted after the case is arranged, so starts caused by the arrangement itself aren't blamed
    // on the warming.
    const std::size_t starts = w.claudeCalls().size();
    const int seen = warmed;
    w.rig.a().warmWrapper();
    w.rig.t->manualClock().advance(300ms);
    // The hook shows that the delayed attempt took place. The extra turns after it give a wrongly
    // started process time to write its log line.
    ASSERT_TRUE(pumpUntil([&] { return warmed > seen; }));
    pumpTurns(20);
    EXPECT_EQ(w.claudeCalls().size(), starts);
  }
}

TEST(Warming, APreconnectSendsOneHeadToAnHTTPModelsOrigin) {
  WrapperRig w;
  test::HTTPServer endpoint;
  endpoint.setHandler([](const test::RecordedRequest&) { return test::Response{200, {}, {}}; });
  // The custom model's base URL ends in /v1, which lets the test tell a request to the origin from
  // one to the API path.
  w.rig.writeSettings(R"({"models": [{"id": "mine", "provider": "openai", "base_url": ")" + endpoint.url("/v1") +
                      R"("}]})");
  w.make();
  w.signIn("personal");
  const std::string id = w.selectSession();
  (void)w.rig.model->state().workspace->update(id, std::string("mine"), std::nullopt);
  w.rig.model->reloadSessions();
  // Unlike warmWrapper, this needs neither an open tab nor a step of the manual clock.
  w.rig.a().preconnect();
  ASSERT_TRUE(endpoint.waitForRequests(1, 10s));
  EXPECT_EQ(endpoint.requests()[0].method, "HEAD");
  // The path of the base URL is dropped: for a base ending in /v1 the request goes to "/".
  EXPECT_EQ(endpoint.requests()[0].target, "/");
}

}  // namespace
}  // namespace quv::app
