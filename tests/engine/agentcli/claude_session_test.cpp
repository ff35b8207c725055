// The Claude session against a scripted stand-in for the CLI: the start, the lines written and read, the
// steps, results and costs, interrupts, held bridge calls, crashes and kills.
#include "engine/agentcli/claude_session.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../proc/proc_test_util.h"
#include "engine/agentcli/bridge_http.h"
#include "engine/agentcli/claude_probes.h"
#include "engine/base/files.h"
#include "private_folders.h"
#include "support/scripted_cli.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScriptedCLI;

// The order counts as well as the contents: `setTools` is later asked about the same two tools
// reversed.
const std::vector<ToolSpec> kTools{{"Bash", "Runs a command", JSONObject{{"type", "object"}}},
                                   {"Read", "Reads a file", JSONObject{{"type", "object"}}}};

ModelRequest request(std::optional<std::string> system = std::nullopt, Reasoning reasoning = {}) {
  ModelRequest r;
  r.model = "claude-cli";
  r.system = std::move(system);
  r.tools = kTools;
  r.reasoning = std::move(reasoning);
  return r;
}

// Gives null when the start fails. The check here is an `EXPECT`, because `ASSERT` returns without
// a value and so cannot stand in a function that returns one.
std::shared_ptr<ClaudeSession> start(const ScriptedCLI& cli, const ModelRequest& r = request(), std::string alias = "",
                                     Environment env = {{"HOME", "/home/someone"}}) {
  auto session = ClaudeSession::start({cli.path(), std::move(alias), std::nullopt, std::move(env)}, r);
  EXPECT_TRUE(session) << session.error().description;
  return session ? *session : nullptr;
}

// Calls a tool through the session's bridge as the CLI's MCP client does, and gives the response's body.
std::string bridgeCall(const fs::path& folder, const std::string& tool, const JSONValue& arguments) {
  // The port and token are known only from the configuration file, so the session's folder must
  // still exist when this is called.
  auto config = JSONValue::parse(*files::readRegularFile(folder / "mcp.json"));
  const JSONValue& server = *config->find("mcpServers")->find("quv");
  std::smatch port;
  const std::string url = *server.find("url")->asString();
  std::regex_search(url, port, std::regex(":([0-9]+)/"));
  const std::string body = JSONValue(JSONObject{{"jsonrpc", "2.0"},
                                                {"id", 7},
                                                {"method", "tools/call"},
                                                {"params", JSONObject{{"name", tool}, {"arguments", arguments}}}})
                               .jsonString();
  const std::string head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " +
                           *server.find("headers")->find("Authorization")->asString() +
                           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\n\r\n";
  // The descriptor closes itself on each of the returns below.
  files::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "no connection";
  bridge_http::writeAll(fd.get(), head + body);
  std::string received;
  char chunk[4096];
  // One `recv` may bring part of a response, so reading goes on until the head and as many bytes
  // as its `Content-Length` are there. If the connection ends earlier, the caller gets whatever
  // came, perhaps nothing; the kill test relies on that.
  while (true) {
    auto headEnd = received.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      auto at = received.find("Content-Length: ");
      // 16 is the length of "Content-Length: ", and `stoul` stops by itself at the end of the
      // line.
      const std::size_t length = std::stoul(received.substr(at + 16));
      if (received.size() >= headEnd + 4 + length) return received.substr(headEnd + 4, length);
    }
    ssize_t got = ::recv(fd.get(), chunk, sizeof chunk, 0);
    if (got <= 0) return received;
    received.append(chunk, static_cast<std::size_t>(got));
  }
}

