// The Codex app-server session against a stand-in CLI that plays a script of JSON-RPC lines: the opening, the
// routing of what the CLI writes, start-up failures, turns with tool calls, interrupts, and the race of every
// waiting request against its reply, time-out, stop and the end of the session.
#include "engine/agentcli/codex_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <thread>

#include "support/session_folder.h"
#include "support/session_killer.h"
#include "support/standin_cli.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::StandInCLI;
using test::TempDir;

// The CLI's lines of the opening: "initialize" (id 1) and "thread/start" (id 2) answered.
void opening(StandInCLI& cli, std::string_view threadReply = R"({"id":2,"result":{"thread":{"id":"th-1"}}})") {
  cli.await(R"("method":"initialize")")
      .say(R"({"id":1,"result":{"userAgent":"codex"}})")
      .await(R"("method":"thread/start")")
      .say(threadReply);
}

struct Rig {
  TempDir temp;
  StandInCLI cli;
  OllamaLaunch launch;
  ModelRequest request;
  CodexOptions options;

  Rig() {
    launch.path = cli.path();
    launch.model = "m1";
    launch.ollamaBase = "http://127.0.0.1:1";
    launch.directory = "/work/project";
    launch.environment = {{"LANG", "C.UTF-8"}, {"SHELL", "/bin/bash"}};
    request.system = "be brief";
    request.tools = {ToolSpec{"Bash", "runs a command", JSONObject{{"type", "object"}}},
                     ToolSpec{"web.fetch", "fetches", nullptr}};
    // Session folders are made inside the rig's own folder, so a test can list it and see whether
    // anything was left behind.
    options.temporary = temp.path();
  }
  std::expected<std::shared_ptr<CodexSession>, WrapperError> start(bool catalog = false, std::stop_token stop = {}) {
    return CodexSession::start(launch, request, catalog, stop, options);
  }
  // The lines the CLI read, each without its line feed.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::string all = cli.input();
    for (std::size_t at = 0; at < all.size();) {
      auto end = all.find('\n', at);
      // A last piece without a line feed is still being written, so it is left out.
      if (end == std::string::npos) break;
      out.push_back(all.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }
};

using Killer = test::SessionKiller<CodexSession>;

TEST(CodexSession, OpensAThreadWithNumberedRequestsInAPrivateFolder) {
  Rig rig;
  rig.request.reasoning.effort = "low";
  opening(rig.cli);
  rig.cli.await(R"("method":"turn/start")").hold();
  auto session = rig.start(true);
  ASSERT_TRUE(session) << session.error().description;
  Killer killer{*session};

  const auto dir = (*session)->folder();
  test::expectSessionFolder(dir, rig.temp.path(), "quv-codex-");
  EXPECT_EQ(test::modeOf(dir / "models.json") & 0777, 0600);
  // The process runs in the private home folder. The project's directory is only told to the CLI,
  // as cwd in "thread/start".
  EXPECT_EQ(rig.cli.directory(), dir / "home");
  auto env = rig.cli.environment();
  EXPECT_EQ(env["CODEX_HOME"], (dir / "home").string());
  EXPECT_EQ(env["PATH"], (dir / "bin").string());
  EXPECT_FALSE(env.contains("SHELL"));
  auto args = rig.cli.arguments();
  ASSERT_GE(args.size(), 4u);
  // The catalogue and the effort come as a pair after the fixed arguments, so checking the last
  // four is enough here.
  EXPECT_EQ(std::vector<std::string>(args.end() - 4, args.end()),
            (std::vector<std::string>{"-c", "model_catalog_json=\"" + (dir / "models.json").string() + "\"", "-c",
                                      "model_reasoning_effort=\"low\""}));
  EXPECT_EQ((*session)->thread(), "th-1");

  ASSERT_TRUE((*session)->sendText("hi"));
  ASSERT_TRUE(rig.cli.waitForInput("turn/start"));
  const auto tools = codex_cli::tools(rig.request.tools).declarations;
  // Requests take the ids 1, 2 and 3 in the order they are sent. "initialized" is a notification,
  // so it has no id and uses up no number.
  const std::vector<std::string> expected{
      R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{"experimentalApi":true},)"
      R"("clientInfo":{"name":"quv","version":"1"}}})",
      R"({"jsonrpc":"2.0","method":"initialized","params":{}})",
      R"({"id":2,"jsonrpc":"2.0","method":"thread/start","params":{"approvalPolicy":"never",)"
      R"("baseInstructions":"be brief","cwd":"/work/project","dynamicTools":)" +
          JSONValue(tools).jsonString() + R"(,"environments":[],"ephemeral":true,"sandbox":"read-only"}})",
      R"({"id":3,"jsonrpc":"2.0","method":"turn/start","params":{"input":[{"text":"hi","type":"text"}],)"
      R"("threadId":"th-1"}})",
  };
  EXPECT_EQ(rig.lines(), expected);

