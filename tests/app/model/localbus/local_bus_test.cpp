// The local-bus endpoint of the app model and the direct requests it receives, over the fake dispatch server
// with the real dispatch topic: the registration follows the open sessions with their names and keys; a
// request sealed by a second device's keys and delivered over the socket runs once, in order, within the
// sender's rate, and every refusal leaves one notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <fstream>
#include <set>

#include "app/model/localbus/local_bus_model.h"
#include "app/model/workgroups/loops_model.h"
#include "core/status/direct_run_text.h"
#include "../dispatch_rig.h"
#include "engine/dispatch/e2e_keys.h"
#include "engine/localbus/local_bus.h"
#include "../../../engine/localbus/peer_process.h"

namespace quv::app {
namespace {

using test::pumpTurns;
using test::pumpUntil;

struct BusRig : DispatchRig {
  LocalBusModel* localBus = nullptr;
  LoopsModel* loopsModel = nullptr;
  std::shared_ptr<std::vector<Sender<EngineEvent>>> feeds = std::make_shared<std::vector<Sender<EngineEvent>>>();
  std::shared_ptr<std::vector<std::string>> prompts = std::make_shared<std::vector<std::string>>();

  BusRig() {
    adjust = [this](AppModel& m, ModelTopics& topics) {
      auto bus = std::make_unique<LocalBusModel>(m, LocalBusOptions{.tmpDir = t->home.path().string()});
      localBus = bus.get();
      topics.localBus = std::move(bus);
      auto loops = std::make_unique<LoopsModel>(m);
      loopsModel = loops.get();
      topics.loops = std::move(loops);
    };
  }
  ~BusRig() {
    for (auto& feed : *feeds) feed.close();
    if (model) {
      if (auto stop = localBus->detachBus()) stop();
    }
  }
  // Starts the model; `running`: waits for the dispatch side to run (it needs the dispatch server).
  AppModel& start(bool running = true) {
    AppModel& m = running ? makeRunning() : make();
    s().engine = [feeds = feeds, prompts = prompts](const Agent&, std::string prompt, std::vector<PreparedImage>,
                                                    std::vector<std::string>, std::stop_token) {
      auto [sender, receiver] = makeChannel<EngineEvent>();
      feeds->push_back(sender);
      prompts->push_back(std::move(prompt));
      return std::move(receiver);
    };
    return m;
  }
  // Starts the model, opens the sessions, shows the first and waits until the bus lists them with keys.
  AppModel& startShowing(const std::vector<std::string>& ids) {
    AppModel& m = start();
    open(ids);
    m.setSelectedID(ids.front());
    EXPECT_TRUE(pumpUntil([&] {
      const auto list = registered();
      return list.size() == ids.size() && std::ranges::all_of(list, [](const BusSession& s) { return s.e2e.has_value(); });
    }));
    return m;
  }
  // A peer session of another process and device whose keys are kept in `secrets` of the home folder.
  std::unique_ptr<struct Peer> peer(const std::string& secrets, const std::string& device = "device-2",
                                    const std::string& session = "peer-1");
  std::string runDir() const { return local_bus::runDir(t->home.path().string()); }
  // This endpoint's sessions as its registration file lists them.
  std::vector<BusSession> registered() const {
    for (const BusRegistration& registration : local_bus::readRegistrations(runDir(), Clock::system().now())) {
      if (localBus->bus() && registration.endpoint == localBus->bus()->endpoint()) return registration.sessions;
    }
    return {};
  }
  std::optional<BusSession> find(const std::vector<BusSession>& list, const std::string& id) const {
    for (const BusSession& session : list) {
      if (session.sessionId == id) return session;
    }
    return std::nullopt;
  }
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& item : model->state().transcript->items()) {
      if (const auto* notice = std::get_if<ChatItem::Notice>(&item.kind)) out.push_back(notice->text);
    }
    return out;
  }
  int count(const std::string& text) const {
    const auto all = notices();
    return static_cast<int>(std::ranges::count(all, text));
  }
  void closeRun(const std::string& id) {
    feeds->back().close();
    EXPECT_TRUE(pumpUntil([&] { return !s().runs->contains(id); }));
  }
};