// `parent` is raw JSON, so a text has to bring its own quotes. `null` marks the session's own
// work, an id marks work nested in that tool use.
std::string event(std::string_view eventJSON, std::string_view parent = "null") {
  return R"({"type":"stream_event","event":)" + std::string(eventJSON) + R"(,"session_id":"s1","parent_tool_use_id":)" +
         std::string(parent) + "}";
}
std::string assistant(std::string_view id, std::string_view content, std::string_view parent = "null") {
  return R"({"type":"assistant","message":{"id":")" + std::string(id) + R"(","role":"assistant","content":)" +
         std::string(content) + R"(},"parent_tool_use_id":)" + std::string(parent) + "}";
}
// `members` is pasted between two commas, so it must hold at least one member or the line is no
// longer JSON. A total cost is what the tests mostly put there.
std::string result(std::string_view members, std::string_view parent = "null") {
  return R"({"type":"result","subtype":"success","is_error":false,"result":"done",)" + std::string(members) +
         R"(,"parent_tool_use_id":)" + std::string(parent) + "}";
}
const std::string kToolStop = event(R"({"type":"message_delta","delta":{"stop_reason":"tool_use"}})");
const std::string kStop = event(R"({"type":"message_stop"})");

TEST(ClaudeSession, TheMCPConfigurationNamesTheBridgeAndItsToken) {
  // Compared as text, so this fixes the order of the keys and the absence of spaces too.
  EXPECT_EQ(
      ClaudeSession::mcpConfig(50123, "T"),
      R"({"mcpServers":{"quv":{"headers":{"Authorization":"Bearer T"},"type":"http","url":"http://127.0.0.1:50123/mcp"}}})");
}

TEST(ClaudeSession, StartWritesTheFilesArgumentsAndEnvironment) {
  struct Case {
    std::optional<std::string> system;
    Reasoning reasoning;
    std::string alias;
    std::vector<std::string> tail;
  };
  // A default `Reasoning` adds no `--effort`. No system prompt and an empty one look the same from
  // outside: both give an empty file.
  const std::vector<Case> cases{
      {std::nullopt, Reasoning(true, std::nullopt), "", {"--effort", "low"}},
      {"Be brief.", Reasoning(false, "high"), "opus", {"--effort", "high", "--model", "opus"}},
      {"", Reasoning(), "sonnet", {"--model", "sonnet"}},
  };
  for (const auto& c : cases) {
    ScriptedCLI cli;
    // Two of these variables must not survive: the timeout is overwritten with the session's own
    // value, and the API key is dropped.
    auto session = start(cli, request(c.system, c.reasoning), c.alias,
                         {{"HOME", "/home/someone"}, {"MCP_TOOL_TIMEOUT", "5"}, {"ANTHROPIC_API_KEY", "sk-secret"}});
    ASSERT_TRUE(session);
    const fs::path dir = session->folder();
    auto expected = claude_cli::sessionArgs(dir / "mcp.json", dir / "system.md");
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(cli.arguments(), expected) << c.alias;
    EXPECT_EQ(*files::readRegularFile(dir / "system.md"), c.system.value_or(""));
    const std::string config = *files::readRegularFile(dir / "mcp.json");
    // Port and token differ with each start, so a pattern is matched: the token has 64 lowercase
    // hex digits.
    EXPECT_TRUE(std::regex_match(config, std::regex(R"(\{"mcpServers":\{"quv":\{"headers":\{"Authorization":"Bearer )"
                                                    R"([0-9a-f]{64}"\},"type":"http","url":"http://127\.0\.0\.1:)"
                                                    R"([0-9]+/mcp"\}\}\})")))
        << config;
    // The configuration holds the bridge's token, so only the owner may read or write these files.
    // The mask removes the bits that tell the file type.
    for (const char* file : {"mcp.json", "system.md"}) {
      struct stat info {};
      ASSERT_EQ(::stat((dir / file).c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }

    auto env = cli.environment();
    EXPECT_EQ(env["MCP_TOOL_TIMEOUT"], "86400000");
    EXPECT_EQ(env["CLAUDE_CODE_MCP_TOOL_IDLE_TIMEOUT"], "0");
    EXPECT_EQ(env["CLAUDE_CODE_MCP_AUTO_BACKGROUND_MS"], "0");
    for (const auto& [name, value] : claude_cli::quietEnv()) EXPECT_EQ(env[name], value) << name;
    EXPECT_EQ(env["HOME"], "/home/someone");
    EXPECT_EQ(env["PATH"], (dir / "bin").string());
    EXPECT_FALSE(env.contains("ANTHROPIC_API_KEY"));
    // Comes after the file checks because killing the session removes its folder.
    session->kill();
  }
}

