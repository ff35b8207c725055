// The Copilot CLI session against a stand-in CLI that plays a script of Content-Length frames: the opening and its
// failures, the routing of what the CLI writes (its own requests, permission requests, tool-call announcements and
// events), turns with tool calls, interrupts, and the end of the process.
#include "engine/agentcli/copilot_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "engine/agentcli/copilot_cli.h"
#include "engine/base/ids.h"
#include "support/session_folder.h"
#include "support/session_killer.h"
#include "support/standin_cli.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::StandInCLI;
using test::TempDir;

// The length counts the bytes of the body alone, not the header or the blank line after it: "[1]"
// becomes "Content-Length: 3", an empty line, then the three bytes.
std::string frame(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The CLI's reply to our request `id` with the given member ("result":... or "error":...).
std::string reply(std::string_view id, std::string_view member) {
  // The member is pasted in as raw JSON, so a caller can also send malformed answers, such as an
  // error that is a plain string.
  return frame(R"({"id":")" + std::string(id) + R"(","jsonrpc":"2.0",)" + std::string(member) + "}");
}

// A session event of the session "r1" (or of `session`).
std::string event(std::string_view type, std::string_view data, std::string_view session = "r1",
                  std::string_view extra = "") {
  // `extra` lands inside the event object, right after its type, so it must begin with a comma, as
  // in `,"agentId":"sub"`.
  return frame(R"({"jsonrpc":"2.0","method":"session.event","params":{"event":{"data":)" + std::string(data) +
               R"(,"type":")" + std::string(type) + "\"" + std::string(extra) + R"(},"sessionId":")" +
               std::string(session) + R"("}})");
}

// What our request `id` of `method` starts with on the wire.
std::string request(std::string_view id, std::string_view method) {
  // This is a prefix of the body, without params or closing brace. It relies on the members being
  // written in the order id, jsonrpc, method. The closing quote after the method keeps "connect"
  // from matching a longer name.
  return R"({"id":")" + std::string(id) + R"(","jsonrpc":"2.0","method":")" + std::string(method) + "\"";
}

// The session id is r1; "connect", "session.create" and "session.options.update" are r2, r3 and r4.
void opening(StandInCLI& cli) {
  // Each reply is written after its request has been read, because a reply to an id that isn't
  // waiting would be dropped. A test that starts with this script finds its first own request
  // under r5.
  cli.await(request("r2", "connect"))
      .write(reply("r2", R"("result":{"protocolVersion":3})"))
      .await(request("r3", "session.create"))
      .write(reply("r3", R"("result":{"sessionId":"r1"})"))
      .await(request("r4", "session.options.update"))
      .write(reply("r4", R"("result":{})"));
}

struct Rig {
  TempDir temp;
  TempDir project;
  StandInCLI cli;
  OllamaLaunch launch;
  ModelRequest request;
  CopilotOptions options;
  // Shared with the id callback, so the count lives as long as any copy of that callback. It is
  // atomic because some tests run open() or interrupt() on another thread.
  std::shared_ptr<std::atomic<int>> counter = std::make_shared<std::atomic<int>>(0);

  Rig() {
    launch.path = cli.path();
    launch.model = "m1";
    launch.ollamaBase = "http://127.0.0.1:1";
    launch.directory = project.path();
    // SHELL is there to be filtered out, and HOME to be kept.
    launch.environment = {{"LANG", "C.UTF-8"}, {"SHELL", "/bin/bash"}, {"HOME", "/home/u"}};
    request.system = "be brief";
    request.tools = {ToolSpec{"Bash", "runs a command", JSONObject{{"type", "object"}}}};
    options.temporary = temp.path();
    // The count goes up before it is used, so the first id is "r1". The session takes it for
    // itself, and the requests follow from "r2" on.
    options.newID = [counter = counter] { return "r" + std::to_string(++*counter); };
  }
  // Makes and opens a session in one go. When the opening fails the session is killed here, which
  // removes its folder, and the caller gets the opening's error. A test that needs the session
  // after a failed opening has to call make() and open() itself.
  std::expected<std::shared_ptr<CopilotSession>, WrapperError> start() {
    auto session = CopilotSession::make(launch, request, options);
    if (!session) return session;
    if (auto opened = (*session)->open(launch, request); !opened) {
      (*session)->kill();
      return std::unexpected(opened.error());
    }
    return session;
  }
  // The bodies the CLI read.
  std::vector<std::string> sent() const {
    // A new reader takes the whole input from its first byte, so each call returns all the bodies
    // so far and not just those since the last call.
    FrameReader reader;
    return reader.feed(cli.input());
  }
  bool sentBody(std::string_view text) const {
    return cli.waitForInput(text);
  }
};