  // The thread got its tools in "thread/start", so setTools accepts only the same list. A refused
  // list changes nothing: the original one is accepted again afterwards.
  EXPECT_TRUE((*session)->setTools(rig.request.tools));
  auto more = rig.request.tools;
  more.push_back(ToolSpec{"Read", "reads", nullptr});
  EXPECT_FALSE((*session)->setTools(more));
  EXPECT_TRUE((*session)->setTools(rig.request.tools));

  EXPECT_FALSE((*session)->isDead());
  (*session)->kill();
  (*session)->kill();
  // The second kill has no further effect, and the session's folder is gone when kill returns.
  EXPECT_TRUE((*session)->isDead());
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(CodexSession, RoutesRepliesNotificationsAndRefusesOtherRequests) {
  Rig rig;
  opening(rig.cli);
  // The stray lines must neither end the session nor reach the turn. Text that is no JSON, an
  // array, and replies with id 99 or 1.5 are skipped. A null id counts as no id, so that line is
  // taken as a notification and its "a" is part of the answer.
  rig.cli.await(R"("method":"turn/start")")
      .say("not json")
      .say("[1]")
      .say(R"({"id":7,"method":"config/read","params":{}})")
      .say(R"({"id":99,"result":{}})")        // a reply nobody waits for
      .say(R"({"id":1.5,"result":{}})")       // no whole id
      .say(R"({"id":3,"result":{"turn":{"id":"t-1"}}})")
      .say(R"({"id":null,"method":"item/agentMessage/delta","params":{"delta":"a"}})")
      .say(R"({"result":"neither"})")
      .say(R"({"method":"item/agentMessage/delta","params":{"delta":"b"}})")
      .say(R"({"method":"turn/completed","params":{"turn":{"id":"t-1","status":"completed"}}})")
      .hold();
  auto session = rig.start();
  ASSERT_TRUE(session) << session.error().description;
  Killer killer{*session};
  ASSERT_TRUE((*session)->sendText("hi"));
  std::vector<ProviderEvent> emitted;
  auto step = (*session)->turn([&](ProviderEvent e) { emitted.push_back(std::move(e)); }, {});
  ASSERT_TRUE(step) << step.error().description;
  // The deltas are emitted one at a time but joined into a single text block for the step.
  EXPECT_EQ(step->blocks, (std::vector<Block>{TextBlock{"ab"}}));
  EXPECT_EQ(emitted, (std::vector<ProviderEvent>{ProviderEvent::textDelta("a"), ProviderEvent::textDelta("b")}));
  ASSERT_TRUE(rig.cli.waitForInput("quv: not allowed"));
  // A request the session does not serve still gets an answer, with JSON-RPC's "method not found"
  // code and the CLI's own id, so the CLI does not wait for it forever.
  EXPECT_EQ(rig.lines().back(), R"({"error":{"code":-32601,"message":"quv: not allowed"},"id":7,"jsonrpc":"2.0"})");
}

TEST(CodexSession, AFailedTurnStartFailsTheNextTurn) {
  Rig rig;
  opening(rig.cli);
  // The opening used ids 1 and 2, so the two turns are numbered 3 and 4, and each error has to
  // find its own turn.
  rig.cli.await(R"("id":3,"jsonrpc":"2.0","method":"turn/start")")
      .say(R"({"id":3,"error":{"code":-32600,"message":"M"}})")
      .await(R"("id":4,"jsonrpc":"2.0","method":"turn/start")")
      .say(R"({"id":4,"error":{"code":-32600}})")
      .hold();
  auto session = rig.start();
  ASSERT_TRUE(session) << session.error().description;
  Killer killer{*session};
  for (const char* expected : {"codex wrapper: turn/start: M", "codex wrapper: turn/start: failed"}) {
    // sendText succeeds although the CLI refuses the turn, because it does not wait for the reply.
    // The error comes out of the next call to turn and is used up there, so the second round
    // reports its own error, with "failed" standing in for the absent message.
    ASSERT_TRUE((*session)->sendText("hi"));
    auto step = (*session)->turn({}, {});
    ASSERT_FALSE(step);
    EXPECT_EQ(step.error().description, expected);
  }
}

TEST(CodexSession, StartFailures) {
  {
    // No answer: the time-out's text, and no wait for the process to end.
    Rig rig;
    rig.cli.hold();
    ManualClock clock(ManualClock::Sleeps::wait);
    TimerService timers(clock);
    // A clock of its own for the wait at the process's end, so its sleep count can show that a
    // time-out kills the CLI without waiting for it to exit.
    ManualClock exitClock;
    rig.options.timers = &timers;
    rig.options.clock = &exitClock;
    rig.options.openTimeout = 1;
    // start blocks until the opening is over, so it runs on another thread while this one moves
    // the clock.
    auto started = std::async(std::launch::async, [&] { return rig.start(); });
    // Once the request is out, its timer may still not be set. The clock is therefore moved again
    // and again until start returns, not just once by the time-out.
    ASSERT_TRUE(rig.cli.waitForInput("initialize"));
    while (started.wait_for(10ms) != std::future_status::ready) clock.advance(1s);
    auto session = started.get();
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().description, "codex wrapper: initialize: no answer in 1s");
    EXPECT_EQ(exitClock.sleepCalls(), 0u);
    EXPECT_FALSE(CodexSession::catalogRefused(session.error()));
    EXPECT_EQ(test::namesIn(rig.temp.path()), std::vector<std::string>{});
  }
  {
    // A thread/start answer without a thread, from a CLI that goes on running.
    Rig rig;
    // An empty thread id is as useless as a missing one: later requests must name the thread, so
    // the opening fails.
    opening(rig.cli, R"({"id":2,"result":{"thread":{"id":""}}})");
    rig.cli.hold();
    ManualClock exitClock;
    rig.options.clock = &exitClock;
    auto session = rig.start();
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().description, "codex wrapper: no thread");
    EXPECT_EQ(test::namesIn(rig.temp.path()), std::vector<std::string>{});
  }
  {
    // An error answer.
    Rig rig;
    rig.cli.await("initialize").say(R"({"id":1,"error":{"code":1,"message":"no"}})").hold();
    ManualClock exitClock;
    rig.options.clock = &exitClock;
    auto session = rig.start();
    ASSERT_FALSE(session);
    // The text is built from the method and the error's message, "initialize" and "no".
    EXPECT_EQ(session.error().description, "codex wrapper: initialize: no");
  }
  {
    // No program.
    Rig rig;
    rig.launch.path = (rig.temp.path() / "missing").string();
    auto session = rig.start();
    ASSERT_FALSE(session);
    // A program that cannot be started is reported with the system's error text, and the folder
    // made for the session is removed again.
    EXPECT_EQ(session.error().description, "codex wrapper: start: No such file or directory");
    EXPECT_EQ(test::namesIn(rig.temp.path()), std::vector<std::string>{});
  }
  {
    // A CLI that refuses the catalogue and exits: its error output is the failure.
    Rig rig;
    rig.request.reasoning.effort = "low";
    // The message goes to error output and the process exits without answering, so the waiting
    // "initialize" fails with that output, its line feed trimmed.
    rig.cli.await("initialize").complain("Error: unknown configuration key model_catalog_json\n").exit(1);
    auto session = rig.start(true);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().description,
              "codex wrapper: Codex CLI stopped: Error: unknown configuration key model_catalog_json");
    EXPECT_TRUE(CodexSession::catalogRefused(session.error()));
    EXPECT_EQ(test::namesIn(rig.temp.path()), std::vector<std::string>{});
  }
  {
    // A stop while the opening waits.
    Rig rig;
    rig.cli.hold();
    std::stop_source stop;
    auto started = std::async(std::launch::async, [&] { return rig.start(false, stop.get_token()); });
    // Waiting for the request first makes sure the stop meets a call that is waiting for its
    // reply, not a start that has yet to begin.
    ASSERT_TRUE(rig.cli.waitForInput("initialize"));
    stop.request_stop();
    auto session = started.get();
    ASSERT_FALSE(session);
    EXPECT_TRUE(session.error().isCancellation());
  }
}

