/*
 * Runs LSPClient against a real child process, a fake server whose mode argument picks its
 * behaviour, and checks both ends: what the client returns and which bodies the server logged.
 * FakeRun gives each run its own directory, log and process-group registry, and the registry must
 * be empty again once a client has closed or failed to start. Long timeouts are tested on a
 * ManualClock, so an hour's wait costs no real time. What the child process does is polled in real
 * time, with a bound.
 */
#include "engine/lsp/lsp_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

// "fake-ls" only appears in error texts; the program that runs comes from LSPLaunch. The timeout
// is in seconds.
LSPServer fakeServer(double startupTimeout = 10) {
  return LSPServer{"fake", "fake-ls", {}, {}, {".f"}, startupTimeout};
}

// The client is handed a pointer to `registry`, so a FakeRun must outlive its client. The tests
// declare the run first, which destroys it last.
struct FakeRun {
  test::TempDir dir;
  ChildGroups registry;
  // Built from `dir`, so it has to stay declared after it.
  std::filesystem::path log = dir.path() / "received.jsonl";

  LSPLaunch launch(const std::string& mode) const {
    return LSPLaunch{FAKE_LSP_SERVER_PATH, {mode}, {{"FAKE_LSP_LOG", log.string()}}};
  }
  auto start(const std::string& mode, LSPServer server = fakeServer(), Clock* clock = nullptr) {
    return LSPClient::start(server, launch(mode), "file:///work/project", dir.path(),
                            LSPClientOptions{.clock = clock, .registry = &registry});
  }
  // The bodies the server received, parsed.
  std::vector<JSONValue> received() const {
    std::vector<JSONValue> out;
    std::ifstream in(log);
    // A line that does not parse becomes the string "?", so it still counts and the positions of
    // later bodies do not shift.
    for (std::string line; std::getline(in, line);) out.push_back(JSONValue::parse(line).value_or(JSONValue("?")));
    return out;
  }
  // Waits (in real time, bounded) until the server has received `count` bodies.
  std::vector<JSONValue> receivedAtLeast(std::size_t count) const {
    // At most 500 rounds of 10 ms, about five seconds. On a timeout it returns what is there, so
    // callers check the size before indexing.
    for (int i = 0; i < 500 && received().size() < count; ++i) std::this_thread::sleep_for(10ms);
    return received();
  }
};

// Signal 0 only asks whether the process exists. A child that has ended but was not yet waited for
// still counts as alive, so false also shows that it was reaped.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

TEST(LSPSignal, NeverMissesAFire) {
  ManualClock clock(ManualClock::Sleeps::wait);
  LSPSignal early;
  early.fire();
  early.wait(1h, clock);  // returns without time passing
  EXPECT_EQ(clock.elapsed(), Duration::zero());

  LSPSignal later;
  std::thread firer([&] {
    // Holds the fire back until the main thread sleeps in wait, so this covers waking a sleeper,
    // not the early fire above. Sleep counts add up on the one clock: 1 here, 2 for the stop, 3
    // for waitAny.
    clock.waitForSleeps(1);
    later.fire();
  });
  later.wait(1h, clock);
  firer.join();
  EXPECT_TRUE(later.fired());

  // A zero or negative wait returns at once; a stop ends a wait; waitAny wakes on either signal.
  LSPSignal never;
  never.wait(-1s, Clock::system());
  never.wait(0s, Clock::system());
  std::stop_source stop;
  std::thread stopper([&] {
    clock.waitForSleeps(2);
    stop.request_stop();
  });
  never.wait(1h, clock, stop.get_token());
  stopper.join();
  LSPSignal other;
  std::thread second([&] {
    clock.waitForSleeps(3);
    other.fire();
  });
  LSPSignal::waitAny({&never, &other}, 1h, clock);
  second.join();
  // `never` was waited on four times, and neither the stop nor the other signal's fire may mark it
  // as fired.
  EXPECT_FALSE(never.fired());
}

