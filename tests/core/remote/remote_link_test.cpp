// The remote link against the fake remote host (tests/support/fake_remote_host.py). Retries and the pong
// deadline go through a scheduler the test fires by hand, so no test waits for a backoff.
#include "core/remote/remote_link.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/remote/remote_events.h"
#include "core/remote/remote_frame.h"
#include "core/remote/remote_proof.h"
#include "core/workspace/timing.h"
#include "engine/base/clock.h"
#include "support/fake_remote_host.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using State = RemoteLink::State;

// This is only an upper bound: the waits end as soon as their condition holds, so a passing test
// does not spend it.
constexpr auto patience = 60s;  // how long a test waits for something that must happen

// Delayed work of the link, recorded with its delay and fired by the test.
class ManualScheduler {
 public:
  // The delay is kept in seconds as a double so that tests can name it directly, such as 0.1 for a
  // first retry or 3.0 for the pong deadline.
  struct Item {
    double seconds = 0;
    SerialQueue::Work fire;
  };
  // The returned function captures this object, so the scheduler must outlive whatever holds the
  // function. The fixture ensures that by declaring it before the link.
  SerialQueue::Scheduler scheduler() {
    return [this](std::chrono::nanoseconds delay, SerialQueue::Work fire) {
      std::lock_guard g(lock);
      items_.push_back({std::chrono::duration<double>(delay).count(), std::move(fire)});
      // Work may be scheduled from another thread while the test is already waiting in take or
      // fire.
      changed_.notify_all();
    };
  }
  // Takes the oldest item, once there is one.
  std::optional<Item> take() {
    // The item is handed over without being run, so the caller can look at its delay before firing
    // it. Running out of patience gives nullopt.
    std::unique_lock g(lock);
    if (!changed_.wait_for(g, patience, [&] { return !items_.empty(); })) return std::nullopt;
    Item item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  // Fires the oldest item of that delay, once there is one.
  bool fire(double seconds) {
    SerialQueue::Work work;
    {
      std::unique_lock g(lock);
      auto found = [&] {
        // The delays were converted from nanoseconds to floating point, hence a tolerance rather
        // than equality.
        return std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return std::abs(i.seconds - seconds) < 1e-9; });
      };
      if (!changed_.wait_for(g, patience, [&] { return found() != items_.end(); })) return false;
      // The search is repeated because the wait returns only a bool. The lock has been held since
      // the predicate succeeded, so the item is still there.
      auto it = found();
      work = std::move(it->fire);
      items_.erase(it);
    }
    // Runs after the lock is released. The work may schedule a follow-up, which takes the same
    // non-recursive mutex and would deadlock if it were still held.
    work();
    return true;
  }
  // Unlike fire, this does not wait and does nothing when no work is pending. Swapping the queue
  // out means that work scheduled by the fired items stays for the next call instead of being run
  // in this one.
  void fireAll() {
    std::deque<Item> items;
    {
      std::lock_guard g(lock);
      items.swap(items_);
    }
    for (auto& item : items) item.fire();
  }

 private:
  // Guards the queue, which is filled by the link and emptied by the test.
  std::mutex lock;
  std::condition_variable changed_;
  std::deque<Item> items_;
};

// Collects what the link's callbacks report, in order, so that the test thread can wait for it and
// compare it afterwards.
template <class T>
class Log {
 public:
  void add(T value) {
    std::lock_guard g(lock);
    values_.push_back(std::move(value));
    changed_.notify_all();
  }
  // The predicate sees the whole history, so a value that arrived before the call still counts. It
  // runs with the lock held and must not call back into this log.
  bool waitFor(const std::function<bool(const std::vector<T>&)>& done) {
    std::unique_lock g(lock);
    return changed_.wait_for(g, patience, [&] { return done(values_); });
  }
  // Returns a copy, which stays stable while callbacks keep adding.
  std::vector<T> values() {
    std::lock_guard g(lock);
    return values_;
  }

 private:
  std::mutex lock;
  std::condition_variable changed_;
  std::vector<T> values_;
};

State connectedWith(int sessions) { return State{State::Connected{sessions}}; }
const State off{State::Off{}};
// Also the state of a link that is switched on and still dialling or waiting to retry.
const State noHost{State::NoHost{}};

struct Frame {
  std::string type;
  std::string sid;
  std::string data;  // the whole text, when the host reported it
  // Stays null when the text is not JSON or has no body member.
  JSONValue body;
};

