/*
 * Drives BusEndpoint through its protocol, its files and its socket. Tests of protocol rules call
 * answer() directly on an endpoint that was never started, so they need no socket; tests of
 * registration files, timeouts and peers call start() first. Rig joins one endpoint to a temporary
 * folder and a clock moved by hand, and collects what the wake and receipt handlers are given. The
 * last three tests do without Rig: they use real time, and two of them a second process, because
 * another user and a suspended endpoint can't be had inside this one.
 */
#include "engine/localbus/bus_endpoint.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "engine/base/isotime.h"
#include "engine/localbus/bus_client.h"
#include "engine/localbus/bus_protocol.h"
#include "engine/localbus/bus_socket.h"
#include "peer_process.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;

// Compared byte for byte with what answer() returns, where "v" comes first. Replies that went
// through bus_client are parsed and printed again, so those checks expect {"ok":true,"v":1}
// instead.
constexpr std::string_view kOK = R"({"v":1,"ok":true})";

// Two calls with the same id give equal sessions, since both time stamps are fixed. The test that
// counts registration writes relies on this: only a changed id or the clock may make the file
// differ.
BusSession sessionOf(std::string id) {
  return BusSession{"quv-mac",
                    std::move(id),
                    {},
                    {},
                    {},
                    "interactive",
                    {"inbox", "push"},
                    "dev",
                    {},
                    "2026-03-04T05:00:00Z",
                    "2026-03-04T05:00:00Z"};
}

// The default kind is the one Rig gives its endpoint, so a bare recipient("a") names a session
// that endpoint can serve. Pass another kind for a sender or a foreign client.
JSONValue recipient(const std::string& session, const std::string& kind = "quv-mac") {
  return JSONObject{{"client_kind", kind}, {"session_id", session}};
}

// Polls (real time, bounded) until `done` holds.
template <typename F>
bool eventually(F done, Duration limit = 10s) {
  // Measured on the steady clock, because a ManualClock stands still while this loop waits.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    sleepFor(5ms, std::stop_token{});
  }
  // One last look, so that a condition that came true during the final sleep still counts.
  return done();
}

// One endpoint on a hand-driven clock, recording its wakes and receipts.
class Rig {
 public:
  // Makes the endpoint but doesn't start it: no folder, registration or socket exists until a test
  // calls start(). Without receipts, onRead stays empty, which is a supported setting. The
  // handlers keep `this`, so a Rig has to stay where it was built; its mutex already rules out
  // copying and moving.
  explicit Rig(Duration connectionTimeout = 3s, bool withReceipts = true) {
    BusEndpoint::Options options;
    options.runDir = run();
    options.clientKind = "quv-mac";
    options.tmpDir = dir.path().string();
    options.now = [this] { return clock.now(); };
    options.timers = &timers;
    options.connectionTimeout = connectionTimeout;
    options.onWake = [this](const BusSessionRef& ref, const WakeInfo& wake) {
      // Tests read the lists without this lock right after answer() returns on their own thread,
      // so they also depend on the handlers having run by then.
      std::lock_guard guard(lock);
      wakes.emplace_back(ref, wake);
    };
    if (withReceipts) {
      options.onRead = [this](const std::string& id, const JSONValue& by) {
        std::lock_guard guard(lock);
        receipts.emplace_back(id, by);
      };
    }
    endpoint = BusEndpoint::make(std::move(options));
  }
  // Stops the endpoint while the clock, timers and lists it was given still exist. A test may have
  // stopped it already, so stop() has to bear a second call.
  ~Rig() { endpoint->stop(); }