TEST(LSPClient, HandshakeDocumentsAndShutdownOnTheWire) {
  FakeRun run;
  auto client = run.start("serve");
  ASSERT_TRUE(client) << client.error().message;
  const pid_t pid = (*client)->pid();
  ASSERT_EQ(run.registry.snapshot().size(), 1u);

  const std::string uri = "file:///work/project/a.f";
  const std::string diagnostics =
      R"([{"range":{"start":{"line":3,"character":1}},"severity":2.9,"message":"shadowed","source":"fake"},)"
      R"({"message":"no range"}])";
  ASSERT_TRUE((*client)->didOpen(uri, "fake", diagnostics));
  EXPECT_EQ((*client)->waitDiagnostics(uri, 10s),
            (std::vector<LSPDiagnostic>{{3, 1, 2, "shadowed", "fake"}, {0, 0, 0, "no range", ""}}));
  ASSERT_TRUE((*client)->didChange(uri, "fixed", 2));
  // An empty list shows that the two diagnostics from the open are not handed out again for the
  // changed text.
  EXPECT_TRUE((*client)->waitDiagnostics(uri, 10s).empty());
  EXPECT_TRUE((*client)->isRunning());

  (*client)->close();
  (*client)->close();
  EXPECT_FALSE(alive(pid));
  EXPECT_TRUE(run.registry.snapshot().empty());
  EXPECT_EQ((*client)->didOpen(uri, "fake", "").error().message, "client closed");

  const auto received = run.received();
  // The server has ended, so the log is complete and needs no polling. Exactly six bodies means
  // that the second close and the refused didOpen sent nothing.
  ASSERT_EQ(received.size(), 6u);
  JSONValue initialize = JSONObject{
      {"id", 1},
      {"jsonrpc", "2.0"},
      {"method", "initialize"},
      {"params",
       JSONObject{{"processId", static_cast<long long>(::getpid())},
                  {"rootUri", "file:///work/project"},
                  {"capabilities", JSONObject{{"textDocument", JSONObject{{"publishDiagnostics", JSONObject{}}}}}}}}};
  EXPECT_EQ(received[0], initialize);
  EXPECT_EQ(received[1].jsonString(), R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  // The text is itself JSON, so it is encoded once more as a string before it is placed in the
  // expected body.
  EXPECT_EQ(
      received[2].jsonString(),
      R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"languageId":"fake","text":)" +
          JSONValue(diagnostics).jsonString() + R"(,"uri":"file:///work/project/a.f","version":1}}})");
  EXPECT_EQ(received[3].jsonString(),
            R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"contentChanges":[{"text":"fixed"}],)"
            R"("textDocument":{"uri":"file:///work/project/a.f","version":2}}})");
  // shutdown is a request and carries an id; exit is a notification and has none.
  EXPECT_EQ(received[4].jsonString(), R"({"id":9000,"jsonrpc":"2.0","method":"shutdown"})");
  EXPECT_EQ(received[5].jsonString(), R"({"jsonrpc":"2.0","method":"exit"})");
}

TEST(LSPClient, StartFailures) {
  // The servers answer with an error, end before answering, or never answer. The last case waits
  // in real time, hence its short 0.3 s limit.
  struct Case {
    std::string mode;
    double startupTimeout;
    std::string message;
  } cases[] = {
      {"init-error", 10, "lsp: fake-ls failed to initialize: boom"},
      {"init-error-bare", 10, "lsp: fake-ls failed to initialize: error"},
      {"stderr-exit", 10, "lsp: fake-ls exited before responding to initialize: starting\nfatal: no compile database"},
      {"quiet-exit", 10, "lsp: fake-ls exited before responding to initialize: (no stderr)"},
      {"silent", 0.3, "lsp: fake-ls: initialize handshake timed out after 0.3s"},
  };
  for (const Case& c : cases) {
    FakeRun run;
    auto client = run.start(c.mode, fakeServer(c.startupTimeout));
    ASSERT_FALSE(client) << c.mode;
    EXPECT_EQ(client.error().message, c.message) << c.mode;
    EXPECT_TRUE(run.registry.snapshot().empty()) << c.mode << ": the group is gone";
  }

  // The limit as written: whole seconds, else one decimal; the default when the limit is not above 0.
  for (auto [limit, text] : {std::pair{0.0, "10s"}, std::pair{2.5, "2.5s"}, std::pair{-1.0, "10s"}}) {
    FakeRun run;
    ManualClock clock;  // the handshake's wait passes at once
    auto client = run.start("silent", fakeServer(limit), &clock);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().message, std::string("lsp: fake-ls: initialize handshake timed out after ") + text);
  }

  FakeRun run;
  // When the program cannot be started, the system's error text comes through without the "lsp:
  // fake-ls" prefix.
  LSPLaunch missing{"/nonexistent/server", {}, {}};
  auto client = LSPClient::start(fakeServer(), missing, "file:///", std::nullopt, {.registry = &run.registry});
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().message, "No such file or directory");
}