using Killer = test::SessionKiller<CopilotSession>;

// A full life of a session: the private folder, the process's arguments and environment, the three
// opening requests, and the cleanup. Both "bin" and "home" lie inside the session's folder, so
// removing that folder takes them along.
TEST(CopilotSession, OpensTheSessionItNamesInAPrivateFolder) {
  Rig rig;
  // The script has to be in place before start(), which blocks until the opening has been
  // answered.
  opening(rig.cli);
  rig.cli.hold();
  auto session = rig.start();
  ASSERT_TRUE(session) << session.error().description;
  Killer killer{*session};

  const auto dir = (*session)->folder();
  test::expectSessionFolder(dir, rig.temp.path(), "quv-copilot-");
  EXPECT_EQ(test::modeOf(dir / "bin") & 0777, 0700);
  EXPECT_EQ(rig.cli.directory(), rig.project.path());
  EXPECT_EQ(rig.cli.arguments(), copilot_cli::args());
  auto env = rig.cli.environment();
  EXPECT_EQ(env["COPILOT_HOME"], (dir / "home").string());
  EXPECT_EQ(env["HOME"], "/home/u");
  EXPECT_EQ(env["PATH"], (dir / "bin").string());
  EXPECT_FALSE(env.contains("SHELL"));

  const std::vector<std::string> expected{
      R"({"id":"r2","jsonrpc":"2.0","method":"connect","params":{"supportedTaskKinds":["agent","client","shell"]}})",
      R"({"id":"r3","jsonrpc":"2.0","method":"session.create","params":)" +
          copilot_cli::createParams("r1", rig.launch, rig.project.path().string(), rig.request).jsonString() + "}",
      R"({"id":"r4","jsonrpc":"2.0","method":"session.options.update","params":)" +
          copilot_cli::optionsUpdate("r1").jsonString() + "}",
  };
  // Compared as whole bodies, so the order of the requests, their ids and the order of their
  // members all count, and nothing else may have been sent.
  EXPECT_EQ(rig.sent(), expected);

  // The tools went out with session.create. The same list is accepted again, but a change to a
  // single description is refused.
  EXPECT_TRUE((*session)->setTools(rig.request.tools));
  auto changed = rig.request.tools;
  changed[0].description = "runs";
  EXPECT_FALSE((*session)->setTools(changed));

  EXPECT_FALSE((*session)->isDead());
  (*session)->kill();
  (*session)->kill();
  // The second kill() in a row must do nothing harmful. After it the session is dead and its
  // folder is gone.
  EXPECT_TRUE((*session)->isDead());
  EXPECT_FALSE(std::filesystem::exists(dir));
  // A call on a killed session must return an error rather than wait out its 30 seconds.
  auto after = (*session)->call("ping", JSONObject{}, 30);
  ASSERT_FALSE(after);
  EXPECT_TRUE(after.error().description.starts_with("copilot wrapper: Copilot CLI stopped")) << after.error().description;
}