TEST(CodexSession, CatalogueRefusalIsAStoppedCLINamingTheOption) {
  // The kind tells a stopped CLI, never the text: an answer that reads like one is not.
  const std::pair<WrapperError, bool> cases[] = {
      {WrapperError{"codex wrapper: initialize: no answer in 30s"}, false},
      {WrapperError::cliStopped("codex wrapper: Codex CLI stopped: error: bad config"), false},
      {WrapperError::cliStopped("codex wrapper: Codex CLI stopped: unknown key model_catalog_json"), true},
      {WrapperError{"codex wrapper: initialize: model_catalog_json"}, false},
      {WrapperError{"codex wrapper: Codex CLI stopped: unknown key model_catalog_json"}, false},
  };
  // Both conditions are needed: the error is of the kind made by cliStopped, and its text names
  // model_catalog_json. The third and the last case have the same text, but only the third has the
  // kind.
  for (const auto& [error, refused] : cases) {
    EXPECT_EQ(CodexSession::catalogRefused(error), refused) << error.description;
  }
}

TEST(CodexSession, ToolCallsGoBackToTheWorkbenchAndTheirAnswersToTheCLI) {
  Rig rig;
  opening(rig.cli);
  // One CLI turn is read as three steps: a tool call ends a step, and the CLI goes on only after
  // its answer. The script waits for each answer before it writes more, so the recorded lines are
  // complete when the last step returns.
  rig.cli.await(R"("method":"turn/start")")
      .say(R"({"id":3,"result":{"turn":{"id":"t-1"}}})")
      .say(R"({"method":"item/agentMessage/delta","params":{"delta":"let me look"}})")
      .say(R"({"id":0,"method":"item/tool/call","params":{"callId":"call_1","tool":"web_fetch","arguments":{"url":"x"}}})")
      .await(R"("id":0)")
      .say(R"({"method":"thread/tokenUsage/updated","params":{"tokenUsage":{"last":{"inputTokens":11,"outputTokens":3}}}})")
      .say(R"({"id":"s-1","method":"item/tool/call","params":{"callId":"call_2","tool":"Bash","arguments":{}}})")
      .await(R"("id":"s-1")")
      .say(R"({"method":"item/agentMessage/delta","params":{"delta":"done"}})")
      .say(R"({"method":"turn/completed","params":{"turn":{"id":"t-1","status":"completed"}}})")
      .hold();
  auto session = rig.start();
  ASSERT_TRUE(session) << session.error().description;
  Killer killer{*session};
  ASSERT_TRUE((*session)->sendText("hi"));

  auto first = (*session)->turn({}, {});
  ASSERT_TRUE(first) << first.error().description;
  // The CLI calls the tool by its converted name, web_fetch; the block carries the name from the
  // request, web.fetch.
  EXPECT_EQ(first->blocks, (std::vector<Block>{TextBlock{"let me look"},
                                               ToolUseBlock{"call_1", "web.fetch", JSONObject{{"url", "x"}}}}));
  // The usage line comes only after the first answer, so its 11 input tokens count for the second
  // step and are not carried into the third.
  EXPECT_EQ(first->usage, Usage{});
  (*session)->answer({{"never-asked", "x", false}, {"call_1", "", false}});

  auto second = (*session)->turn({}, {});
  ASSERT_TRUE(second) << second.error().description;
  EXPECT_EQ(second->blocks, (std::vector<Block>{ToolUseBlock{"call_2", "Bash", JSONObject{}}}));
  EXPECT_EQ(second->usage.inputTokens, 11);
  (*session)->answer({{"call_2", "failed: 1", true}, {"call_2", "again", false}});

  auto last = (*session)->turn({}, {});
  ASSERT_TRUE(last) << last.error().description;
  EXPECT_EQ(last->blocks, (std::vector<Block>{TextBlock{"done"}}));
  EXPECT_EQ(last->usage, Usage{});

  const auto lines = rig.lines();
  // Four lines from the opening and the turn's start, then two answers. The answer to
  // "never-asked" matches no open call and the second one to call_2 comes after its call was
  // closed, so neither writes a line.
  ASSERT_EQ(lines.size(), 6u);
  // An answer finds its call by callId but is sent with the id of the CLI's request, a number or a
  // string as it came. An empty output becomes "(no output)", and success is the opposite of the
  // answer's error flag.
  EXPECT_EQ(lines[4], R"j({"id":0,"jsonrpc":"2.0","result":{"contentItems":[{"text":"(no output)","type":"inputText"}],)j"
                      R"("success":true}})");
  EXPECT_EQ(lines[5], R"({"id":"s-1","jsonrpc":"2.0","result":{"contentItems":[{"text":"failed: 1","type":"inputText"}],)"
                      R"("success":false}})");
}