// An absent member and one that is not a string both read as the empty string.
std::string member(const JSONValue& report, std::string_view key) {
  const JSONValue* v = report.find(key);
  return v != nullptr && v->asString() != nullptr ? *v->asString() : std::string();
}

// Members are destroyed in reverse order, so the link goes before the host, the logs, the timing
// and the scheduler that it or its callbacks point to. Keep it declared after all of them.
struct LinkFixture {
  test::TempDir dir;
  std::string hostDir = (dir.path() / "remote").string();
  // Each fixture gets its own token, made of the prefix and 12 digits of a fresh nonce.
  std::string token = "tok-" + RemoteProof::nonce().substr(0, 12);
  ManualScheduler scheduler;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Timing timing{false};
  Log<State> states;
  Log<RemoteCommand> commands;
  std::unique_ptr<test::FakeRemoteHost> host;
  std::unique_ptr<RemoteLink> link;

  explicit LinkFixture(bool withHost = true, std::vector<std::string> hostArgs = {"--no-echo", "--data-limit", "20000000"})
      : hostArgs_(std::move(hostArgs)) {
    // The host is up before the link exists, and both callbacks are set before a test can switch
    // the link on, so no report is missed.
    if (withHost) startHost();
    link = std::make_unique<RemoteLink>(hostDir, RemoteLink::Options{scheduler.scheduler(), clock, &timing});
    link->setOnState([this](const State& s) { states.add(s); });
    link->setOnCommand([this](const std::string& type, const std::string& sid, const JSONValue& body) {
      commands.add(RemoteCommand{type, sid, body});
    });
  }
  // Every host gets the same directory and token, so a link that is retrying can find a
  // replacement. The assertion leaves only this helper, not the test that called it.
  void startHost() {
    host = std::make_unique<test::FakeRemoteHost>(hostDir, token, "/provider", hostArgs_);
    ASSERT_GT(host->port(), 0);
  }
  void hostCommand(const JSONValue& order) {
    host->command(order);
    // Waits for the host's acknowledgement, so the order is in force before the test goes on.
    ASSERT_TRUE(host->next("done"));
  }
  // Looks only at the latest state. It succeeds at once if that state is already the last one
  // reported, and it can miss one that is quickly replaced.
  bool reaches(const State& state) {
    return states.waitFor([&](const std::vector<State>& all) { return !all.empty() && all.back() == state; });
  }
  // Takes the next text frame in the order the host received them, so an unexpected frame appears
  // in place of the expected one.
  std::optional<Frame> frame() {
    auto report = host->next("text", patience);
    if (!report) return std::nullopt;
    Frame f{member(*report, "type"), member(*report, "sid"), member(*report, "data"), nullptr};
    if (auto whole = JSONValue::parse(f.data); whole && whole->find("body") != nullptr) f.body = *whole->find("body");
    return f;
  }
  // Gives -1 when no close is reported in time or the report has no numeric code.
  std::int64_t closedCode() {
    auto closed = host->next("closed", patience);
    return closed ? closed->find("code")->intValue().value_or(-1) : -1;
  }
  int opens() {
    int n = 0;
    for (const auto& r : host->seen()) n += member(r, "event") == "open";
    return n;
  }

 private:
  std::vector<std::string> hostArgs_;
};

// Everything but the title follows from the sid: "A" has the folder "/work/A". Two calls with the
// same arguments are therefore equal, which the test of an unchanged update relies on.
RemoteSessionInfo info(std::string sid, std::string title = "title") {
  return RemoteSessionInfo{sid, "/work/" + sid, std::move(title), "model-1", false, 4242};
}

// The callable keeps its own copy of the texts and can be asked again, as happens when a session
// is registered a second time.
RemoteLink::History entries(std::vector<std::string> texts) {
  return [texts = std::move(texts)] { return texts; };
}

// A macro rather than a function, so that the assertion leaves the test itself and failures are
// reported at the line of use. It consumes one frame on each use, so consecutive uses also check
// the order.
#define EXPECT_FRAME(f, frameType, frameSid)               \
  do {                                                     \
    auto got_ = (f).frame();                               \
    ASSERT_TRUE(got_) << "no frame " << (frameType);       \
    EXPECT_EQ(got_->type, frameType) << got_->data;        \
    EXPECT_EQ(got_->sid, frameSid) << got_->data;          \
  } while (0)

class RemoteLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so no fixture tries to start a host that
    // cannot run.
    if (!test::FakeRemoteHost::available()) GTEST_SKIP() << "python3-websockets is not installed";
  }
};