TEST(ClaudeSession, AStartThatFailsLeavesNothingBehind) {
  // The missing program must not leave a private folder behind, even though there is no session
  // whose `kill` could remove it.
  const std::size_t before = test::privateFolders();
  auto missing = ClaudeSession::start({"/nonexistent/claude", "", std::nullopt, {}}, request());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().description, "claude wrapper: start: No such file or directory");
  EXPECT_EQ(test::privateFolders(), before);
}

TEST(ClaudeSession, SendTextWritesOneUserLine) {
  ScriptedCLI cli;
  auto session = start(cli);
  ASSERT_TRUE(session->sendText("hi"));
  // The message is a single line ending in a newline, with its keys in alphabetical order.
  const std::string line = R"({"message":{"content":"hi","role":"user"},"parent_tool_use_id":null,"type":"user"})"
                           "\n";
  ASSERT_TRUE(cli.waitForInput(line));
  // Waiting shows that the line arrived; comparing the whole input shows that nothing else was
  // written before it.
  EXPECT_EQ(cli.input(), line);
  session->kill();
}

TEST(ClaudeSession, StepsEndAtToolUseStopsAndRunsAtTheirResult) {
  ScriptedCLI cli;
  auto session = start(cli);
  ASSERT_TRUE(session->sendText("list the files"));
  // Lines that are no JSON object are passed over. The message m1 comes twice, the second time
  // with its text repeated and a tool use added, and the step must hold that text once. The step
  // ends at the `message_stop` that follows the stop reason "tool_use", although no result line
  // has come yet.
  cli.sayAll({
      R"({"type":"system","subtype":"init","tools":["mcp__quv__Bash"]})",
      "not json at all",
      "[1,2]",
      event(R"({"type":"message_start","message":{"id":"m1"}})"),
      event(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Let me look."}})"),
      // Work nested in a tool use is never the session's own.
      event(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"nested"}})",
            R"("toolu_x")"),
      assistant("m1", R"([{"type":"text","text":"nested"}])", R"("toolu_x")"),
      assistant("m1", R"([{"type":"text","text":"Let me look."}])"),
      assistant("m1", R"([{"type":"text","text":"Let me look."},{"type":"tool_use","id":"toolu_1",)"
                      R"("name":"mcp__quv__Bash","input":{"command":"ls"}}])"),
      event(
          R"({"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"input_tokens":10,"output_tokens":4}})"),
      kStop,
  });
  std::vector<ProviderEvent> events;
  auto collect = [&](ProviderEvent e) { events.push_back(std::move(e)); };
  auto step = session->turn(collect, {});
  ASSERT_TRUE(step) << step.error().description;
  // The tool comes back under its plain name: the CLI says "mcp__quv__Bash", the block says
  // "Bash".
  EXPECT_EQ(step->blocks, (std::vector<Block>{TextBlock{"Let me look."},
                                              ToolUseBlock{"toolu_1", "Bash", JSONObject{{"command", "ls"}}}}));
  // There is no cost yet, since that arrives with a run's result line.
  EXPECT_EQ(step->usage, (Usage{10, 4, std::nullopt, 0, 0}));
  EXPECT_EQ(events, (std::vector<ProviderEvent>{ProviderEvent::textDelta("Let me look.")}));

  // The CLI's bridge call is held until the workbench answers the tool use.
  auto call = std::async(std::launch::async, [&] {
    return bridgeCall(session->folder(), "Bash", JSONObject{{"command", "ls"}});
  });
  // The call comes in over a socket from another thread, so its arrival is polled for, up to 500
  // times 5 ms, or about 2.5 seconds.
  for (int i = 0; i < 500 && session->heldCalls() == 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(session->heldCalls(), 1u);
  EXPECT_EQ(call.wait_for(50ms), std::future_status::timeout);
  // The HTTP request carries the tool's name and arguments but not "toolu_1", so the session has
  // to pair the held call with the tool use for this answer to reach it.
  session->answer({{"toolu_1", "a.txt\nb.txt", false}});
  const auto answered = JSONValue::parse(call.get());
  ASSERT_TRUE(answered);
  EXPECT_EQ(*answered->find("result"),
            JSONValue(JSONObject{{"content", JSONArray{JSONObject{{"type", "text"}, {"text", "a.txt\nb.txt"}}}},
                                 {"isError", false}}));

  // The run goes on; a nested result does not end it, the session's own does, with the run's cost.
  events.clear();
  // The nested result claims a cost of 9, which must neither end the step nor be counted. The last
  // line has an empty text as its parent, which counts as no parent. This step passes a
  // `message_stop` without ending, because its stop reason is "end_turn", and takes its cost of
  // 0.05 from the result.
  cli.sayAll({
      result(R"("total_cost_usd":9)", R"("toolu_1")"),
      event(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Two files."}})"),
      assistant("m2", R"([{"type":"text","text":"Two files."}])"),
      event(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":2}})"),
      kStop,
      result(R"("total_cost_usd":0.05)", R"("")"),
  });
  step = session->turn(collect, {});
  ASSERT_TRUE(step) << step.error().description;
  EXPECT_EQ(step->blocks, std::vector<Block>{TextBlock{"Two files."}});
  EXPECT_EQ(step->usage, (Usage{0, 2, 0.05, 0, 0}));
  EXPECT_EQ(events, (std::vector<ProviderEvent>{ProviderEvent::textDelta("Two files.")}));

  // The cost reported is cumulative: each run gets its share, and none when it did not grow.
  for (auto [total, share] :
       std::vector<std::pair<double, std::optional<double>>>{{0.08, 0.03}, {0.08, std::nullopt}}) {
    ASSERT_TRUE(session->sendText("again"));
    // After the earlier total of 0.05, a total of 0.08 leaves 0.03 for this run. The same total
    // again leaves no cost at all, rather than a cost of zero.
    cli.say(result(R"("total_cost_usd":)" + std::to_string(total)));
    step = session->turn(collect, {});
    ASSERT_TRUE(step);
    ASSERT_EQ(step->usage.costUSD.has_value(), share.has_value());
    if (share) {
      // Subtracting doubles does not give exactly 0.03, hence the tolerance.
      EXPECT_NEAR(*step->usage.costUSD, *share, 1e-12);
    }
  }
  session->kill();
}