  // A folder below the temporary one that Rig leaves uncreated, so a test can see that start() is
  // what makes it.
  std::string run() const { return (dir.path() / "run").string(); }
  // Builds a request line without its line feed. A given token replaces the endpoint's own, which
  // lets one Rig write requests for another endpoint too.
  std::string request(JSONObject fields, const std::optional<std::string>& token = {}) const {
    fields.emplace("v", 1);
    fields.emplace("token", token ? *token : endpoint->token());
    return JSONValue(std::move(fields)).jsonString();
  }
  std::string deliver(JSONValue message) {
    return endpoint->answer(request({{"op", "deliver"}, {"message", message}}));
  }
  // Gives "session:message" for each wake in the order they came, such as "b:m2".
  std::vector<std::string> wokenIds() {
    std::lock_guard guard(lock);
    std::vector<std::string> ids;
    for (const auto& [ref, wake] : wakes) ids.push_back(ref.sessionId + ":" + wake.id);
    return ids;
  }
  // Gives an empty text when the file can't be opened, so a caller that polls simply finds no
  // match and tries again.
  std::string registrationText() const {
    std::ifstream in(run() + "/" + endpoint->endpoint() + ".json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The order of these members matters: timers refers to clock and has to come after it, and
  // endpoint comes last so that it is destroyed before whatever it uses.
  TempDir dir;
  ManualClock clock{ManualClock::Sleeps::wait};
  TimerService timers{clock};
  std::mutex lock;
  std::vector<std::pair<BusSessionRef, WakeInfo>> wakes;
  std::vector<std::pair<std::string, JSONValue>> receipts;
  std::shared_ptr<BusEndpoint> endpoint;
};

TEST(BusEndpoint, FailureLinesInTheOrderTheyAreChecked) {
  Rig rig;
  using namespace bus_protocol;
  const std::string token = rig.endpoint->token();
  struct Case {
    std::string line;
    std::string answer;
  };
  // As long as the real token, so its length can't be what gives it away; the case with
  // token.substr(1) covers a token of another length.
  const std::string wrong = std::string(token.size(), '0');
  // The cases follow the order of the checks: a JSON object, the version, the token, the op, the
  // op's own fields, and last the recipients. The first case of most failures spells out the whole
  // line and so pins its text, and later ones use failureLine. The version counts as a number: 1.0
  // passes, while 1.5, 1e300 and the string "1" don't.
  const Case cases[] = {
      {"not json", R"({"error":"invalid_request","message":"not a JSON object","ok":false,"v":1})"},
      {"[1]", failureLine(notAnObject)},
      // The version is tested before the token.
      {R"({"v":"1","token":"x","op":"ping"})",
       R"({"error":"unsupported_version","message":"this version is not supported","ok":false,"v":1})"},
      {R"({"v":1.5,"op":"ping","token":")" + token + "\"}", failureLine(unsupportedVersion)},
      {R"({"op":"ping","token":")" + token + "\"}", failureLine(unsupportedVersion)},
      {R"({"v":1e300,"op":"ping","token":")" + token + "\"}", failureLine(unsupportedVersion)},
      {R"({"v":1,"op":"ping","token":")" + wrong + "\"}",
       R"({"error":"unauthorized","message":"token does not match","ok":false,"v":1})"},
      {R"({"v":1,"op":"ping","token":""})", failureLine(unauthorized)},
      {R"({"v":1,"op":"ping","token":")" + token.substr(1) + "\"}", failureLine(unauthorized)},
      {R"({"v":1,"op":"ping","token":7})", failureLine(unauthorized)},
      {R"({"v":1.0,"op":"ping","token":")" + token + "\"}", std::string(kOK)},
      {R"({"v":1,"token":")" + token + "\"}", R"({"error":"invalid_request","message":"unknown op","ok":false,"v":1})"},
      {R"({"v":1,"op":"PING","token":")" + token + "\"}", failureLine(unknownOp)},
      {R"({"v":1,"op":["ping"],"token":")" + token + "\"}", failureLine(unknownOp)},
      {R"({"v":1,"op":"read","id":"m","read_by":"s","token":")" + token + "\"}",
       R"({"error":"invalid_request","message":"read needs id and read_by","ok":false,"v":1})"},
      {R"({"v":1,"op":"read","read_by":{},"token":")" + token + "\"}", failureLine(badReceipt)},
      {R"({"v":1,"op":"deliver","token":")" + token + "\"}",
       R"({"error":"invalid_request","message":"message without id","ok":false,"v":1})"},
      {R"({"v":1,"op":"deliver","message":{"id":""},"token":")" + token + "\"}", failureLine(messageWithoutId)},
      {R"({"v":1,"op":"deliver","message":"m","token":")" + token + "\"}", failureLine(messageWithoutId)},
      {R"({"v":1,"op":"deliver","message":{"id":"m"},"token":")" + token + "\"}",
       R"({"error":"no_active_recipient","message":"no recipient session is open here","ok":false,"v":1})"},
  };
  for (const Case& c : cases) EXPECT_EQ(rig.endpoint->answer(c.line), c.answer) << c.line;
  // The table includes read and deliver requests with a good token, so this shows that a refused
  // request reaches neither handler.
  EXPECT_TRUE(rig.receipts.empty());
  EXPECT_TRUE(rig.wakes.empty());
}