// Without an id callback the session makes its own ids. The session id and the request ids are
// lower-case UUIDs, while the folder's name carries an upper-case one.
TEST(CopilotSession, IDsAreFreshUUIDsAndTheFolderTheUpperCaseForm) {
  Rig rig;
  rig.cli.await(R"("method":"connect")").hold();
  rig.options.newID = nullptr;
  auto session = CopilotSession::make(rig.launch, rig.request, rig.options);
  ASSERT_TRUE(session) << session.error().description;
  Killer killer{*session};
  EXPECT_TRUE(ids::isCanonicalLowerUUID((*session)->sessionID())) << (*session)->sessionID();
  const std::string folder = (*session)->folder().filename().string();
  const std::string uuid = folder.substr(std::string("quv-copilot-").size());
  std::string lower = uuid;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char may hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Two checks in one: the lowered form is a well-formed UUID, and it differs from the name, so
  // the name did contain upper-case letters.
  EXPECT_TRUE(ids::isCanonicalLowerUUID(lower) && lower != uuid) << folder;
  // The script gives "connect" no answer, so open() would block this thread; it runs on another
  // one until kill() ends it.
  auto opening = std::async(std::launch::async, [&] { return (*session)->open(rig.launch, rig.request); });
  ASSERT_TRUE(rig.cli.waitForInput(R"("method":"connect")"));
  auto bodies = rig.sent();
  ASSERT_EQ(bodies.size(), 1u);
  auto parsed = JSONValue::parse(bodies[0]);
  ASSERT_TRUE(parsed);
  auto id = parsed->find("id")->asString();
  // asString() gives a pointer that is null for anything but a string, so it is checked before it
  // is read.
  ASSERT_NE(id, nullptr);
  EXPECT_TRUE(ids::isCanonicalLowerUUID(*id));
  EXPECT_NE(*id, (*session)->sessionID());
  (*session)->kill();
  auto opened = opening.get();
  // kill() has to wake a request that is still waiting and hand it the "stopped" error; otherwise
  // get() above would hang until the time limit.
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().description.starts_with("copilot wrapper: Copilot CLI stopped"));
}