TEST_F(RemoteLinkTest, MirrorsSessionsOnceTheHostHasProvedItself) {
  LinkFixture f;
  // Registered while the link is still off: the session is kept and sent once the host is
  // accepted.
  f.link->registerSession(info("A"), entries({R"({"n":1})", R"({"n":2})"}));
  f.link->setEnabled(true);
  // Switching on twice must not dial twice; the count of opens near the end checks it.
  f.link->setEnabled(true);
  ASSERT_TRUE(f.reaches(connectedWith(1)));

  auto reg = f.frame();
  ASSERT_TRUE(reg);
  EXPECT_EQ(reg->type, "register");
  EXPECT_EQ(reg->body, info("A").body());
  const auto whole = *JSONValue::parse(reg->data);
  EXPECT_EQ(*whole.find("v"), JSONValue(1));
  EXPECT_EQ(whole.find("ts")->asString()->size(), 24u);
  for (int n : {1, 2}) {
    auto entry = f.frame();
    ASSERT_TRUE(entry);
    // Compared as raw text to show that a history entry is placed in the frame unchanged, as its
    // last member.
    EXPECT_EQ(entry->type, "event");
    EXPECT_TRUE(entry->data.ends_with(",\"body\":{\"n\":" + std::to_string(n) + "}}")) << entry->data;
  }

  // Records, streamed text and tool output of the live session; what is not for a live session, cleans
  // to nothing or changes nothing sends nothing.
  auto said = SessionEvent::message({Role::user, {TextBlock{"hi/there"}}}, f.clock->now());
  f.link->event("A", said);
  f.link->event("Z", said);
  f.link->event("A", SessionEvent::header(1, f.clock->now()));
  // Holds only escape sequences and carriage returns, so nothing is left to send.
  f.link->toolOutput("A", "tu-1", "\x1b[31m\r\x1b[0m\x1b]0;t\x07\r\x1b[K\r");
  f.link->delta("A", "text", "hello \"/\"");
  f.link->delta("Z", "text", "not live");
  f.link->toolOutput("A", "tu-1", "\x1b[1mok\x1b[0m\r\n");
  f.link->update(info("A"));
  f.link->update(info("Z", "unknown"));
  f.link->update(info("A", "renamed"));
  f.link->screenLine("A", "notice", "a line");
  f.link->send("A", "approval.request", JSONObject{{"id", "q1"}});
  f.link->send("Z", "approval.request", JSONObject{{"id", "q2"}});

  // Frames are read strictly in order, so a frame from any of the calls meant to send nothing
  // would break one of the comparisons below.
  auto frame = f.frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->type, "event");
  EXPECT_EQ(frame->body, *RemoteEvents::wire(said));
  frame = f.frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->type, "delta");
  // The raw text shows that quotes are escaped and the slash is not; a parsed body would hide that
  // difference.
  EXPECT_TRUE(frame->data.ends_with(R"("body":{"kind":"text","text":"hello \"/\""}})")) << frame->data;
  frame = f.frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->body, (JSONObject{{"kind", "tool_output"}, {"text", "ok\n"}, {"tool_use_id", "tu-1"}}));
  frame = f.frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->type, "update");
  EXPECT_EQ(frame->body, info("A", "renamed").body());
  frame = f.frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->type, "event");
  // A screen line travels as an event stamped with the link's clock. That clock is manual, so the
  // timestamp can be compared exactly.
  EXPECT_EQ(frame->body, (JSONObject{{"text", "a line"}, {"timestamp", RemoteFrame::stamp(f.clock->now())}, {"type", "notice"}}));
  EXPECT_FRAME(f, "approval.request", "A");

  // Registering a live session again: unregister, register, history.
  f.link->registerSession(info("A", "again"), entries({R"({"n":3})"}));
  EXPECT_FRAME(f, "unregister", "A");
  frame = f.frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->type, "register");
  EXPECT_EQ(frame->body, info("A", "again").body());
  EXPECT_FRAME(f, "event", "A");

  // Commands: only valid ones for live sessions reach the app.
  f.hostCommand(JSONObject{{"cmd", "send"}, {"text", R"({"v":1,"type":"prompt.submit","sid":"Z","body":{}})"}});
  // The commands so far are wrong in turn by session, by version and by not being JSON.
  f.hostCommand(JSONObject{{"cmd", "send"}, {"text", R"({"v":2,"type":"prompt.submit","sid":"A","body":{}})"}});
  f.hostCommand(JSONObject{{"cmd", "send"}, {"text", "not json"}});
  f.hostCommand(JSONObject{{"cmd", "send"}, {"text", R"({"v":1,"type":"session.interrupt","sid":"A"})"}});
  ASSERT_TRUE(f.commands.waitFor([](const auto& all) { return !all.empty(); }));
  // The valid command was sent last on the same connection, so finding it first shows that the
  // others were dropped. Its missing body arrives as an empty object.
  EXPECT_EQ(f.commands.values().front(), (RemoteCommand{"session.interrupt", "A", JSONObject{}}));

  f.link->registerSession(info("B"), entries({}));
  EXPECT_FRAME(f, "register", "B");
  ASSERT_TRUE(f.reaches(connectedWith(2)));
  f.link->unregister("B");
  EXPECT_FRAME(f, "unregister", "B");
  ASSERT_TRUE(f.reaches(connectedWith(1)));

  // Switched off: one unregister per live session, then the close with 1001.
  f.link->setEnabled(false);
  EXPECT_FRAME(f, "unregister", "A");
  EXPECT_EQ(f.closedCode(), 1001);
  ASSERT_TRUE(f.reaches(off));
  EXPECT_EQ(f.opens(), 1) << "switched on twice, dialled once";
  EXPECT_EQ(f.commands.values().size(), 1u);
  // The full sequence is compared, so reports that repeat the same state count too.
  const std::vector<State> expected{off,        noHost, connectedWith(1), connectedWith(1), connectedWith(1),
                                    connectedWith(2), connectedWith(1), off, off};
  // Switching off tells "off" twice in one turn of the link's queue (the dropped connection, then the switch):
  // the first one already ends the wait above.
  ASSERT_TRUE(f.states.waitFor([&](const std::vector<State>& all) { return all.size() >= expected.size(); }));
  EXPECT_EQ(f.states.values(), expected);
}