TEST(BusEndpoint, ReadReceiptsGoToTheOwner) {
  Rig rig;
  // The handler must get this object whole, with read_at, though the sender is of another client
  // kind. No sessions are set here: a receipt needs none.
  const JSONValue by = JSONObject{{"client_kind", "quv-cli"}, {"session_id", "s9"}, {"read_at", "t"}};
  EXPECT_EQ(rig.endpoint->answer(rig.request({{"op", "read"}, {"id", "m1"}, {"read_by", by}})), kOK);
  ASSERT_EQ(rig.receipts.size(), 1u);
  EXPECT_EQ(rig.receipts[0].first, "m1");
  EXPECT_EQ(rig.receipts[0].second, by);

  Rig silent(3s, false);  // no receipt handler: still a success
  EXPECT_EQ(silent.endpoint->answer(silent.request({{"op", "read"}, {"id", "m1"}, {"read_by", by}})), kOK);
}

TEST(BusEndpoint, DeliveriesAreStoredOnceAndWakeInOrder) {
  Rig rig;
  const JSONValue early = JSONObject{{"id", "m1"}, {"kind", "request"}, {"recipients", JSONArray{recipient("a")}}};
  // Nobody served yet: refused and not remembered.
  EXPECT_EQ(rig.deliver(early), bus_protocol::failureLine(bus_protocol::noActiveRecipient));
  // Works on an endpoint that isn't started; sessions and their unread messages are kept in
  // memory. The same message now succeeds, which it couldn't if the refusal had stored its id.
  rig.endpoint->setSessions({sessionOf("a"), sessionOf("b")});
  EXPECT_EQ(rig.deliver(early), kOK);

  // Listed twice, an unknown session and malformed entries: each served session once, in the order listed.
  const JSONValue sealed = JSONObject{
      {"id", "m2"},
      {"kind", "request"},
      {"from", recipient("x", "quv-cli")},
      {"recipients", JSONArray{recipient("b"), "junk", recipient("zz"), recipient("a"), recipient("b"),
                               JSONObject{{"client_kind", "quv-mac"}}}},
      {"enc", JSONObject{{"suite", "quv-e2e-1"}, {"sender_device", "d1"}, {"ct_sha256", "h1"}, {"ct", "…"}}}};
  EXPECT_EQ(rig.deliver(sealed), kOK);
  EXPECT_EQ(rig.wokenIds(), (std::vector<std::string>{"a:m1", "b:m2", "a:m2"}));
  // What the wake carries: the message's own values, and of the envelope only its suite.
  EXPECT_EQ(rig.wakes[1].second.json(), JSONValue(JSONObject{{"id", "m2"},
                                                             {"kind", "request"},
                                                             {"from", recipient("x", "quv-cli")},
                                                             {"e2e", JSONObject{{"suite", "quv-e2e-1"}}}}));

  // Repeats answer success and change nothing: the same id, or the same sealed content under a new id.
  EXPECT_EQ(rig.deliver(early), kOK);
  // A copy in which only the id changes. Sender device and content hash stay as they were, and
  // that pair is what marks it as a repeat.
  JSONValue resealed = sealed;
  (*resealed.asObject())["id"] = "m3";
  EXPECT_EQ(rig.deliver(resealed), kOK);
  EXPECT_EQ(rig.wakes.size(), 3u);
  // The unread list holds the messages as delivered, with the sealed content that the wake left
  // out.
  const auto inbox = rig.endpoint->unread({"quv-mac", "a"});
  ASSERT_EQ(inbox.size(), 2u);
  EXPECT_EQ(inbox[0], (BusMessage{"m1", early}));
  EXPECT_EQ(inbox[1], (BusMessage{"m2", sealed}));

  // Reading and dropping.
  EXPECT_FALSE(rig.endpoint->markRead({"quv-mac", "a"}, "nope"));
  // False both for a message the session doesn't have and for a session that isn't served.
  EXPECT_FALSE(rig.endpoint->markRead({"quv-mac", "nobody"}, "m1"));
  EXPECT_TRUE(rig.endpoint->markRead({"quv-mac", "a"}, "m1"));
  EXPECT_TRUE(rig.endpoint->markRead({"quv-mac", "a"}, "m2"));
  EXPECT_TRUE(rig.endpoint->unread({"quv-mac", "a"}).empty());
  // Read marks belong to one session: "a" has read m2, yet it is still unread for "b".
  EXPECT_EQ(rig.endpoint->unread({"quv-mac", "b"}).size(), 1u);
  // Leaving a session out of the list drops its unread messages with it.
  rig.endpoint->setSessions({sessionOf("a")});
  EXPECT_TRUE(rig.endpoint->unread({"quv-mac", "b"}).empty());
}