// A session of another process on the bus (programs/direct_peer.cpp), with the keys of its own device kept in
// `secrets` of the home folder; its agent name is "peer-" and the last character of its session id.
struct Peer {
  test::PeerProcess process;

  Peer(const BusRig& rig, const std::string& secrets, const std::string& device, const std::string& session)
      : process(DIRECT_PEER_PATH, {rig.runDir(), rig.t->home.path().string(), (rig.t->home.path() / secrets).string(),
                                   device, session}) {
    EXPECT_EQ(process.nextLine(), std::optional<std::string>("ready"));
  }
  // Asks for one send ("sealed", "tampered" or "plain") without waiting for it.
  void post(const std::string& to, const std::string& title, const std::string& how = "sealed") {
    EXPECT_TRUE(process.writeLine(how + " " + to + " " + title));
  }
  // The answer to the oldest send asked for: the message id, or nothing when the bus refused it.
  std::optional<std::string> answer() {
    const std::optional<std::string> line = process.nextLine();
    if (!line || !line->starts_with("sent ")) return std::nullopt;
    return line->substr(5);
  }
  // Sends and gives the message id.
  std::string send(const std::string& to, const std::string& title, const std::string& how = "sealed") {
    post(to, title, how);
    const std::optional<std::string> id = answer();
    EXPECT_TRUE(id) << how << " " << title;
    return id.value_or("");
  }
};

std::unique_ptr<Peer> BusRig::peer(const std::string& secrets, const std::string& device, const std::string& session) {
  return std::make_unique<Peer>(*this, secrets, device, session);
}

WakeInfo wake(const std::string& id, const std::string& to, bool sealed) {
  WakeInfo info;
  info.id = id;
  info.kind = JSONValue("request");
  info.to = JSONValue(JSONObject{{"kind", "session"}, {"client_kind", "quv-mac"}, {"session_id", to}});
  info.from = JSONValue(JSONObject{{"client_kind", "quv-mac"}, {"session_id", "peer-1"}});
  if (sealed) info.e2e = JSONValue(JSONObject{{"suite", "x25519-chacha20poly1305-ed25519"}});
  return info;
}

TEST(LocalBus, AManagedProblemStartsNoEndpoint) {
  BusRig rig;
  std::filesystem::create_directories(rig.t->env.paths.managedSettings.parent_path());
  std::ofstream(rig.t->env.paths.managedSettings) << "not json";
  rig.make();
  EXPECT_TRUE(rig.s().managedProblem->has_value());
  EXPECT_FALSE(rig.localBus->busRunning());
  EXPECT_FALSE(rig.localBus->localTools()->isActive());
  EXPECT_FALSE(std::filesystem::exists(rig.runDir()) && !std::filesystem::is_empty(rig.runDir()));
}