TEST_F(RemoteLinkTest, AHostWithoutTheRightProofIsSentNothingAndRetried) {
  for (const char* mode : {"none", "wrong", "short", "client"}) {
    SCOPED_TRACE(mode);
    LinkFixture f;
    // Set before the link is switched on, so that even the first dial meets the bad answer.
    f.hostCommand(JSONObject{{"cmd", "proof"}, {"mode", mode}});
    f.link->registerSession(info("A"), entries({R"({"n":1})"}));
    f.link->setEnabled(true);
    ASSERT_TRUE(f.host->next("open", patience));
    // The link closes the connection itself, and it does so again on the retry.
    EXPECT_EQ(f.closedCode(), 1001);
    ASSERT_TRUE(f.scheduler.fire(0.1)) << "a retry is scheduled";
    ASSERT_TRUE(f.host->next("open", patience)) << "and dials again";
    EXPECT_EQ(f.closedCode(), 1001);
    // Destroying the link first means that nothing more can be reported while the two histories
    // are checked.
    f.link.reset();
    for (const auto& report : f.host->seen()) EXPECT_NE(member(report, "event"), "text") << "no frame reached the host";
    // Compares the kind of state, whatever number of sessions it would carry.
    for (const auto& state : f.states.values()) EXPECT_NE(state.value.index(), 2u) << "never connected";
  }
}

TEST_F(RemoteLinkTest, BacksOffWhileThereIsNoHostAndConnectsOnceItAppears) {
  LinkFixture f(false);
  f.link->setEnabled(true);
  ASSERT_TRUE(f.reaches(noHost));
  std::vector<double> waits;
  for (int i = 0; i < 7; ++i) {
    auto item = f.scheduler.take();
    ASSERT_TRUE(item);
    waits.push_back(item->seconds);
    item->fire();
  }
  // The wait doubles from 0.1 to 1.6; the next doubling would be 3.2 and is held at 2.0.
  EXPECT_EQ(waits, (std::vector<double>{0.1, 0.2, 0.4, 0.8, 1.6, 2.0, 2.0}));

  // A host file that others may read is not used.
  std::filesystem::create_directories(f.hostDir);
  ::chmod(f.hostDir.c_str(), 0700);
  f.dir.write("remote/host.json", R"({"port": 9, "token": "t"})");
  ::chmod((f.hostDir + "/host.json").c_str(), 0644);
  ASSERT_TRUE(f.scheduler.fire(2.0));
  // This second wait can only exist if the attempt made with the readable file failed and
  // scheduled another.
  ASSERT_TRUE(f.scheduler.fire(2.0)) << "still retrying";

  f.startHost();
  f.link->registerSession(info("A"), entries({}));
  ASSERT_TRUE(f.scheduler.fire(2.0));
  ASSERT_TRUE(f.reaches(connectedWith(1)));
  EXPECT_FRAME(f, "register", "A");

  // Up for five seconds: the next wait starts again from the shortest.
  f.clock->advance(5s);
  f.hostCommand(JSONObject{{"cmd", "close"}, {"code", 1000}});
  ASSERT_TRUE(f.reaches(noHost));
  auto item = f.scheduler.take();
  ASSERT_TRUE(item);
  if (item->seconds == 3.0) item = f.scheduler.take();  // the pong deadline of the connection, gone stale
  ASSERT_TRUE(item);
  // The last wait before the connection was 2.0, so 0.1 shows that the backoff was reset.
  EXPECT_EQ(item->seconds, 0.1);
  item->fire();
  ASSERT_TRUE(f.reaches(connectedWith(1)));
}