// Each case scripts one way the opening can go and names the exact error, or none. The error texts
// begin with the step that failed, so they also show how far the opening got.
TEST(CopilotSession, OpeningOutcomes) {
  struct Case {
    const char* name;
    std::function<void(StandInCLI&)> script;
    std::string error;  // empty: it opens
  };
  // The end of a successful opening. `first` is the number of the session.create request: a ping
  // after "connect" uses up r3, which moves session.create to r4 and the options update to r5.
  // `created` is the reply's member. The options update counts as accepted even with a null
  // result.
  auto rest = [](StandInCLI& cli, int first, std::string_view created) {
    const std::string create = "r" + std::to_string(first);
    const std::string options = "r" + std::to_string(first + 1);
    cli.await(request(create, "session.create"))
        .write(reply(create, created))
        .await(request(options, "session.options.update"))
        .write(reply(options, R"("result":null)"));
  };
  const std::vector<Case> cases{
      {"connect unknown: ping",
       [&](StandInCLI& cli) {
         // The code -32601 says that the method is unknown, so the version is asked for with
         // "ping" instead. A session.create result without a session id is accepted.
         cli.await(request("r2", "connect"))
             .write(reply("r2", R"("error":{"code":-32601,"message":"nope"})"))
             .await(request("r3", "ping"))
             .write(reply("r3", R"("result":{"protocolVersion":3})"));
         rest(cli, 4, R"("result":{})");
       },
       ""},
      {"connect unhandled: ping",
       [&](StandInCLI& cli) {
         // Here the code says nothing, and the message "Unhandled method connect" alone leads to
         // the ping. The version 3.0 counts as 3, and an empty session id is treated like a
         // missing one.
         cli.await(request("r2", "connect"))
             .write(reply("r2", R"("error":{"code":1,"message":"Unhandled method connect"})"))
             .await(request("r3", "ping"))
             .write(reply("r3", R"("result":{"protocolVersion":3.0})"));
         rest(cli, 4, R"("result":{"sessionId":""})");
       },
       ""},
      {"ping refused too",
       [&](StandInCLI& cli) {
         // There is no further fallback after the ping, so its own message becomes the error.
         cli.await(request("r2", "connect"))
             .write(reply("r2", R"("error":{"code":-32601,"message":"nope"})"))
             .await(request("r3", "ping"))
             .write(reply("r3", R"("error":{"code":-32601,"message":"no ping"})"));
       },
       "copilot wrapper: ping: no ping"},
      {"connect fails otherwise",
       [](StandInCLI& cli) {
         // Any other error on "connect" ends the opening at once, without a ping.
         cli.await(request("r2", "connect")).write(reply("r2", R"("error":{"code":-32000,"message":"boom"})"));
       },
       "copilot wrapper: connect: boom"},
      {"an error without a message",
       [](StandInCLI& cli) { cli.await(request("r2", "connect")).write(reply("r2", R"("error":"bad")")); },
       "copilot wrapper: connect: failed"},
      {"version 2",
       [](StandInCLI& cli) { cli.await(request("r2", "connect")).write(reply("r2", R"("result":{"protocolVersion":2})")); },
       "copilot wrapper: SDK protocol version mismatch: Copilot CLI speaks 2, quv 3"},
      {"version 3.5",
       [](StandInCLI& cli) {
         // A fractional version isn't rounded: 3.5 is reported as "none", just like a missing one.
         cli.await(request("r2", "connect")).write(reply("r2", R"("result":{"protocolVersion":3.5})"));
       },
       "copilot wrapper: SDK protocol version mismatch: Copilot CLI speaks none, quv 3"},
      {"no version",
       [](StandInCLI& cli) { cli.await(request("r2", "connect")).write(reply("r2", R"("result":{})")); },
       "copilot wrapper: SDK protocol version mismatch: Copilot CLI speaks none, quv 3"},
      {"another session",
       [&](StandInCLI& cli) {
         // A session id in the reply must be the one the session asked for, r1 here; a different
         // one fails the opening.
         cli.await(request("r2", "connect")).write(reply("r2", R"("result":{"protocolVersion":3})"));
         cli.await(request("r3", "session.create")).write(reply("r3", R"("result":{"sessionId":"X"})"));
       },
       "copilot wrapper: session: the CLI made session X"},
      {"options refused",
       [&](StandInCLI& cli) {
         // Even the last step counts: the session exists by then, but a refused options update
         // still fails the opening.
         cli.await(request("r2", "connect")).write(reply("r2", R"("result":{"protocolVersion":3})"));
         cli.await(request("r3", "session.create"))
             .write(reply("r3", R"("result":{})"))
             .await(request("r4", "session.options.update"))
             .write(reply("r4", R"("error":{"message":"no options"})"));
       },
       "copilot wrapper: session.options.update: no options"},
  };
  for (const auto& c : cases) {
    Rig rig;
    c.script(rig.cli);
    rig.cli.hold();
    auto session = rig.start();
    if (c.error.empty()) {
      EXPECT_TRUE(session) << c.name << ": " << session.error().description;
      if (session) (*session)->kill();
    } else {
      ASSERT_FALSE(session) << c.name;
      EXPECT_EQ(session.error().description, c.error) << c.name;
    }
    // Holds for both outcomes: an opened session is killed just above and a failed one inside
    // start(), and either way no session folder may stay behind.
    EXPECT_EQ(test::namesIn(rig.temp.path()), std::vector<std::string>{}) << c.name;
  }
}