TEST(BusEndpoint, RemembersTheLast4000Keys) {
  Rig rig;
  rig.endpoint->setSessions({sessionOf("a")});
  // Without "enc" a message takes up one key, its id, which keeps the counts below simple.
  auto message = [](int n) {
    return JSONValue(JSONObject{{"id", "m" + std::to_string(n)}, {"recipients", JSONArray{recipient("a")}}});
  };
  for (int n = 0; n <= 4000; ++n) ASSERT_EQ(rig.deliver(message(n)), kOK);  // 4001 keys: m0's goes
  EXPECT_EQ(rig.wakes.size(), 4001u);
  EXPECT_EQ(rig.deliver(message(0)), kOK);
  EXPECT_EQ(rig.wakes.size(), 4002u);  // delivered again
  // A repeat adds no key and doesn't make the old one younger. If it did, the sealed message would
  // push out m3 and m4 instead of m2 and m3, m3's return would push out m5, and the last count
  // would be 4005.
  EXPECT_EQ(rig.deliver(message(2)), kOK);
  EXPECT_EQ(rig.wakes.size(), 4002u);  // still remembered

  // m0's second key pushed m1 out; a sealed message adds two keys, pushing out m2 and m3.
  JSONValue sealed = JSONObject{{"id", "s"},
                                {"recipients", JSONArray{recipient("a")}},
                                {"enc", JSONObject{{"sender_device", "d"}, {"ct_sha256", "h"}}}};
  EXPECT_EQ(rig.deliver(sealed), kOK);
  EXPECT_EQ(rig.deliver(message(3)), kOK);
  EXPECT_EQ(rig.deliver(message(5)), kOK);
  EXPECT_EQ(rig.wakes.size(), 4004u);  // the sealed one and m3 again (which pushed m4 out); m5 is still known
}