TEST(CodexSession, InterruptRefusesPendingCallsAndWaitsForItsTurnsEnd) {
  Rig rig;
  opening(rig.cli);
  // The refused interrupt takes id 3, so the turn starts with 4 and the interrupt is 5.
  rig.cli.await(R"("method":"turn/start")")
      .say(R"({"id":4,"result":{"turn":{"id":"t-1"}}})")
      .say(R"({"id":0,"method":"item/tool/call","params":{"callId":"call_1","tool":"Bash","arguments":{}}})")
      .await(R"("method":"turn/interrupt")")
      .say(R"({"id":"s-9","method":"item/tool/call","params":{"callId":"call_2","tool":"Bash","arguments":{}}})")
      .say(R"({"method":"turn/completed","params":{"turn":{"id":"t-0","status":"completed"}}})")
      .await(R"("id":"s-9")")
      .say(R"({"id":5,"result":{}})")
      .say(R"({"method":"turn/completed","params":{"turn":{"id":"t-1","status":"interrupted"}}})")
      .await(R"("method":"turn/start")")
      .say(R"({"method":"turn/completed","params":{"turn":{"id":"t-2","status":"completed"}}})")
      .hold();
  auto session = rig.start();
  ASSERT_TRUE(session) << session.error().description;
  Killer killer{*session};

  // No turn is running, so the call fails without writing a line, but it has already taken a
  // request number.
  auto none = (*session)->interrupt({});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().description, "codex wrapper: no turn to interrupt");

  ASSERT_TRUE((*session)->sendText("hi"));
  auto step = (*session)->turn({}, {});
  ASSERT_TRUE(step) << step.error().description;
  // The interrupt refuses call_1, which is open, and also call_2, which arrives while it waits.
  // The end of t-0 is another turn's and is passed over; only the end of t-1 lets it return.
  auto interrupted = (*session)->interrupt({});
  ASSERT_TRUE(interrupted) << interrupted.error().description;
  (*session)->answer({{"call_1", "late", false}});  // refused already: nothing more is sent

  auto lines = rig.lines();
  // Opening and turn start make four lines, the interrupt the fifth and the two refusals the rest.
  // The late answer to call_1 adds none.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[4], R"({"id":5,"jsonrpc":"2.0","method":"turn/interrupt","params":{"threadId":"th-1","turnId":"t-1"}})");
  const std::string refusal =
      R"(,"jsonrpc":"2.0","result":{"contentItems":[{"text":"interrupted by the user","type":"inputText"}],"success":false}})";
  EXPECT_EQ(lines[5], R"({"id":0)" + refusal);
  EXPECT_EQ(lines[6], R"({"id":"s-9")" + refusal);

  ASSERT_TRUE((*session)->sendText("again"));
  auto next = (*session)->turn({}, {});
  ASSERT_TRUE(next) << next.error().description;
  // The session stays usable after an interrupt, and nothing of the old turn leaks into the new
  // one. This turn ends on its completion alone, as the script gives no reply to its "turn/start".
  EXPECT_EQ(next->blocks, std::vector<Block>{});
}