TEST(ClaudeSession, FailedRunsSayWhy) {
  struct Case {
    std::string line;
    std::string error;
  };
  // `is_error` decides, even beside the subtype "success". The reason is the trimmed result text;
  // if that is blank the subtype takes its place, and a subtype that is no text leaves the reason
  // empty.
  const std::vector<Case> cases{
      {R"({"type":"result","is_error":true,"subtype":"success","result":"  Not logged in · Please run /login\n"})",
       "claude wrapper: Not logged in · Please run /login" + std::string(claude_cli::loginHint)},
      {R"({"type":"result","is_error":true,"subtype":"error_max_turns","result":" \n"})",
       "claude wrapper: error_max_turns"},
      {R"({"type":"result","is_error":true,"subtype":3})", "claude wrapper: "},
  };
  ScriptedCLI cli;
  auto session = start(cli);
  // The cases share one session, so a failed run must leave it able to read the next one.
  for (const auto& c : cases) {
    cli.say(c.line);
    auto step = session->turn([](ProviderEvent) {}, {});
    ASSERT_FALSE(step) << c.line;
    EXPECT_EQ(step.error().description, c.error);
  }
  // "is_error" that is no boolean true is no error.
  cli.say(R"({"type":"result","is_error":"true","result":"fine"})");
  EXPECT_TRUE(session->turn([](ProviderEvent) {}, {}));
  session->kill();
}