TEST(LocalBus, TheRegistrationFollowsTheOpenSessionsTheirNamesAndKeys) {
  BusRig rig;
  rig.keyLoads.hold();
  const std::string a = rig.newSession("alpha"), b = rig.newSession("beta");
  AppModel& model = rig.make();
  ASSERT_TRUE(rig.localBus->busRunning());
  EXPECT_TRUE(rig.localBus->localTools()->isActive());
  model.openSession(a);
  model.openSession(b);
  ASSERT_TRUE(pumpUntil([&] { return rig.registered().size() == 2; }));
  for (const BusSession& session : rig.registered()) {
    EXPECT_EQ(session.mode, "interactive");
    EXPECT_EQ(session.capabilities, (std::vector<std::string>{"inbox", "push"}));
    EXPECT_FALSE(session.e2e) << "no keys before the key loads";
  }
  rig.keyLoads.release();
  ASSERT_TRUE(pumpUntil([&] {
    const auto list = rig.registered();
    return list.size() == 2 && list[0].e2e && list[1].e2e;
  })) << "the keys once loaded";

  model.setSelectedID(a);
  ASSERT_TRUE(pumpUntil([&] { return rig.d().hasDispatchSession(); }));
  EXPECT_EQ(rig.d().renameDispatchSession("api"), std::nullopt);
  ASSERT_TRUE(pumpUntil([&] {
    const auto named = rig.find(rig.registered(), a);
    return named && named->agent == std::optional<std::string>("api");
  }));
  EXPECT_EQ(rig.find(rig.registered(), b)->agent, std::nullopt);

  const std::string since = rig.localBus->busSince().at(b);
  model.closeSession(b);
  ASSERT_TRUE(pumpUntil([&] { return rig.registered().size() == 1; }));
  EXPECT_FALSE(rig.localBus->busSince().contains(b));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the stamps count whole seconds
  model.openSession(b);
  ASSERT_TRUE(pumpUntil([&] { return rig.registered().size() == 2; }));
  EXPECT_NE(rig.localBus->busSince().at(b), since) << "a new active-since when opened again";
  EXPECT_EQ(rig.find(rig.registered(), a)->activeSince, rig.localBus->busSince().at(a));

  // Open but not listed: not registered.
  rig.s().sessions = std::vector<SessionMeta>{};
  rig.localBus->syncBus();
  EXPECT_TRUE(rig.registered().empty());
}

TEST(DirectRequests, ASignedRequestRunsOnceWithTheRequestPrompt) {
  BusRig rig;
  const std::string a = rig.newSession("alpha");
  rig.startShowing({a});
  auto peer = rig.peer("peer-secrets");

  peer->send(a, "first");
  ASSERT_TRUE(pumpUntil([&] { return rig.feeds->size() == 1; })) << ::testing::PrintToString(rig.notices());
  EXPECT_EQ(rig.count("로컬 버스: peer-1의 요청을 실행합니다 (1번째) · /workgroup stop으로 끕니다"), 1);
  EXPECT_NE(rig.prompts->back().find("first"), std::string::npos);

  // Two more while the first runs: queued behind it in the run, the composer's queue shown.
  peer->send(a, "second");
  peer->send(a, "third");
  ASSERT_TRUE(pumpUntil([&] { return rig.s().queued->size() == 2; }));
  EXPECT_EQ(rig.localBus->directRuns().at(a), 3);
  EXPECT_EQ(rig.feeds->size(), 1u);
  // At the run's end the queued requests become the next run.
  rig.feeds->back().close();
  ASSERT_TRUE(pumpUntil([&] { return rig.feeds->size() == 2; }));
  EXPECT_NE(rig.prompts->back().find("second"), std::string::npos);
}