TEST(BusEndpoint, LifecycleOfTwoEndpointsInOneRunFolder) {
  Rig one;
  // A second endpoint, of another client kind, in the same run folder.
  auto second = BusEndpoint::make(
      {one.run(), "quv-cli", one.dir.path().string(), 20s, [&] { return one.clock.now(); }, {}, {}, &one.timers, 3s});
  one.endpoint->setSessions({sessionOf("a")});  // not running: nothing written
  EXPECT_FALSE(fs::exists(one.run()));
  ASSERT_TRUE(one.endpoint->start());
  ASSERT_TRUE(one.endpoint->start());  // a second start does nothing
  ASSERT_TRUE(second->start());
  EXPECT_EQ(test::modeOf(one.run()), 0700);

  auto listed = local_bus::readRegistrations(one.run(), one.clock.now());
  ASSERT_EQ(listed.size(), 2u);
  for (const BusRegistration& r : listed) {
    // Told apart by endpoint id, so the test doesn't depend on the order in which registrations
    // are listed.
    const bool first = r.endpoint == one.endpoint->endpoint();
    EXPECT_EQ(r.clientKind, first ? "quv-mac" : "quv-cli");
    EXPECT_EQ(r.pid, ::getpid());
    EXPECT_EQ(r.updatedAt, local_bus::stamp(one.clock.now()));
    EXPECT_EQ(r.sessions.size(), first ? 1u : 0u);
    // The socket is named after the first 16 characters of the endpoint id only, while the
    // registration file carries the whole id.
    EXPECT_EQ(r.address, one.run() + "/" + r.endpoint.substr(0, 16) + ".sock");
    EXPECT_EQ(test::modeOf(r.address), 0600);
    // Each answers with its own token only.
    const std::string token = first ? one.endpoint->token() : second->token();
    auto ping = bus_client::request(r.address, one.request({{"op", "ping"}}, token), 3s);
    ASSERT_TRUE(ping) << ping.error().describe();
    EXPECT_EQ(ping->jsonString(), R"({"ok":true,"v":1})");
  }
  // Renewal rewrites the file with the new time; so does every setSessions.
  one.clock.advance(20s);
  // Polled, because the renewed file need not be there yet when advance() returns. The check after
  // setSessions below doesn't poll: that write has to be finished when the call returns.
  EXPECT_TRUE(
      eventually([&] { return one.registrationText().find(local_bus::stamp(one.clock.now())) != std::string::npos; }));
  one.endpoint->setSessions({sessionOf("a"), sessionOf("b")});
  EXPECT_NE(one.registrationText().find("\"session_id\":\"b\""), std::string::npos);

  // Stop: the registration goes before the socket, and neither comes back.
  const std::string json = one.run() + "/" + one.endpoint->endpoint() + ".json";
  // Taken before stop(), for use once the endpoint is gone.
  const std::string socket = one.endpoint->registration().address;
  std::atomic<bool> watching = true, socketBeforeJson = false;
  std::thread watcher([&] {
    while (watching) {
      const bool jsonThere = fs::exists(json);
      // The file is looked at again after the socket is found missing. Otherwise both could vanish
      // between the first two looks, in the right order, and still be taken for a socket that went
      // first.
      if (jsonThere && !fs::exists(socket) && fs::exists(json)) socketBeforeJson = true;
    }
  });
  one.endpoint->stop();
  watching = false;
  watcher.join();
  EXPECT_FALSE(socketBeforeJson);
  EXPECT_FALSE(fs::exists(json));
  EXPECT_FALSE(fs::exists(socket));
  one.clock.advance(20s);
  // Neither a due renewal, new sessions nor another start may bring the files back, although
  // start() still returns true.
  one.endpoint->setSessions({sessionOf("c")});
  ASSERT_TRUE(one.endpoint->start());  // after stop: nothing
  EXPECT_FALSE(fs::exists(json));
  EXPECT_FALSE(fs::exists(socket));
  second->stop();
  EXPECT_TRUE(local_bus::readRegistrations(one.run(), one.clock.now()).empty());
}