TEST(ClaudeSession, InterruptsWaitForTheAcknowledgementAndTheResultInEitherOrder) {
  ScriptedCLI cli;
  auto session = start(cli);
  // `handle` is called directly here, without the bridge's HTTP, and blocks in its own thread
  // until something ends the call.
  auto held = std::async(std::launch::async, [&] { return session->handle("Bash", JSONObject{}); });
  // The interrupt must find the call already held, or the answer checked below would not be the
  // one it gives.
  for (int i = 0; i < 500 && session->heldCalls() == 0; ++i) std::this_thread::sleep_for(5ms);

  // An interrupt blocks until it has both its acknowledgement and a result, so it runs in its own
  // thread while this one plays the CLI.
  auto first = std::async(std::launch::async, [&] { return session->interrupt({}); });
  // The number in the id rises with each interrupt of the session; the later ones in this test are
  // 2 and 3.
  const std::string request1 =
      R"({"request":{"subtype":"interrupt"},"request_id":"quv-interrupt-1","type":"control_request"})"
      "\n";
  ASSERT_TRUE(cli.waitForInput(request1));
  // The held call ends as interrupted.
  EXPECT_EQ(held.get(), (MCPBridge::ToolAnswer{"interrupted by the user", true}));
  cli.sayAll({R"({"type":"control_response","response":{"subtype":"success","request_id":"quv-interrupt-9"}})",
              result(R"("total_cost_usd":0.5)", R"("toolu_1")"), event(R"({"type":"message_stop"})")});
  EXPECT_EQ(first.wait_for(100ms), std::future_status::timeout);  // a nested result and another id count not
  // This raises the total cost to 0.02; the 0.5 of the nested result before it must not count.
  cli.say(result(R"("subtype":"error_during_execution","total_cost_usd":0.02)"));
  EXPECT_EQ(first.wait_for(100ms), std::future_status::timeout);  // the result alone is not enough
  cli.say(R"({"type":"control_response","response":{"subtype":"success","request_id":"quv-interrupt-1"}})");
  ASSERT_TRUE(first.get());

  // The acknowledgement first this time.
  auto second = std::async(std::launch::async, [&] { return session->interrupt({}); });
  ASSERT_TRUE(cli.waitForInput(R"("request_id":"quv-interrupt-2")"));
  cli.say(R"({"type":"control_response","response":{"subtype":"success","request_id":"quv-interrupt-2"}})");
  EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
  cli.say(result(R"("total_cost_usd":0.03)"));
  ASSERT_TRUE(second.get());

  // The cost seen during the interrupts counts: the next run is charged only what it adds.
  ASSERT_TRUE(session->sendText("next"));
  // The total stood at 0.03 after the second interrupt, so this run is charged 0.04 - 0.03 = 0.01.
  cli.say(result(R"("total_cost_usd":0.04)"));
  auto step = session->turn([](ProviderEvent) {}, {});
  ASSERT_TRUE(step);
  EXPECT_NEAR(step->usage.costUSD.value_or(0), 0.01, 1e-12);

  // A refusal ends the interrupt at once: no result line is sent here, and the CLI's own reason,
  // "busy", goes into the error.
  auto refused = std::async(std::launch::async, [&] { return session->interrupt({}); });
  ASSERT_TRUE(cli.waitForInput(R"("request_id":"quv-interrupt-3")"));
  cli.say(
      R"({"type":"control_response","response":{"subtype":"error","request_id":"quv-interrupt-3","error":"busy"}})");
  auto outcome = refused.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().description, "claude wrapper: interrupt refused: busy");
  session->kill();
}

TEST(ClaudeSession, ACrashEndsTheStepWithTheErrorTail) {
  ScriptedCLI cli;
  auto session = start(cli);
  // The step has begun but has no result when the CLI ends, so it must fail, and with the text the
  // CLI gave last.
  cli.sayAll({event(R"({"type":"message_start","message":{"id":"m1"}})"), "EXIT fatal: out of memory"});
  auto step = session->turn([](ProviderEvent) {}, {});
  ASSERT_FALSE(step);
  EXPECT_EQ(step.error().description, "claude wrapper: claude CLI stopped: fatal: out of memory");
  // A crash must be distinguishable from a step that the user stopped.
  EXPECT_FALSE(step.error().isCancellation());
  // The step can end before the process has fully exited, so the exit is awaited before `isDead`
  // is asked.
  ASSERT_TRUE(session->process().waitForExit(std::chrono::steady_clock::now() + 5s));
  EXPECT_TRUE(session->isDead());
  // With no process left to acknowledge it, the interrupt has to return an error instead of
  // waiting.
  auto interrupted = session->interrupt({});
  ASSERT_FALSE(interrupted);
  EXPECT_EQ(interrupted.error().description, "the CLI is not running");
  session->kill();
}