TEST(CopilotSession, ARequestWithoutAnAnswerTimesOutAndItsLateReplyIsDropped) {
  Rig rig;
  // Time moves only when the test advances this clock, so the timeout doesn't depend on how fast
  // the machine is.
  ManualClock clock(ManualClock::Sleeps::wait);
  TimerService timers(clock);
  rig.options.timers = &timers;
  rig.options.openTimeout = 1;
  // The reply to r2 is held back until r3 has been read. As r3 is sent after the opening gave up,
  // the reply to "connect" is certain to be late, and it arrives just ahead of the one the ping
  // waits for.
  rig.cli.await(request("r2", "connect"))
      .await(request("r3", "ping"))
      .write(reply("r2", R"("result":{"protocolVersion":3})"))
      .write(reply("r3", R"("result":{"late":true})"))
      .hold();
  // make() and open() are called directly because Rig::start() would kill the session after the
  // failure, and the ping below needs it alive.
  auto made = CopilotSession::make(rig.launch, rig.request, rig.options);
  ASSERT_TRUE(made) << made.error().description;
  Killer killer{*made};
  // open() blocks until its time is up, so it runs on another thread while this one moves the
  // clock.
  auto opening = std::async(std::launch::async, [&] { return (*made)->open(rig.launch, rig.request); });
  // The request must be on its way before time moves. The loop below then adds a second at each
  // look, because a single step could come before the time limit has been set.
  ASSERT_TRUE(rig.cli.waitForInput("connect"));
  while (opening.wait_for(10ms) != std::future_status::ready) clock.advance(1s);
  auto opened = opening.get();
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().description, "copilot wrapper: connect: no answer in 1s");

  // The late reply to "connect" reaches nobody; the next call gets its own.
  auto ping = (*made)->call("ping", JSONObject{}, 30);
  ASSERT_TRUE(ping) << ping.error().description;
  // The `late` member marks the reply to r3. Had the reply to r2 been handed out, the result would
  // hold a protocolVersion instead.
  EXPECT_EQ(*ping, JSONValue(JSONObject{{"late", true}}));
}