TEST_F(RemoteLinkTest, AHostThatNeverAnswersThePingIsDroppedAtTheDeadline) {
  LinkFixture f;
  // Must come before the link is switched on, or the host could answer the ping.
  f.hostCommand(JSONObject{{"cmd", "never-pong"}, {"on", true}});
  f.link->registerSession(info("A"), entries({}));
  f.link->setEnabled(true);
  ASSERT_TRUE(f.host->next("open", patience));
  // 3.0 is the delay of the pong deadline; firing it stands for the time running out.
  ASSERT_TRUE(f.scheduler.fire(3.0));
  EXPECT_EQ(f.closedCode(), 1001);
  f.hostCommand(JSONObject{{"cmd", "never-pong"}, {"on", false}});
  ASSERT_TRUE(f.scheduler.fire(0.1));
  ASSERT_TRUE(f.reaches(connectedWith(1)));
  EXPECT_FRAME(f, "register", "A");
}

TEST_F(RemoteLinkTest, CompletionsOfAConnectionSwitchedOffAndOnAgainDoNothing) {
  LinkFixture f;
  f.link->registerSession(info("A"), entries({}));
  // Each round can leave a dial whose completion arrives after the link has been switched again.
  for (int round = 0; round < 5; ++round) {
    f.link->setEnabled(true);
    f.link->setEnabled(false);
  }
  f.link->setEnabled(true);
  ASSERT_TRUE(f.reaches(connectedWith(1)));
  // Marks the end of the frames to count. Everything sent on connecting comes before it, so the
  // loop can stop without a timeout.
  f.link->delta("A", "text", "marker");
  int registers = 0;
  for (;;) {
    auto frame = f.frame();
    ASSERT_TRUE(frame);
    if (frame->type == "delta") break;
    registers += frame->type == "register";
  }
  EXPECT_EQ(registers, 1);
  EXPECT_EQ(f.states.values().back(), connectedWith(1)) << "the old connections' ends dropped nothing";
}