TEST(DirectRequests, AdmissionRefusalsAreToldOnce) {
  BusRig rig;
  const std::string a = rig.newSession("alpha"), b = rig.newSession("beta");
  AppModel& model = rig.startShowing({a, b});
  const BusSessionRef refA{"quv-mac", a}, refB{"quv-mac", b};

  // Unsigned: one notice however often it comes.
  for (int i = 0; i < 3; ++i) rig.localBus->busWake(refA, wake("u-1", a, false));
  EXPECT_EQ(rig.count(direct_run_text::unsignedRequest("u-1")), 1);

  // To a session neither shown nor running the notice lands nowhere: told when it is shown.
  rig.localBus->busWake(refB, wake("u-2", b, false));
  model.setSelectedID(b);
  ASSERT_TRUE(pumpUntil([&] { return !model.isOpening(); }));
  rig.localBus->busWake(refB, wake("u-2", b, false));
  EXPECT_EQ(rig.count(direct_run_text::unsignedRequest("u-2")), 1);
  model.setSelectedID(a);
  ASSERT_TRUE(pumpUntil([&] { return !model.isOpening(); }));

  // Handling off: the off notice once, nothing queued.
  rig.loopsModel->workgroupOff = StringSet{a};
  rig.localBus->busWake(refA, wake("s-1", a, true));
  rig.localBus->busWake(refA, wake("s-2", a, true));
  EXPECT_EQ(rig.count(direct_run_text::off()), 1);
  rig.loopsModel->workgroupOff = StringSet{};

  // The same message again is ignored; twenty from one sender pass, the 21st is told, the 22nd silent.
  for (int i = 0; i < 20; ++i) rig.localBus->busWake(refA, wake("r-" + std::to_string(i), a, true));
  rig.localBus->busWake(refA, wake("r-0", a, true));
  rig.localBus->busWake(refA, wake("r-20", a, true));
  rig.localBus->busWake(refA, wake("r-21", a, true));
  const std::string limited = direct_run_text::limited("quv-mac/peer-1");
  EXPECT_EQ(rig.count(limited), 1);
  // None of them is in the inbox: each read finds nothing and is dropped without a run.
  pumpTurns(50);
  EXPECT_TRUE(rig.feeds->empty());
  rig.t->manualClock().advance(std::chrono::seconds(601));
  rig.localBus->busWake(refA, wake("r-22", a, true));
  EXPECT_EQ(rig.count(limited), 1) << "the window has passed: admitted again";
}

TEST(DirectRequests, AMessageThatIsNotVerifiedDoesNotRun) {
  BusRig rig;
  const std::string a = rig.newSession("alpha");
  rig.startShowing({a});
  auto peer = rig.peer("peer-secrets");
  // Plain, but judged as sealed at delivery: the read-back is not verified.
  const std::string id = peer->send(a, "plain", "plain");
  rig.localBus->busWake({"quv-mac", a}, wake(id, a, true));
  ASSERT_TRUE(pumpUntil([&] { return rig.count(direct_run_text::notVerified(id)) == 1; }))
      << ::testing::PrintToString(rig.notices());
  EXPECT_TRUE(rig.feeds->empty());

  // Sealed, but changed on its way: the key filter cannot open it, and it is told the same way.
  const std::string changed = peer->send(a, "changed", "tampered");
  ASSERT_TRUE(pumpUntil([&] { return rig.count(direct_run_text::notVerified(changed)) == 1; }))
      << ::testing::PrintToString(rig.notices());
  EXPECT_EQ(rig.localBus->directWaiting(a), 0u);
  EXPECT_TRUE(rig.feeds->empty());

  // The same sender's next request, untouched, runs.
  peer->send(a, "untouched");
  ASSERT_TRUE(pumpUntil([&] { return rig.feeds->size() == 1; })) << ::testing::PrintToString(rig.notices());
  EXPECT_EQ(rig.count(direct_run_text::running("peer-1", 1)), 1);
}

}  // namespace
}  // namespace quv::app

namespace quv::app {
namespace {

TEST(DirectRequests, ASenderWhosePinnedKeyChangedIsNotRun) {
  BusRig rig;
  const std::string a = rig.newSession("alpha");
  rig.startShowing({a});
  {
    auto first = rig.peer("peer-secrets");
    first->send(a, "pins the key");
    ASSERT_TRUE(pumpUntil([&] { return rig.feeds->size() == 1; })) << ::testing::PrintToString(rig.notices());
    rig.closeRun(a);
  }
  // The same device id with new keys.
  auto second = rig.peer("other-secrets");
  const std::string id = second->send(a, "after the change");
  ASSERT_TRUE(pumpUntil([&] { return rig.count(direct_run_text::notVerified(id)) == 1; }))
      << ::testing::PrintToString(rig.notices());
  EXPECT_EQ(rig.feeds->size(), 1u);
}

}  // namespace
}  // namespace quv::app