TEST(CopilotSession, RoutesTheCLIsRequestsPermissionsAndToolCalls) {
  Rig rig;
  opening(rig.cli);
  // This frame is sent in three pieces, cut after 10 and after 50 bytes. The first cut falls
  // inside the header's name and the second inside the body, so the session has to join both from
  // several reads.
  const std::string split = event("external_tool.requested", R"({"requestId":"rq1","toolCallId":"c1"})");
  // The script mixes what must be answered with what must be passed over. A body that is no JSON,
  // an array, an unknown notification, a permission already resolved by a hook (p1) and an event
  // of session r9 get no answer and don't disturb the turn. The requests 7 and "q" and the
  // permission p2 each get one.
  rig.cli.await(request("r5", "session.send"))
      .write("Content-Length: 3\r\n\r\nnot")
      .write(frame("[1]"))
      .write(frame(R"({"id":7,"jsonrpc":"2.0","method":"hooks.invoke","params":{}})"))
      .write(frame(R"({"id":"q","jsonrpc":"2.0","method":"tasks.list"})"))
      .write(frame(R"({"jsonrpc":"2.0","method":"session.log","params":{"sessionId":"r1","event":{"type":"x"}}})"))
      .write(event("permission.requested", R"({"requestId":"p1","resolvedByHook":true})"))
      .write(event("permission.requested", R"({"requestId":"p2","resolvedByHook":false})"))
      .write(event("assistant.message_delta", R"({"deltaContent":"other"})", "r9"))
      .write(split.substr(0, 10))
      .write(split.substr(10, 40))
      .write(split.substr(50))
      .write(event("assistant.message_delta", R"({"deltaContent":"Hi"})"))
      .write(event("assistant.message",
                   R"({"content":"Hi","toolRequests":[{"toolCallId":"c1","name":"Bash","arguments":{}},)"
                   R"({"toolCallId":"c2","name":"Bash","arguments":{"command":"ls"}}]})"))
      .await(R"("requestId":"rq1")")
      .write(event("external_tool.requested", R"({"requestId":"rq2","toolCallId":"c2"})"))
      .await(R"("requestId":"rq2")")
      .write(event("session.idle", "{}"))
      .hold();
  auto session = rig.start();
  ASSERT_TRUE(session) << session.error().description;
  Killer killer{*session};
  // The script leaves session.send without a reply, and the turn runs all the same: it is the
  // events that move it on.
  ASSERT_TRUE((*session)->sendText("hi"));
  std::vector<ProviderEvent> emitted;
  auto step = (*session)->turn([&](ProviderEvent e) { emitted.push_back(std::move(e)); }, {});
  ASSERT_TRUE(step) << step.error().description;
  // The complete message repeats the text "Hi" of the delta. It is emitted once and becomes one
  // text block, and the delta of session r9 doesn't show up.
  EXPECT_EQ(emitted, std::vector<ProviderEvent>{ProviderEvent::textDelta("Hi")});
  EXPECT_EQ(step->blocks, (std::vector<Block>{TextBlock{"Hi"}, ToolUseBlock{"c1", "Bash", JSONObject{}},
                                              ToolUseBlock{"c2", "Bash", JSONObject{{"command", "ls"}}}}));

  // c1 was announced: its result goes at once; c2 waits for its announcement.
  (*session)->answer({});
  (*session)->answer({{"c1", "", false}, {"c2", "failed: 1", true}});
  // This turn reads on to session.idle, which ends it with no blocks. The script sends the idle
  // event after the result for rq2, so reaching it shows that c2's stored result went out once the
  // call was announced.
  auto idle = (*session)->turn({}, {});
  ASSERT_TRUE(idle) << idle.error().description;
  EXPECT_EQ(idle->blocks, std::vector<Block>{});

  std::vector<std::string> answers;
  for (const std::string& body : rig.sent()) {
    auto parsed = JSONValue::parse(body);
    ASSERT_TRUE(parsed);
    const JSONValue* method = parsed->find("method");
    // The opening and the send are checked elsewhere; what is left are the answers to the CLI and
    // the results of permissions and tool calls.
    if (method && (*method == JSONValue("session.send") || *method == JSONValue("connect") ||
                   *method == JSONValue("session.create") || *method == JSONValue("session.options.update"))) {
      continue;
    }
    // The session's own requests lose their id, which depends on how many came before. Replies
    // keep theirs, because it must equal the CLI's id in value and type: the number 7 and the
    // string "q".
    JSONObject copy = *parsed->asObject();
    if (method) copy.erase("id");  // a fresh id of ours
    answers.push_back(JSONValue(copy).jsonString());
  }
  // The order matters too: requests are answered as they came in, the permission before the tool
  // results. c1's empty output becomes "(no output)", and c2's failure carries its text twice.
  const std::vector<std::string> expected{
      R"({"id":7,"jsonrpc":"2.0","result":{}})",
      R"({"error":{"code":-32603,"message":"quv: not available"},"id":"q","jsonrpc":"2.0"})",
      R"({"jsonrpc":"2.0","method":"session.permissions.handlePendingPermissionRequest","params":{"requestId":"p2",)"
      R"("result":{"kind":"reject"},"sessionId":"r1"}})",
      R"j({"jsonrpc":"2.0","method":"session.tools.handlePendingToolCall","params":{"requestId":"rq1","result":)j"
      R"j({"resultType":"success","textResultForLlm":"(no output)"},"sessionId":"r1"}})j",
      R"({"jsonrpc":"2.0","method":"session.tools.handlePendingToolCall","params":{"requestId":"rq2","result":)"
      R"({"error":"failed: 1","resultType":"failure","textResultForLlm":"failed: 1"},"sessionId":"r1"}})",
  };
  EXPECT_EQ(answers, expected);
}