TEST_F(RemoteLinkTest, FramesBeyondTheBacklogAreDroppedAndTheirSessionsRegisteredAgain) {
  // The two cases reach different limits. 4,096 frames of 8 KiB are only 32 MiB, so the first case
  // hits the count. 100 frames of 1,000,000 bytes stay far below that count but pass 64 MiB
  // (67,108,864 bytes) after about 67.
  struct Case {
    int deltas;
    std::size_t size;
  };
  // Past 4,096 frames in flight, and past 64 MiB of them.
  for (const Case c : {Case{10'000, 8 << 10}, Case{100, 1'000'000}}) {
    SCOPED_TRACE(c.deltas);
    LinkFixture f(true, {"--no-echo"});
    f.link->registerSession(info("A"), entries({"{}"}));
    f.link->registerSession(info("C"), entries({}));
    f.link->setEnabled(true);
    ASSERT_TRUE(f.reaches(connectedWith(2)));
    // The opening frames are read first, so that only deltas are left ahead of the recovery.
    EXPECT_FRAME(f, "register", "A");
    EXPECT_FRAME(f, "event", "A");
    EXPECT_FRAME(f, "register", "C");

    // With the host not reading, sent frames stay in flight and the backlog fills.
    f.hostCommand(JSONObject{{"cmd", "stop-reading"}});
    const std::string text(c.size, 'd');
    for (int i = 0; i < c.deltas; ++i) f.link->delta("A", "text", text);
    f.link->registerSession(info("B"), entries({}));  // its register is lost to the backlog
    f.link->unregister("C");                          // and so is this unregister
    f.hostCommand(JSONObject{{"cmd", "resume-reading"}});

    int deltas = 0;
    std::vector<std::string> after;  // the frames after the deltas
    while (after.size() < 6) {
      auto frame = f.frame();
      ASSERT_TRUE(frame) << "after " << deltas << " deltas";
      // Deltas count only until another frame appears; a later one would land in the list and fail
      // the comparison.
      if (frame->type == "delta" && after.empty()) {
        ++deltas;
      } else {
        after.push_back(frame->type + " " + frame->sid);
      }
    }
    EXPECT_LT(deltas, c.deltas);
    // C is no longer registered and only needs its lost unregister. A lost deltas, so it is
    // registered afresh with its history. B is unregistered first although the host never saw its
    // register.
    EXPECT_EQ(after, (std::vector<std::string>{"unregister C", "unregister A", "register A", "event A", "unregister B",
                                               "register B"}));
    ASSERT_TRUE(f.reaches(connectedWith(2)));
  }
}

TEST_F(RemoteLinkTest, CloseUnregistersAndSaysGoingAwayBeforeItReturns) {
  LinkFixture f;
  f.link->registerSession(info("A"), entries({}));
  f.link->registerSession(info("B"), entries({}));
  f.link->setEnabled(true);
  ASSERT_TRUE(f.reaches(connectedWith(2)));
  EXPECT_FRAME(f, "register", "A");
  EXPECT_FRAME(f, "register", "B");
  f.link->close();
  // Read without waiting, because the drop must already have been reported when close returns.
  EXPECT_EQ(f.states.values().back(), noHost) << "close reports the drop, then switches off silently";
  EXPECT_FRAME(f, "unregister", "A");
  EXPECT_FRAME(f, "unregister", "B");
  EXPECT_EQ(f.closedCode(), 1001);
  // Calls after close are allowed and must have no effect.
  f.link->delta("A", "text", "after close");
  f.link->setEnabled(false);
  f.link->registerSession(info("C"), entries({}));
  f.link.reset();
  // Expecting silence always uses up the full timeout, so this one is short.
  EXPECT_EQ(f.host->next("text", 200ms), std::nullopt) << "nothing after the close";
}

TEST_F(RemoteLinkTest, ManyThreadsMirrorWhileTheHostRestarts) {
  LinkFixture f(true, {"--no-echo"});
  std::atomic<bool> gone{false};
  std::atomic<int> lateCallbacks{0};
  // Replaces the fixture's state callback: each call made after the flag is set adds one.
  f.link->setOnState([&](const State&) { lateCallbacks += gone.load(); });
  f.link->registerSession(info("A"), entries({"{}"}));
  f.link->setEnabled(true);

  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) {
        // Threads start at different offsets, so records, deltas and tool output are mixed from
        // the first round.
        switch ((t + i) % 3) {
          case 0: f.link->event("A", SessionEvent::message({Role::assistant, {TextBlock{"x"}}}, f.clock->now())); break;
          case 1: f.link->delta("A", "text", "streamed"); break;
          default: f.link->toolOutput("A", "tu", "\x1b[32mout\x1b[0m\r\n"); break;
        }
        if (i % 16 == 0) std::this_thread::sleep_for(1ms);  // pace the callers so the host keeps up
      }
    });
  }
  // Reports failure by return value, since leaving the test with an assertion while the threads
  // are joinable would terminate the program.
  auto restarts = [&] {
    for (int restart = 0; restart < 4; ++restart) {
      f.startHost();
      // The retry of the last drop may not be scheduled yet: fire what there is until the host is dialled.
      bool dialled = false;
      // 300 tries of 200 ms bound the wait at about a minute.
      for (int tries = 0; tries < 300 && !dialled; ++tries) {
        f.scheduler.fireAll();
        dialled = f.host->next("open", 200ms).has_value();
      }
      if (!dialled) return false;
      f.host.reset();  // killed: the link drops and schedules a retry
    }
    return true;
  };
  const bool restarted = restarts();
  stop = true;
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(restarted);
  f.link.reset();
  // Set only after the destructor has returned, as callbacks during it are still permitted.
  gone = true;
  f.scheduler.fireAll();  // retries of a link that is gone do nothing
  EXPECT_EQ(lateCallbacks.load(), 0);
}

}  // namespace
}  // namespace quv