namespace quv::app {
namespace {

TEST(DirectRequests, WakesFromTheEndpointThreadWhileSessionsOpenAndClose) {
  BusRig rig;
  const std::string a = rig.newSession("alpha"), b = rig.newSession("beta");
  AppModel& model = rig.startShowing({a});
  auto peer = rig.peer("peer-secrets");
  std::atomic<bool> done{false};
  std::atomic<int> taken{0};
  // The peer sends while the sessions open and close; a send that finds no recipient is refused by the bus.
  std::jthread sender([&] {
    for (int i = 0; !done && i < 400; ++i) {
      peer->post(i % 2 ? a : b, "n" + std::to_string(i), "plain");
      if (peer->answer()) ++taken;
    }
  });
  for (int round = 0; round < 6; ++round) {
    model.openSession(b);
    pumpTurns(20);
    model.closeSession(b);
    pumpTurns(20);
  }
  done = true;
  sender.join();
  pumpTurns(50);
  EXPECT_GT(taken.load(), 0);
  EXPECT_TRUE(rig.localBus->busRunning());
}

TEST(DirectRequests, ThreeSentAtOnceRunOneAfterAnother) {
  BusRig rig;
  const std::string a = rig.newSession("alpha");
  rig.startShowing({a});
  // Three processes of their own devices, each sending the moment it is told to.
  std::vector<std::unique_ptr<Peer>> peers;
  for (int n = 1; n <= 3; ++n) {
    const std::string tag = std::to_string(n);
    peers.push_back(rig.peer("peer-secrets-" + tag, "device-" + std::to_string(n + 1), "peer-" + tag));
  }
  for (int n = 0; n < 3; ++n) peers[n]->post(a, "task-" + std::to_string(n + 1));
  for (auto& peer : peers) EXPECT_TRUE(peer->answer());

  // The first read starts the run; the others are read after it was sent, so they join its queue in turn.
  ASSERT_TRUE(pumpUntil([&] { return rig.s().queued->size() == 2; })) << ::testing::PrintToString(rig.notices());
  EXPECT_EQ(rig.feeds->size(), 1u);
  EXPECT_EQ(rig.localBus->directRuns().at(a), 3);
  std::string all = rig.prompts->front();
  for (const std::string& queued : *rig.s().queued) all += queued;
  std::set<std::string> senders;
  for (int n = 1; n <= 3; ++n) {
    const std::string tag = std::to_string(n);
    EXPECT_NE(all.find("task-" + tag), std::string::npos) << "each request once";
    for (int p = 1; p <= 3; ++p) {
      const std::string from = "peer-" + std::to_string(p);
      if (rig.count(direct_run_text::running(from, n)) == 1) senders.insert(from);
    }
  }
  EXPECT_EQ(senders.size(), 3u) << "runs 1 to 3, one per sender: " << ::testing::PrintToString(rig.notices());
}

TEST(DirectRequests, WithoutADispatchServerARequestIsDroppedSilently) {
  BusRig rig;
  rig.adjust = [&rig, busAdjust = rig.adjust](AppModel& m, ModelTopics& topics) {
    busAdjust(m, topics);
    auto bare = std::make_unique<RigMCP>(m, std::vector<MCPServerConfig>{});
    rig.mcp = bare.get();
    topics.mcp = std::move(bare);
  };
  const std::string a = rig.newSession("alpha");
  AppModel& model = rig.start(false);
  model.openSession(a);
  model.setSelectedID(a);
  ASSERT_TRUE(pumpUntil([&] {
    const auto list = rig.registered();
    return list.size() == 1 && list[0].e2e.has_value();
  }));
  auto peer = rig.peer("peer-secrets");
  const std::string id = peer->send(a, "nowhere to read it");
  ASSERT_TRUE(pumpUntil([&] { return rig.localBus->directAdmitted(a, id) && rig.localBus->directWaiting(a) == 0; }));
  pumpTurns(20);
  EXPECT_TRUE(rig.feeds->empty());
  EXPECT_FALSE(rig.localBus->directRuns().contains(a));
  for (const std::string& notice : rig.notices()) EXPECT_FALSE(notice.starts_with("로컬 버스")) << notice;
}

}  // namespace
}  // namespace quv::app