// sendText() succeeds once the request is on its way, so a refusal that comes later has no caller
// to go to. It is kept and given to the next turn() instead.
TEST(CopilotSession, AFailedSendFailsTheNextTurn) {
  Rig rig;
  opening(rig.cli);
  // r5 is accepted, r6 is refused with a message, and r7 with an error that is no object. The idle
  // event follows the last refusal, to show that a failure doesn't swallow what comes after it.
  rig.cli.await(request("r5", "session.send"))
      .write(reply("r5", R"("result":{"messageId":"m"})"))
      .write(reply("r5", R"("error":{"message":"m"})"))  // a second reply to the same id is nobody's
      .await(request("r6", "session.send"))
      .write(reply("r6", R"("error":{"message":"m"})"))
      .await(request("r7", "session.send"))
      .write(reply("r7", R"("error":"x")"))
      .write(event("session.idle", "{}"))
      .hold();
  auto session = rig.start();
  ASSERT_TRUE(session) << session.error().description;
  Killer killer{*session};
  ASSERT_TRUE((*session)->sendText("one"));
  ASSERT_TRUE((*session)->sendText("two"));
  // Two sends came before this turn; the refusal of the second one is enough to fail it.
  auto first = (*session)->turn({}, {});
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().description, "copilot wrapper: session.send: m");
  // A failed send doesn't end the session: the next one goes out as usual.
  ASSERT_TRUE((*session)->sendText("three"));
  auto second = (*session)->turn({}, {});
  ASSERT_FALSE(second);
  // An error without a readable message is reported as "failed", the same fallback as during the
  // opening.
  EXPECT_EQ(second.error().description, "copilot wrapper: session.send: failed");
  // The events after the failure stay queued.
  auto third = (*session)->turn({}, {});
  // The queued session.idle ends this turn normally, and neither of the earlier failures is
  // reported a second time.
  ASSERT_TRUE(third) << third.error().description;
}

TEST(CopilotSession, InterruptAbortsRefusesAndDrainsToIdle) {
  Rig rig;
  opening(rig.cli);
  // Both calls are announced before the message that asks for them, so the interrupt finds them
  // open. After the abort come three things the drain must get past: a late delta, an idle event
  // that carries an agentId and so doesn't end the drain, and a new call, rq3. The last await goes
  // by method alone, because the refusals have used up ids in between.
  rig.cli.await(request("r5", "session.send"))
      .write(event("external_tool.requested", R"({"requestId":"rq1","toolCallId":"c1"})"))
      .write(event("external_tool.requested", R"({"requestId":"rq2","toolCallId":"c2"})"))
      .write(event("assistant.message", R"({"toolRequests":[{"toolCallId":"c1"},{"toolCallId":"c2"}]})"))
      .await(request("r6", "session.abort"))
      .write(reply("r6", R"("result":{})"))
      .await(R"("requestId":"rq2")")
      .write(event("assistant.message_delta", R"({"deltaContent":"late"})"))
      .write(event("session.idle", "{}", "r1", R"(,"agentId":"sub")"))
      .write(event("external_tool.requested", R"({"requestId":"rq3","toolCallId":"c3"})"))
      .write(event("session.idle", "{}"))
      .await(R"("method":"session.send")")
      .write(event("session.idle", "{}"))
      .hold();
  auto session = rig.start();
  ASSERT_TRUE(session) << session.error().description;
  Killer killer{*session};
  ASSERT_TRUE((*session)->sendText("hi"));
  auto step = (*session)->turn({}, {});
  ASSERT_TRUE(step) << step.error().description;
  // Tool requests without a name or arguments still count as calls, one block each.
  ASSERT_EQ(step->blocks.size(), 2u);
  (*session)->answer({{"c9", "early", false}});  // dropped by the interrupt

  // interrupt() sends the abort, refuses the open calls once that is answered, and then reads
  // events up to the session's own idle, refusing calls that are announced on the way.
  auto interrupted = (*session)->interrupt({});
  ASSERT_TRUE(interrupted) << interrupted.error().description;
  // The stand-in records what it reads on its own time: wait until the last refusal has reached it.
  ASSERT_TRUE(rig.sentBody(R"("requestId":"rq3")"));
  std::vector<std::string> refused;
  for (const std::string& body : rig.sent()) {
    auto parsed = JSONValue::parse(body);
    const JSONValue* params = parsed->find("params");
    const JSONValue* result = params ? params->find("result") : nullptr;
    // Picks out the refusals: among the bodies sent here only those have params with a result that
    // holds an error.
    if (!result || !result->find("error")) continue;
    EXPECT_EQ(*result, copilot_cli::toolResult("interrupted by the user", true));
    refused.push_back(*params->find("requestId")->asString());
  }
  // Each call is refused once, the open ones first and in the order of their announcement, then
  // rq3, which came during the drain.
  EXPECT_EQ(refused, (std::vector<std::string>{"rq1", "rq2", "rq3"}));
  (*session)->answer({{"c1", "after", false}});  // stored early; nothing is sent

  ASSERT_TRUE((*session)->sendText("again"));
  auto next = (*session)->turn({}, {});
  ASSERT_TRUE(next) << next.error().description;
  // The result given for c1 after the interrupt must not reach the CLI, since rq1 has already been
  // answered with the refusal. The turn before this also shows that the drained events are gone:
  // it ends at the new idle.
  EXPECT_EQ(rig.cli.input().find("after"), std::string::npos);
}

