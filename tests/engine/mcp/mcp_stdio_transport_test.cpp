// The standard-stream transport against scripted bash servers: answers matched by id, the server's own
// requests, how the child's end is worded, starting, closing in steps on a manual clock, the line ceiling
// and cancellation.
#include "engine/mcp/mcp_stdio_transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "engine/json/json_members.h"
#include "engine/proc/proc_test_util.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

// The parse result is dereferenced unchecked, so the text passed in must be valid JSON.
JSONValue json(std::string_view text) { return *JSONValue::parse(text); }

// The id is a JSONValue rather than an int because JSON-RPC allows both numbers and strings there;
// the params are an empty object that no script here looks at.
JSONValue requestMessage(JSONValue id, std::string method = "tools/list") {
  return JSONObject{{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"method", std::move(method)}, {"params", JSONObject{}}};
}

// Answers every request it reads with its method, in order.
constexpr const char* echoServer = R"(
while IFS= read -r line; do
  [[ $line =~ \"id\":([0-9]+) ]] || continue
  id=${BASH_REMATCH[1]}
  [[ $line =~ \"method\":\"([^\"]*)\" ]]
  printf '{"jsonrpc":"2.0","id":%s,"result":{"method":"%s"}}\n' "$id" "${BASH_REMATCH[1]}"
done
)";

// The temporary folder is the child's working directory, so the marker files the scripts touch by
// relative name land where the test looks for them. Transports are locals of the test bodies and
// are therefore destroyed before the registry and clock they point to.
class StdioTransport : public ::testing::Test {
 protected:
  test::TempDir dir;
  ChildGroups registry;
  ManualClock passingClock;  // close() never waits in real time: its sleeps pass at once

  // A null clock selects passingClock; tests that check the closing steps pass their own. The
  // default environment holds only PATH, which scripts need to find programs such as cat, seq and
  // head.
  std::unique_ptr<MCPStdioTransport> bash(const std::string& script, Clock* clock = nullptr,
                                          Environment env = {{"PATH", "/usr/bin:/bin"}}) {
    return std::make_unique<MCPStdioTransport>("/bin/bash", std::vector<std::string>{"-c", script}, std::move(env),
                                               dir.path(), MCPStdioOptions{clock ? clock : &passingClock, &registry});
  }
  // Waits (in real time, for a process to act) until the file holds `count` lines.
  std::vector<std::string> linesOf(const std::string& name, std::size_t count = 1) {
    // A missing file reads as no lines. After 500 rounds of 10 ms, about five seconds of sleeping,
    // whatever was read is returned even if it is too short, so callers must check the content. A
    // count of 0 is met by the first read, which gives a look at the file without waiting.
    std::vector<std::string> lines;
    for (int i = 0; i < 500; ++i) {
      // Each round reads the file from its start, so lines kept from the round before would be
      // counted twice.
      lines.clear();
      std::ifstream in(dir.path() / name);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      sleepFor(10ms, {});
    }
    return lines;
  }
};

// Turning success and failure into one string lets a single comparison cover both. The JSON text
// comes out with its members in alphabetical order, whatever order the server wrote them in, and
// the expected strings follow that.
std::string outcome(const std::expected<JSONValue, MCPFailure>& answer) {
  return answer ? answer->jsonString() : answer.error().describe();
}

// The key is what lets an answer find its request when the server returns the id in another form:
// 3, 3.0 and "3" all give "3". Values that cannot serve as an id, such as true, null or an array,
// give the empty key, and negative zero gives "0".
TEST(StdioKeys, GiveOneKeyPerIdValue) {
  const struct {
    JSONValue id;
    std::string key;
  } cases[] = {{3, "3"},       {3.0, "3"}, {"3", "3"},    {-2, "-2"},        {1.5, "1.5"},    {2.5e-7, "2.5e-7"},
               {"a b", "a b"}, {true, ""}, {nullptr, ""}, {JSONArray{}, ""}, {1e30, "1e+30"}, {-0.0, "0"}};
  for (const auto& c : cases) EXPECT_EQ(MCPStdioTransport::key(&c.id), c.key) << c.id.jsonString();
  // A null pointer, which is how a lookup of a member that is not there reads, gives the same
  // empty key as an unusable id.
  EXPECT_EQ(MCPStdioTransport::key(nullptr), "");
}

TEST_F(StdioTransport, ExchangesLinesAndMatchesAnswersById) {
  // A banner, then two answers written in one go in the opposite order, the second split over three writes.
  auto transport = bash(R"(
echo "starting the server..."
read -r a; read -r b
printf '{"jsonrpc":"2.0","method":"notifications/message","params":{}}\n{"jsonrpc":"2.0","id":99,"result":{}}\n'
printf '{"jsonrpc":"2.0","id":"2","result":{"n":2}}\n{"jsonrpc":"2.0",'; sleep 0.05
printf '"id":1,"res'; sleep 0.05
printf 'ult":{"n":1}}\n'
)" + std::string(echoServer));
  std::string first;
  // The script answers nothing until it has read two lines, so both requests must be in flight
  // together; sent from one thread, the first would block for good. The loop below holds the
  // second back until the first is registered as waiting.
  std::jthread other([&] { first = outcome(transport->request(requestMessage(1))); });
  while (transport->waiting() < 1) sleepFor(1ms, {});
  auto second = transport->request(requestMessage(2));
  other.join();
  // This answer came in three pieces, cut inside the word "result", so it can only be parsed once
  // the pieces are joined up to the newline. The banner, the notification and the answer to the
  // unknown id 99 were passed over.
  EXPECT_EQ(first, R"({"id":1,"jsonrpc":"2.0","result":{"n":1}})");
  // The request carried the number 2 and the server answered with the string "2". The two are
  // matched, and the answer keeps the id as the server wrote it.
  EXPECT_EQ(outcome(second), R"({"id":"2","jsonrpc":"2.0","result":{"n":2}})");
  // The echo loop runs in the same shell after the first two answers, so this also shows that the
  // stray lines did not end the connection.
  EXPECT_EQ(outcome(transport->request(requestMessage(3, "tools/call"))),
            R"({"id":3,"jsonrpc":"2.0","result":{"method":"tools/call"}})");
  EXPECT_EQ(transport->waiting(), 0u);
  // The registry holds one entry, for this child, until close() has ended it.
  EXPECT_EQ(registry.snapshot().size(), 1u);
  transport->close();
  EXPECT_TRUE(registry.snapshot().empty());
}

TEST_F(StdioTransport, AnswersTheServersOwnRequests) {
  auto transport = bash(R"(
read -r request
printf '{"jsonrpc":"2.0","id":5,"method":"ping"}\n'
read -r reply; echo "$reply" >> replies
printf '{"jsonrpc":"2.0","id":"s1","method":"sampling/createMessage","params":{}}\n'
read -r reply; echo "$reply" >> replies
printf '{"jsonrpc":"2.0","id":6,"method":7}\n{"jsonrpc":"2.0","method":"ping"}\n'
printf '{"jsonrpc":"2.0","id":1,"result":{"after":"pings"}}\n'
cat > /dev/null
)");
  // The script blocks on each of its reads until its own request is answered, so this answer can
  // only arrive if the transport replies while the caller is still waiting. The message whose
  // method is a number and the ping without an id must not get in its way.
  EXPECT_EQ(outcome(transport->request(requestMessage(1))), R"({"id":1,"jsonrpc":"2.0","result":{"after":"pings"}})");
  auto replies = linesOf("replies", 2);
  ASSERT_EQ(replies.size(), 2u);
  // A ping gets an empty result under the server's own id.
  EXPECT_EQ(replies[0], R"({"id":5,"jsonrpc":"2.0","result":{}})");
  // A method other than ping is refused with -32601, the JSON-RPC code for an unknown method, and
  // the string id "s1" goes back as a string.
  EXPECT_EQ(replies[1],
            R"({"error":{"code":-32601,"message":"method not supported by quv-mac"},"id":"s1","jsonrpc":"2.0"})");
}

TEST_F(StdioTransport, TheChildsEndFailsEveryWaitingAndLaterRequest) {
  auto transport = bash(R"(read -r a; read -r b; echo "warming up" >&2; echo a >&2; printf 'b\n\n' >&2; exit 1)");
  std::string first;
  std::jthread other([&] { first = outcome(transport->request(requestMessage(1))); });
  while (transport->waiting() < 1) sleepFor(1ms, {});
  // This second line releases the script's second read, so the child exits while both requests are
  // waiting.
  std::string second = outcome(transport->request(requestMessage(2)));
  other.join();
  // Both wordings are accepted, with and without the exit status. The lines of standard error are
  // joined with " / " and the blank one at the end is dropped.
  EXPECT_TRUE(second == "the server exited: warming up / a / b" ||
              second == "the server exited (status 1): warming up / a / b")
      << second;
  EXPECT_EQ(first, second);
  // A request made after the end gets the very same text, and so does the notification below: the
  // child is not started again.
  EXPECT_EQ(outcome(transport->request(requestMessage(3))), second);
  auto notified = transport->notify(json(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
  ASSERT_FALSE(notified);
  EXPECT_EQ(notified.error().describe(), second);
}

TEST_F(StdioTransport, KeepsOnlyTheLastLinesOfStandardError) {
  auto transport =
      bash(R"(read -r a; for i in $(seq 1 300); do echo "line $i of the server's complaints" >&2; done; exit 3)");
  auto failed = transport->request(requestMessage(1));
  ASSERT_FALSE(failed);
  const std::string text = failed.error().describe();
  // Only the end of the text is compared: the last three of 300 lines must be there, whole and in
  // order. How the text begins, and so how much is kept before them, is left open.
  EXPECT_TRUE(
      text.ends_with(": line 298 of the server's complaints / line 299 of the server's complaints / line 300 "
                     "of the server's complaints"))
      << text;
}

TEST_F(StdioTransport, AChildThatCannotStartRegistersNothing) {
  // Construction succeeds even for a program that does not exist; the failure shows with the first
  // message, whether that is a request or a notification.
  MCPStdioTransport missing("/nonexistent", {}, {}, std::nullopt, MCPStdioOptions{nullptr, &registry});
  EXPECT_EQ(outcome(missing.request(requestMessage(1))), "cannot start /nonexistent: No such file or directory");
  auto notified = missing.notify(json(R"({"jsonrpc":"2.0","method":"x"})"));
  ASSERT_FALSE(notified);
  EXPECT_EQ(notified.error().describe(), "cannot start /nonexistent: No such file or directory");
  MCPStdioTransport badFolder("/bin/bash", {"-c", "cat"}, {}, dir.path() / "missing",
                              MCPStdioOptions{nullptr, &registry});
  // A missing working folder is reported under the program's name, so this text names /bin/bash
  // although it is the folder that cannot be found.
  EXPECT_EQ(outcome(badFolder.request(requestMessage(1))), "cannot start /bin/bash: No such file or directory");
  // A pid of 0 means that no child is running.
  EXPECT_EQ(missing.pid(), 0);
  EXPECT_TRUE(registry.snapshot().empty());
}

TEST_F(StdioTransport, TheChildGetsExactlyTheGivenEnvironmentAndFolder) {
  // Set in the test's own process, this variable would show up in the child if the parent's
  // environment were inherited.
  test::ScopedEnv leak("QUV_MCP_LEAK", "leaked");
  // The script uses shell builtins only, so it runs without a PATH from the test. The form
  // ${NAME-unset} prints "unset" only for a variable that is absent, which tells it apart from one
  // that is set but empty.
  auto transport = bash(R"(
read -r line
printf '{"jsonrpc":"2.0","id":1,"result":{"given":"%s","leak":"%s","home":"%s","folder":"%s"}}\n' \
  "${MCP_GIVEN-unset}" "${QUV_MCP_LEAK-unset}" "${HOME-unset}" "$PWD"
)",
                        nullptr, {{"MCP_GIVEN", "yes"}});
  auto answer = transport->request(requestMessage(1));
  ASSERT_TRUE(answer) << answer.error().describe();
  const JSONValue& result = *answer->find("result");
  EXPECT_EQ(json_members::stringMember(result, "given"), "yes");
  EXPECT_EQ(json_members::stringMember(result, "leak"), "unset");
  EXPECT_EQ(json_members::stringMember(result, "home"), "unset");
  // Without an inherited PWD, bash works out the physical path of its folder, so symbolic links in
  // the temporary path must be resolved before comparing.
  EXPECT_EQ(json_members::stringMember(result, "folder"), std::filesystem::canonical(dir.path()).string());
}

TEST_F(StdioTransport, CloseEndsTheInputThenSignalsOnTheClock) {
  // In this mode a sleep blocks until the test advances the clock, so every closing step can be
  // looked at before the next begins.
  ManualClock clock(ManualClock::Sleeps::wait);
  // The loop never reads its input and the trap survives TERM, so neither of the gentle steps ends
  // this child and close() has to go through all of them.
  auto transport = bash(R"(trap 'echo TERM >> signals' TERM; touch ready; while :; do sleep 0.05; done)", &clock);
  // A notification starts the child without waiting for an answer, which this script would never
  // give.
  ASSERT_TRUE(transport->notify(json(R"({"jsonrpc":"2.0","method":"notifications/initialized"})")));
  const pid_t pid = transport->pid();
  ASSERT_GT(pid, 0);
  while (!std::filesystem::exists(dir.path() / "ready")) sleepFor(1ms, {});  // the trap is set
  // close() blocks on the manual clock, so it needs a thread of its own while this one moves the
  // time.
  std::jthread closer([&] { transport->close(); });

  // The first sleep begins once the input has been ended. At this point the child must still be
  // alive and must not have been signalled.
  ASSERT_TRUE(clock.waitForSleeps(1));
  EXPECT_TRUE(test::processAlive(pid));
  EXPECT_TRUE(linesOf("signals", 0).empty());
  clock.advance(2s);
  EXPECT_EQ(linesOf("signals"), std::vector<std::string>{"TERM"});
  // The clock may only move on once close() is in its second sleep; advanced earlier, the one
  // second could pass before that sleep had begun.
  ASSERT_TRUE(clock.waitForSleeps(2));
  EXPECT_TRUE(test::processAlive(pid));
  clock.advance(1s);
  closer.join();
  // The child outlived TERM, so its being gone one second later shows that the last step does not
  // depend on its cooperation.
  EXPECT_TRUE(test::gone(pid));
  EXPECT_EQ(clock.sleeps(), (std::vector<Duration>{2s, 1s}));
  EXPECT_TRUE(registry.snapshot().empty());
  EXPECT_EQ(outcome(transport->request(requestMessage(1))), "the connection was closed");
}

TEST_F(StdioTransport, AServerThatLeavesAtTheEndOfItsInputIsNotSignalled) {
  ManualClock clock(ManualClock::Sleeps::wait);
  auto transport = bash("trap 'echo TERM >> signals' TERM; cat > /dev/null; echo done >> signals", &clock);
  std::string waiting;
  std::jthread requester([&] { waiting = outcome(transport->request(requestMessage(1))); });
  while (transport->waiting() < 1) sleepFor(1ms, {});
  transport->close();  // returns without the clock moving: the child left at once
  requester.join();
  // The request was still waiting for an answer when close() was called, and close() fails it
  // instead of leaving its thread blocked.
  EXPECT_EQ(waiting, "the connection was closed");
  EXPECT_EQ(clock.elapsed(), Duration::zero());
  // Had TERM been sent, the trap would have added a line of its own; "done" alone shows that cat
  // ended with its input and the script ran to its end.
  EXPECT_EQ(linesOf("signals"), std::vector<std::string>{"done"});
  // Closing a second time, with the child already gone, must be harmless.
  transport->close();
}

TEST_F(StdioTransport, CloseBeforeAnyRequestStartsNothing) {
  auto transport = bash("touch started; cat");
  // The child is only started by the first message, so closing before that leaves nothing to end,
  // and the messages that follow are refused instead of starting it.
  transport->close();
  EXPECT_EQ(outcome(transport->request(requestMessage(1))), "the connection was closed");
  auto notified = transport->notify(json(R"({"jsonrpc":"2.0","method":"x"})"));
  ASSERT_FALSE(notified);
  EXPECT_EQ(notified.error().describe(), "the connection was closed");
  EXPECT_EQ(transport->pid(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "started"));
}

TEST_F(StdioTransport, ALineOverTheCeilingEndsTheConnection) {
  // The script sends 41943040 bytes, which is 40 MiB, as a single line, well past the 32 MiB
  // ceiling.
  auto transport = bash(R"(read -r a; head -c 41943040 /dev/zero | tr '\0' a; echo; cat > /dev/null)");
  EXPECT_EQ(outcome(transport->request(requestMessage(1))), "the server sent a line over 32 MiB");
  // The failure stays: the connection does not pick up again at the line after the long one.
  EXPECT_EQ(outcome(transport->request(requestMessage(2))), "the server sent a line over 32 MiB");
  transport->close();
  EXPECT_TRUE(registry.snapshot().empty());
}

TEST_F(StdioTransport, ACancelledRequestLeavesNothingBehind) {
  // Answers both requests only once the second has arrived, the cancelled one first.
  auto transport = bash(R"(
read -r a; touch got-first; read -r b
printf '{"jsonrpc":"2.0","id":1,"result":{"late":true}}\n{"jsonrpc":"2.0","id":2,"result":{}}\n'
cat > /dev/null
)");
  std::stop_source stop;
  // The stop is held back until the script has read the first request, so it hits a request that
  // is under way and not one that was never sent.
  std::jthread canceller([&] {
    while (!std::filesystem::exists(dir.path() / "got-first")) sleepFor(1ms, {});
    stop.request_stop();
  });
  auto cancelled = transport->request(requestMessage(1), stop.get_token());
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().isCancellation());
  // The cancelled request must be out of the waiting list by the time the call returns.
  EXPECT_EQ(transport->waiting(), 0u);
  // The late answer to request 1 arrives just ahead of this one and finds nobody waiting; it must
  // be dropped without being handed to request 2.
  EXPECT_EQ(outcome(transport->request(requestMessage(2))), R"({"id":2,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(transport->waiting(), 0u);
}

TEST_F(StdioTransport, AServerThatStopsReadingFailsTheWrite) {
  // The shell closes its standard input but lives on for 30 seconds, so the request fails because
  // of the write and not because the child has exited.
  auto transport = bash("exec 0<&-; touch closed; sleep 30");
  // The outcome of these notifications is ignored, since a write may still succeed before the
  // script has closed its input. Once the marker file exists, nobody reads the pipe any more.
  while (!std::filesystem::exists(dir.path() / "closed")) {
    (void)transport->notify(json(R"({"jsonrpc":"2.0","method":"x"})"));  // starts the child
    sleepFor(5ms, {});
  }
  EXPECT_EQ(outcome(transport->request(requestMessage(1))), "the server stopped reading");
  EXPECT_EQ(outcome(transport->request(requestMessage(2))), "the server stopped reading");
  transport->close();
}

}  // namespace
}  // namespace quv