TEST(CodexSession, AStoppedTurnLeavesTheEventsToTheInterrupt) {
  Rig rig;
  opening(rig.cli);
  rig.cli.await(R"("method":"turn/start")")
      .say(R"({"id":3,"result":{"turn":{"id":"t-1"}}})")
      .await(R"("method":"turn/interrupt")")
      .say(R"({"method":"turn/completed","params":{"turn":{"id":"t-1","status":"interrupted"}}})")
      .hold();
  auto session = rig.start();
  ASSERT_TRUE(session) << session.error().description;
  Killer killer{*session};
  ASSERT_TRUE((*session)->sendText("hi"));
  ASSERT_TRUE(rig.cli.waitForInput("turn/start"));

  // Nothing comes until the interrupt, so only the stop can end the turn.
  std::stop_source stop;
  auto reading = std::async(std::launch::async, [&] { return (*session)->turn({}, stop.get_token()); });
  // A future that is not ready after 50 ms shows that the turn is really waiting, so the stop
  // below is what ends it.
  EXPECT_EQ(reading.wait_for(50ms), std::future_status::timeout);
  const auto stoppedAt = std::chrono::steady_clock::now();
  stop.request_stop();
  auto step = reading.get();
  const auto took = std::chrono::steady_clock::now() - stoppedAt;
  ASSERT_FALSE(step);
  EXPECT_TRUE(step.error().isCancellation());
  // The time is only recorded for the test report; no limit is checked, so a slow machine does not
  // fail the test.
  RecordProperty("stopped_turn_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_FALSE((*session)->isDead());

  // The reply to "turn/start" may still be on its way: the interrupt needs the turn's id.
  std::expected<void, WrapperError> interrupted;
  // At most 1000 tries with 5 ms between them, about 5 seconds. Any other error leaves the loop at
  // once and fails the assertion below. The script answers with the turn's end only, so that alone
  // completes the interrupt.
  for (int tries = 0; tries < 1000; ++tries) {
    interrupted = (*session)->interrupt({});
    if (interrupted || interrupted.error().description != "codex wrapper: no turn to interrupt") break;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(interrupted) << interrupted.error().description;
}

TEST(CodexSession, KillFailsWaitingCallsWithTheErrorTail) {
  Rig rig;
  opening(rig.cli);
  rig.cli.await(R"("method":"slow")").complain("bye\n").hold();
  auto session = rig.start();
  ASSERT_TRUE(session) << session.error().description;
  // The call waits on its own thread with a time-out of 30 seconds, long enough that the kill is
  // what ends it.
  auto waiting = std::async(std::launch::async, [&] { return (*session)->call("slow", JSONObject{}, 30); });
  // The error output arrives on its own path, so the test polls for it, up to 2000 times 5 ms. A
  // kill before it arrived could leave "bye" out of the error.
  for (int tries = 0; tries < 2000 && (*session)->process().stderrText() != "bye"; ++tries) std::this_thread::sleep_for(5ms);
  ASSERT_EQ((*session)->process().stderrText(), "bye");
  const auto dir = (*session)->folder();
  (*session)->kill();
  auto answer = waiting.get();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().description, "codex wrapper: Codex CLI stopped: bye");
  EXPECT_FALSE(std::filesystem::exists(dir));
  // A dead session fails new calls and turns too, with the same opening words, instead of letting
  // them wait for their time-out.
  auto after = (*session)->call("later", JSONObject{}, 30);
  ASSERT_FALSE(after);
  EXPECT_TRUE(after.error().description.starts_with("codex wrapper: Codex CLI stopped"));
  auto turn = (*session)->turn({}, {});
  ASSERT_FALSE(turn);
  EXPECT_TRUE(turn.error().description.starts_with("codex wrapper: Codex CLI stopped"));
}

// A CLI that answers every request at once: "thread/start" with a thread, anything else with an empty reply.
std::string echoCLI(const TempDir& dir) {
  // The first rule copies the id out of a "thread/start" line into a reply with a thread and skips
  // the second rule. The second cuts a line at its method, so
  // {"id":3,"jsonrpc":"2.0","method":"ping",...} comes back as {"id":3,"jsonrpc":"2.0"}. It relies
  // on the id being the first key. Without -u the replies would sit in a buffer, and exec makes
  // sed the very process the session started.
  const auto path = dir.write("echo-cli",
                              "#!/bin/sh\nexec /bin/sed -u"
                              " -e '/\"method\":\"thread\\/start\"/{s/^{\"id\":\\([0-9]*\\),.*$/"
                              "{\"id\":\\1,\"result\":{\"thread\":{\"id\":\"t\"}}}/;b}'"
                              " -e 's/,\"method\".*$/}/'\n");
  ::chmod(path.c_str(), 0755);
  return path.string();
}

TEST(CodexSession, EveryCallEndsOnceWhateverComesFirst) {
  Rig rig;
  rig.launch.path = echoCLI(rig.temp);
  TimerService timers;
  rig.options.timers = &timers;
  auto session = rig.start();
  ASSERT_TRUE(session) << session.error().description;
  const auto dir = (*session)->folder();

  // 8 threads with 125 calls each make 1000 calls, and the kill comes when 500 of them have
  // finished.
  constexpr int kThreads = 8;
  constexpr int kCalls = 125;
  std::atomic<int> answered{0}, timedOut{0}, cancelled{0}, stopped{0}, other{0};
  std::atomic<int> started{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        std::stop_source stop;
        std::thread stopper;
        // Every third call also races a stop from another thread, which may come before, during or
        // after the wait.
        if (i % 3 == 1) stopper = std::thread([&stop] { stop.request_stop(); });
        // Even calls time out after 1 ms and can lose against the reply or win; odd ones have 30
        // seconds, so the reply, the stop or the kill decides them.
        auto result = (*session)->call("ping", JSONObject{}, i % 2 == 0 ? 0.001 : 30, stop.get_token());
        // The stopper refers to this round's stop source, so it must be joined before the source
        // goes out of scope.
        if (stopper.joinable()) stopper.join();
        if (result) {
          ++answered;
        } else if (result.error().isCancellation()) {
          ++cancelled;
        } else if (result.error().description == "codex wrapper: ping: no answer in 0s") {
          // The time-out of 0.001 seconds is printed in the message as 0s.
          ++timedOut;
        } else if (result.error().description.starts_with("codex wrapper: Codex CLI stopped") ||
                   result.error().description == "codex wrapper: the CLI is not running") {
          ++stopped;
        } else {
          ++other;
          ADD_FAILURE() << result.error().description;
        }
        // Counts finished calls. The atomic increment gives each value to one thread only, so
        // exactly one caller kills the session while others may still be waiting.
        if (++started == kThreads * kCalls / 2) (*session)->kill();
      }
    });
  }
  for (auto& caller : callers) caller.join();
  // Each call lands in one of the counts, so a sum of 1000 shows that none was lost and none hung.
  EXPECT_EQ(answered.load() + timedOut.load() + cancelled.load() + stopped.load(), kThreads * kCalls);
  EXPECT_EQ(other.load(), 0);
  // About half of the calls come after the kill, and those without a stop or a short time-out have
  // no other way to end.
  EXPECT_GT(stopped.load(), 0);
  EXPECT_TRUE((*session)->isDead());
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
}  // namespace quv