// The order inside interrupt() is what counts here: the abort has to be answered first, and
// without that answer no open call may be refused.
TEST(CopilotSession, AnUnansweredAbortFailsBeforeRefusingAnything) {
  Rig rig;
  ManualClock clock(ManualClock::Sleeps::wait);
  TimerService timers(clock);
  rig.options.timers = &timers;
  // The opening runs under the manual clock as well; no time passes during it, so none of its
  // requests can run out of time.
  opening(rig.cli);
  // The call c1 is open when the interrupt comes, so there is something to refuse, and the script
  // has no reply to the abort.
  rig.cli.await(request("r5", "session.send"))
      .write(event("external_tool.requested", R"({"requestId":"rq1","toolCallId":"c1"})"))
      .write(event("assistant.message", R"({"toolRequests":[{"toolCallId":"c1"}]})"))
      .hold();
  auto session = rig.start();
  ASSERT_TRUE(session) << session.error().description;
  Killer killer{*session};
  ASSERT_TRUE((*session)->sendText("hi"));
  ASSERT_TRUE((*session)->turn({}, {}));
  // interrupt() blocks on the abort's answer, so it runs on another thread while the clock is
  // moved below, as with the opening that times out.
  auto interrupting = std::async(std::launch::async, [&] { return (*session)->interrupt({}); });
  ASSERT_TRUE(rig.cli.waitForInput("session.abort"));
  while (interrupting.wait_for(10ms) != std::future_status::ready) clock.advance(1s);
  auto interrupted = interrupting.get();
  ASSERT_FALSE(interrupted);
  // The test sets no time limit itself: the 2 seconds belong to the abort, apart from the 30 that
  // the calls here ask for.
  EXPECT_EQ(interrupted.error().description, "copilot wrapper: session.abort: no answer in 2s");
  EXPECT_EQ(rig.cli.input().find("interrupted by the user"), std::string::npos);
}

TEST(CopilotSession, TheCLIsExitFailsTheTurnWithItsLastWords) {
  Rig rig;
  opening(rig.cli);
  // The process ends in the middle of a turn: some text has arrived, then a line on its error
  // output, then the exit with code 1.
  rig.cli.await(request("r5", "session.send"))
      .write(event("assistant.message_delta", R"({"deltaContent":"a"})"))
      .complain("fatal: model gone\n")
      .exit(1);
  auto session = rig.start();
  ASSERT_TRUE(session) << session.error().description;
  Killer killer{*session};
  ASSERT_TRUE((*session)->sendText("hi"));
  auto step = (*session)->turn({}, {});
  ASSERT_FALSE(step);
  // The error ends with what the process last wrote to its error output, without the line break.
  // The text already received doesn't turn the broken turn into a result.
  EXPECT_EQ(step.error().description, "copilot wrapper: Copilot CLI stopped: fatal: model gone");
  // The turn may fail shortly before the session counts as dead, so this looks again every 5 ms,
  // up to 2000 times, which is about 10 seconds.
  for (int tries = 0; tries < 2000 && !(*session)->isDead(); ++tries) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE((*session)->isDead());
  auto after = (*session)->call("ping", JSONObject{}, 30);
  ASSERT_FALSE(after);
  // A call made after the process ended by itself is turned away with a text of its own, unlike
  // the "stopped" error that a session ended by kill() gives.
  EXPECT_EQ(after.error().description, "copilot wrapper: the CLI is not running");
}

}  // namespace
}  // namespace quv