// The launch sets the sessions again and again within the same second, mostly to the same list: only a
// registration that differs from the one in the file is written (each write puts a new file in its place).
TEST(BusEndpoint, OnlyARegistrationUnlikeTheOneWrittenIsWrittenAgain) {
  Rig rig;
  ASSERT_TRUE(rig.endpoint->start());
  const std::string file = rig.run() + "/" + rig.endpoint->endpoint() + ".json";
  // A replacement made while the old file still exists can't share its inode number, so a changed
  // number means a write. Compare only with the file just before: a number that has been freed may
  // be used again. 0 stands for no file.
  const auto inode = [&] {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  const ino_t started = inode();
  ASSERT_NE(started, 0u);
  rig.endpoint->setSessions({});
  EXPECT_EQ(inode(), started) << "no sessions, as at the start";

  rig.endpoint->setSessions({sessionOf("a")});
  const ino_t withA = inode();
  EXPECT_NE(withA, started);
  EXPECT_NE(rig.registrationText().find("\"session_id\":\"a\""), std::string::npos);
  rig.endpoint->setSessions({sessionOf("a")});
  EXPECT_EQ(inode(), withA);

  // A second later the same sessions carry a new time stamp.
  rig.clock.advance(1s);
  rig.endpoint->setSessions({sessionOf("a")});
  // Written at once, one second on, without waiting for the renewal.
  EXPECT_NE(inode(), withA);
  EXPECT_NE(rig.registrationText().find(local_bus::stamp(rig.clock.now())), std::string::npos);
}

TEST(BusEndpoint, LinesOverTheSocket) {
  Rig rig(10s);
  ASSERT_TRUE(rig.endpoint->start());
  const std::string address = rig.endpoint->registration().address;

  // A request line of exactly 4 MiB is read; one byte more is answered with a failure the peer can read.
  std::string longest = rig.request({{"op", "ping"}, {"pad", ""}});
  // The 7 is the length of "pad":" with its quotes and colon, so the spaces land inside the string
  // value and the line stays valid JSON. If the request had 100 bytes, 4194304 - 100 = 4194204
  // spaces would fill it up.
  longest.insert(longest.find("\"pad\":\"") + 7, local_bus::lineMax - longest.size(), ' ');
  ASSERT_EQ(longest.size(), local_bus::lineMax);
  auto accepted = bus_client::request(address, longest, 10s);
  ASSERT_TRUE(accepted) << accepted.error().describe();
  EXPECT_EQ(*accepted, JSONValue(JSONObject{{"v", 1}, {"ok", true}}));
  std::string over = longest;
  over.insert(over.find("\"pad\":\"") + 7, " ");
  auto refused = bus_client::request(address, over, 10s);
  ASSERT_TRUE(refused) << refused.error().describe();
  EXPECT_EQ(refused->jsonString(), bus_protocol::failureLine(bus_protocol::lineTooLong));

  // Two lines on one connection: one answer.
  auto fd = local_bus_socket::connectUnix(address, std::chrono::steady_clock::now() + 1s);
  ASSERT_TRUE(fd);
  // A point in time, not a duration: the socket calls from here to the end of the test share these
  // five seconds, which leave ample room for the 300 ms deadline tested last.
  const auto soon = std::chrono::steady_clock::now() + 5s;
  ASSERT_TRUE(local_bus_socket::writeAll(
      fd->get(), rig.request({{"op", "ping"}}) + "\n" + rig.request({{"op", "ping"}}) + "\n", soon));
  EXPECT_EQ(local_bus_socket::readLine(fd->get(), soon, 1000).text, kOK);
  // The second request is dropped, since the endpoint closes the connection after its first
  // answer.
  EXPECT_EQ(local_bus_socket::readLine(fd->get(), soon, 1000).kind, local_bus_socket::Line::Kind::closed);

  // No line feed before the connection's deadline: closed without an answer.
  Rig quick(300ms);
  ASSERT_TRUE(quick.endpoint->start());
  auto silent = local_bus_socket::connectUnix(quick.endpoint->registration().address, soon);
  ASSERT_TRUE(silent);
  // A complete, valid request apart from the missing line feed, so nothing else can explain the
  // missing answer.
  ASSERT_TRUE(local_bus_socket::writeAll(silent->get(), quick.request({{"op", "ping"}}), soon));
  const auto line = local_bus_socket::readLine(silent->get(), soon, 1000);
  EXPECT_EQ(line.kind, local_bus_socket::Line::Kind::closed);
}

TEST(BusEndpoint, AnotherUserGetsNoAnswer) {
  // The socket's folder and the socket opened for that user: the endpoint itself still refuses it.
  char base[] = "/tmp/quv-bus-peer-XXXXXX";
  ASSERT_NE(::mkdtemp(base), nullptr);
  const std::string run = std::string(base) + "/run";
  // Made with neither clock nor timers nor handlers, so the endpoint has to manage with its
  // defaults.
  auto endpoint = BusEndpoint::make({run, "quv-mac", base, 20s, {}, {}, {}, nullptr, 3s});
  ASSERT_TRUE(endpoint->start());
  const std::string address = endpoint->registration().address;
  ::chmod(base, 0755);
  ::chmod(run.c_str(), 0755);
  ::chmod(address.c_str(), 0666);

  // The peer is handed the right token, so the refusal can't come from the token check.
  test::PeerProcess stranger({"ping-as", "65534", address, endpoint->token()});
  const auto line = stranger.nextLine();
  ASSERT_TRUE(line);
  // Closed unanswered: seen as a close, or as a broken pipe when it comes before the request is written.
  EXPECT_TRUE(line->starts_with("error noAnswer(closed: ") || *line == "error noAnswer(write: Broken pipe)") << *line;

  // The same request from this user is answered.
  auto ping = bus_client::request(
      address, JSONValue(JSONObject{{"v", 1}, {"token", endpoint->token()}, {"op", "ping"}}).jsonString(), 3s);
  // Shows that turning the stranger away left the endpoint working, and that the opened
  // permissions aren't what kept the answer back.
  EXPECT_TRUE(ping) << ping.error().describe();
  endpoint->stop();
  fs::remove_all(base);
}

TEST(BusEndpoint, SuspendedEndpointKeepsItsSocketAndComesBack) {
  TempDir dir;
  const std::string run = (dir.path() / "run").string();
  // A process of its own, because SIGSTOP halts all threads of a process and would stop this test
  // as well.
  test::PeerProcess peer({"serve", run, dir.path().string(), "100", "s1"});
  const auto ready = peer.nextLine();
  ASSERT_TRUE(ready && ready->starts_with("ready ")) << ready.value_or("(nothing)");
  // Skips the six characters of "ready "; the endpoint id, its token and the socket's address
  // follow, parted by spaces.
  std::istringstream words(ready->substr(6));
  std::string endpoint, token, address;
  words >> endpoint >> token >> address;

  ASSERT_EQ(::kill(peer.pid(), SIGSTOP), 0);
  // Read 91 s later: the registration is stale, but the stopped process still listens.
  EXPECT_TRUE(local_bus::readRegistrations(run, Clock::system().now() + 91s).empty());
  // Reading also sweeps: the stale registration is deleted, but a socket that something still
  // listens on is kept. Were it deleted too, the peer would wake up with an address nobody could
  // reach.
  EXPECT_FALSE(fs::exists(run + "/" + endpoint + ".json"));
  EXPECT_TRUE(fs::exists(address));

  ASSERT_EQ(::kill(peer.pid(), SIGCONT), 0);
  std::vector<BusRegistration> listed;
  // Once resumed, the peer has to write its registration again by itself; nothing here asks it to.
  ASSERT_TRUE(eventually([&] {
    listed = local_bus::readRegistrations(run, Clock::system().now());
    return listed.size() == 1;
  }));
  EXPECT_EQ(listed[0].endpoint, endpoint);
  // Uses the token from before the suspension, so the endpoint must have come back as the same one
  // and not as a new one.
  const std::string deliver =
      JSONValue(JSONObject{{"v", 1},
                           {"token", token},
                           {"op", "deliver"},
                           {"message", JSONObject{{"id", "m-1"}, {"recipients", JSONArray{recipient("s1")}}}}})
          .jsonString();
  auto answer = bus_client::request(listed[0].address, deliver, 3s);
  ASSERT_TRUE(answer) << answer.error().describe();
  EXPECT_EQ(answer->jsonString(), R"({"ok":true,"v":1})");
  // Lines about the connection made by the sweep come first, if any; the wake follows.
  std::optional<std::string> line;
  // Ends as well when the peer has no more lines to give, and the comparison below then fails
  // instead of the loop running on.
  do {
    line = peer.nextLine();
  } while (line && !line->starts_with("wake "));
  EXPECT_EQ(line, "wake s1 m-1");

  // The end of its input tells the peer to finish, and an orderly exit takes both files away.
  peer.closeInput();
  EXPECT_TRUE(peer.waitExit(10s));
  EXPECT_FALSE(fs::exists(run + "/" + endpoint + ".json"));
  EXPECT_FALSE(fs::exists(address));
}

TEST(BusEndpoint, ManyClientsWhileRenewing) {
  TempDir dir;
  std::mutex lock;
  // Counts wakes by message id, so that a message handed over twice shows up as 2 instead of
  // hiding in a total.
  std::map<std::string, int> stored;
  // The interval of 2 ms makes renewals fall among the deliveries all the time.
  BusEndpoint::Options options{
      (dir.path() / "run").string(), "quv-mac", dir.path().string(), 2ms, {}, {}, {}, nullptr, 10s};
  options.onWake = [&](const BusSessionRef&, const WakeInfo& wake) {
    std::lock_guard guard(lock);
    ++stored[wake.id];
  };
  auto endpoint = BusEndpoint::make(std::move(options));
  endpoint->setSessions({sessionOf("a")});
  ASSERT_TRUE(endpoint->start());
  const std::string address = endpoint->registration().address;

  constexpr int kClients = 16, kEach = 50;
  std::atomic<int> answered = 0;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int n = 0; n < kEach; ++n) {
        // Unique across threads, such as "3-7" for the eighth message of client 3, so none of the
        // 16 * 50 = 800 deliveries is taken for a repeat.
        const std::string id = std::to_string(c) + "-" + std::to_string(n);
        const std::string line =
            JSONValue(JSONObject{{"v", 1},
                                 {"token", endpoint->token()},
                                 {"op", "deliver"},
                                 {"message", JSONObject{{"id", id}, {"recipients", JSONArray{recipient("a")}}}}})
                .jsonString();
        auto answer = bus_client::request(address, line, 20s);
        if (answer && answer->jsonString() == R"({"ok":true,"v":1})") ++answered;
      }
    });
  }
  // The owner changes its sessions meanwhile; every change rewrites the registration too.
  for (int i = 0; i < 20; ++i) endpoint->setSessions({sessionOf("a"), sessionOf("b" + std::to_string(i))});
  for (auto& t : clients) t.join();
  // Stopped only after the clients are joined, since they still need answers. From here on
  // `stored` is read without the lock.
  endpoint->stop();

  EXPECT_EQ(answered, kClients * kEach);
  EXPECT_EQ(stored.size(), std::size_t(kClients * kEach));
  for (const auto& [id, count] : stored) EXPECT_EQ(count, 1) << id;
  // As many unread as delivered: replacing the sessions around "a" twenty times lost none of its
  // messages.
  EXPECT_EQ(endpoint->unread({"quv-mac", "a"}).size(), std::size_t(kClients * kEach));
}

}  // namespace
}  // namespace quv