TEST(LSPClient, ServerRequestsAreAnsweredWithTheirIDs) {
  FakeRun run;
  auto client = run.start("requests");
  ASSERT_TRUE(client) << client.error().message;
  // Bodies 0 and 1 are the handshake, so the two answers are at 2 and 3. The number 7 and the
  // string "x" must each come back in their own type.
  const auto received = run.receivedAtLeast(4);
  ASSERT_GE(received.size(), 4u);
  EXPECT_EQ(received[2].jsonString(), R"({"id":7,"jsonrpc":"2.0","result":null})");
  EXPECT_EQ(received[3].jsonString(), R"({"id":"x","jsonrpc":"2.0","result":null})");
  (*client)->close();
}

TEST(LSPClient, AnEndedServerGivesWhatIsStoredAtOnce) {
  FakeRun run;
  auto client = run.start("garbage");
  ASSERT_TRUE(client) << client.error().message;
  // The malformed frame ends the client, although the process still runs.
  for (int i = 0; i < 500 && (*client)->isRunning(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE((*client)->isRunning());
  // Checked before close, which still has a live process to end here although the client already
  // counts as stopped.
  EXPECT_TRUE(alive((*client)->pid()));
  ManualClock clock(ManualClock::Sleeps::wait);  // nothing advances it: only an ended client returns
  EXPECT_TRUE((*client)->waitDiagnostics("file:///x", 1h).empty());
  (*client)->close();
  EXPECT_TRUE(run.registry.snapshot().empty());
}

TEST(LSPClient, AServerThatIgnoresExitAndSIGTERMIsKilledThreeSecondsOn) {
  FakeRun run;
  ManualClock clock(ManualClock::Sleeps::wait);
  auto client = run.start("stubborn", fakeServer(), &clock);
  ASSERT_TRUE(client) << client.error().message;
  const pid_t pid = (*client)->pid();
  // Starting the client may already have slept on this clock, so later counts are relative to this
  // one.
  const std::uint64_t before = clock.sleepCalls();
  // close blocks on the manual clock, so it needs its own thread while this one moves the time.
  std::thread closer([&] { (*client)->close(); });
  ASSERT_TRUE(clock.waitForSleeps(before + 1));
  // initialize, initialized, shutdown, exit
  ASSERT_EQ(run.receivedAtLeast(4).back().jsonString(), R"({"jsonrpc":"2.0","method":"exit"})");
  clock.advance(2s);
  // The second sleep must have begun before time moves again; otherwise the last second could pass
  // before close starts to wait for it. The steps are 2 s after exit, then 1 s after SIGTERM, 3 s
  // in all.
  ASSERT_TRUE(clock.waitForSleeps(before + 2));
  EXPECT_TRUE(alive(pid)) << "SIGTERM is ignored";
  clock.advance(1s);
  closer.join();
  EXPECT_FALSE(alive(pid));
  EXPECT_EQ(clock.elapsed(), 3s);
  EXPECT_TRUE(run.registry.snapshot().empty());
}

}  // namespace
}  // namespace quv