TEST(ClaudeSession, AStoppedStepReturnsAtOnceAndTheNextGoesOn) {
  ScriptedCLI cli;
  auto session = start(cli);
  std::stop_source stop;
  // The CLI has said nothing, so this step blocks until the token stops it.
  auto step = std::async(std::launch::async, [&] { return session->turn([](ProviderEvent) {}, stop.get_token()); });
  EXPECT_EQ(step.wait_for(100ms), std::future_status::timeout);
  stop.request_stop();
  ASSERT_EQ(step.wait_for(2s), std::future_status::ready);
  auto stopped = step.get();
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().isCancellation());
  // A stopped step takes no lines: the next one reads them all.
  cli.sayAll({assistant("m1", R"([{"type":"text","text":"late"}])"), result(R"("total_cost_usd":0)")});
  // Runs with a fresh token, so the earlier stop does not reach it.
  auto next = session->turn([](ProviderEvent) {}, {});
  ASSERT_TRUE(next);
  EXPECT_EQ(next->blocks, std::vector<Block>{TextBlock{"late"}});
  // Stopping a step ends only the wait; the process and the session go on.
  EXPECT_FALSE(session->isDead());
  session->kill();
}

TEST(ClaudeSession, KillEndsHeldCallsStopsTheChildAndRemovesTheFolder) {
  ScriptedCLI cli;
  auto session = start(cli);
  cli.arguments();
  // The process id, like the folder further down, is noted before the kill so that both can be
  // checked afterwards.
  const pid_t pid = session->process().pid();
  auto held = std::async(std::launch::async, [&] { return bridgeCall(session->folder(), "Read", JSONObject{}); });
  for (int i = 0; i < 500 && session->heldCalls() == 0; ++i) std::this_thread::sleep_for(5ms);
  // A held call also means that `bridgeCall` has finished reading the configuration, so the kill
  // cannot remove the file under it.
  ASSERT_EQ(session->heldCalls(), 1u);
  const fs::path dir = session->folder();

  session->kill();
  // A second kill must do no harm, since a session may be ended from more than one place.
  session->kill();
  EXPECT_TRUE(session->isDead());
  EXPECT_TRUE(test::gone(pid));
  EXPECT_FALSE(fs::exists(dir));
  // The held call ended without a result: the bridge, closing, cut its connection.
  ASSERT_EQ(held.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(held.get().find("\"result\""), std::string::npos);
  // After the kill a new call is turned away with nothing instead of being held, as nobody would
  // be left to answer it.
  EXPECT_EQ(session->handle("Read", JSONObject{}), std::nullopt);
  // A step on a killed session fails like one after a crash and does not wait for lines.
  auto step = session->turn([](ProviderEvent) {}, {});
  ASSERT_FALSE(step);
  EXPECT_TRUE(step.error().description.starts_with("claude wrapper: claude CLI stopped: ")) << step.error().description;
}

TEST(ClaudeSession, SetToolsTellsWhetherTheToolSetIsTheSame) {
  ScriptedCLI cli;
  auto session = start(cli);
  auto changed = kTools;
  changed[1].description = "Reads";
  struct Case {
    std::vector<ToolSpec> tools;
    bool same;
  };
  // The sets are equal only if the descriptions and the order match too: a changed description,
  // the same tools reversed, one tool fewer and none at all each count as different.
  for (const auto& c : std::vector<Case>{
           {kTools, true}, {changed, false}, {{kTools[1], kTools[0]}, false}, {{kTools[0]}, false}, {{}, false}}) {
    EXPECT_EQ(session->setTools(c.tools), c.same);
  }
  EXPECT_TRUE(session->setTools(kTools));  // asking changed nothing
  session->kill();
}

}  // namespace
}  // namespace quv
