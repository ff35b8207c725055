/*
 * Keeps one current connection to the local host and mirrors the registered sessions over it.
 * dial() opens the connection, opened() checks the host's proof, and ponged() makes the link
 * usable and sends the stored sessions with their history. Socket events arrive on the
 * connection's thread and hop onto the queue, tagged so that those of a dropped connection are
 * ignored. A lost connection goes through drop() and then retryLater(), which dials again after a
 * growing wait. Frames in flight are counted; one refused at the bound leaves its session marked,
 * and drained() repairs that once the socket has caught up.
 */
#include "core/remote/remote_link.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "core/remote/remote_events.h"
#include "core/remote/remote_frame.h"
#include "core/remote/remote_host_info.h"
#include "core/remote/remote_proof.h"
#include "core/remote/websocket_client.h"
#include "core/workspace/timing.h"

namespace quv {

namespace {

constexpr std::string_view connectTimer = "remote.connect";
constexpr std::string_view reconnectTimer = "remote.reconnect";
constexpr std::string_view historyTimer = "remote.history";
constexpr std::string_view emptyBody = "{}";

// Set by a connection's thread when it has ended; close() waits on it.
struct EndLatch {
  std::mutex lock;
  std::condition_variable changed;
  bool ended = false;

  void set() {
    std::lock_guard g(lock);
    ended = true;
    changed.notify_all();
  }
  bool isSet() {
    std::lock_guard g(lock);
    return ended;
  }
  // The predicate covers an end set before the wait began. A deadline already past returns at
  // once, so several latches can share one deadline.
  void waitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock g(lock);
    changed.wait_until(g, deadline, [&] { return ended; });
  }
};

}  // namespace

struct RemoteLink::Connection {
  std::uint64_t serial = 0;
  // The token and nonce this connection dialled with: opened() checks the answer against them,
  // even if the host file has changed since.
  std::string token;
  std::string nonce;
  bool proved = false;  // the upgrade answer carried the host's proof
  std::shared_ptr<EndLatch> end = std::make_shared<EndLatch>();
  std::unique_ptr<WebSocketClient> client;  // last: its thread stops before the rest goes
};

RemoteLink::RemoteLink(std::string dir) : RemoteLink(std::move(dir), Options{}) {}

// A timing passed in is kept by reference, so it must outlive the link.
RemoteLink::RemoteLink(std::string dir, Options options)
    : dir_(std::move(dir)),
      clock_(options.clock ? std::move(options.clock) : Clock::systemShared()),
      timing_(options.timing != nullptr ? *options.timing : Timing::shared()),
      q_("quv.remote.link", std::move(options.scheduler)) {}

RemoteLink::~RemoteLink() {
  // Work queued behind this (a late setEnabled) must not start a connection that would outlive the queue.
  q_.sync([this] { quitting_ = true; });
  close();
  // Every connection has been destroyed by now, so nothing hops onto the queue any more; the queue goes
  // first of the members and runs what is still queued.
}

void RemoteLink::setOnState(StateHandler handler) {
  q_.async([this, handler = std::move(handler)]() mutable { onState_ = std::move(handler); });
}

void RemoteLink::setOnCommand(CommandHandler handler) {
  q_.async([this, handler = std::move(handler)]() mutable { onCommand_ = std::move(handler); });
}

void RemoteLink::setEnabled(bool on) {
  q_.async([this, on] {
    if (on == enabled_) return;
    // Set before dial() and drop(): dial() returns at once while this is false, and the report in
    // drop() reads it.
    enabled_ = on;
    if (on) {
      dial();
    } else {
      drop(true);
    }
    report();
  });
}

void RemoteLink::close() {
  // After the sync the closing connections belong to the caller, so an ended() that still arrives
  // finds nothing to erase in retiring_.
  auto leaving = q_.sync([this] {
    drop(true);
    enabled_ = false;
    return std::move(retiring_);
  });
  // The closing connections finish on their own threads: wait (about a second at most) until the host
  // has our last frames and the close, then stop them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (auto& connection : leaving) connection->end->waitUntil(deadline);
  // Destroying a client joins its thread, so none of these connections posts to the queue after
  // this.
  leaving.clear();
}

bool RemoteLink::connected() const { return task_ != nullptr && !dialing_; }

// The generation moves on at each drop, so an event queued before it no longer matches, even while
// its connection is still finishing in retiring_.
bool RemoteLink::current(std::uint64_t generation, std::uint64_t serial) const {
  return generation == generation_ && task_ != nullptr && task_->serial == serial;
}

void RemoteLink::dial() {
  if (!enabled_ || task_ || quitting_) return;
  // Read at each dial, so a host that came back with another port or token is found.
  auto host = RemoteHostInfo::read(dir_);
  if (!host) return retryLater();

  auto connection = std::make_unique<Connection>();
  connection->serial = ++serials_;
  connection->token = host->token;
  connection->nonce = RemoteProof::nonce();
  WebSocketClient::Request request;
  request.port = host->port;
  request.path = std::string(path);
  for (auto& [name, value] : RemoteProof::headers(connection->token, connection->nonce)) {
    request.headers.emplace_back(name, value);
  }
  request.deadline = std::chrono::duration_cast<std::chrono::milliseconds>(durationFromSeconds(dialWait));
  request.maxMessageBytes = maxMessageBytes;

  ++generation_;
  const std::uint64_t generation = generation_;
  const std::uint64_t serial = connection->serial;
  // Events come on the connection's thread and hop onto the queue tagged with their connection.
  WebSocketClient::Events events;
  // The proof header is looked up on the connection's thread, as `headers` is a reference that
  // need not outlive the call.
  events.open = [this, generation, serial](const HTTPHeaderFields& headers) {
    q_.async([this, generation, serial, proof = httpheaders::find(headers, RemoteProof::hostProofHeader)] {
      opened(generation, serial, proof);
    });
  };
  events.pong = [this, generation, serial](std::string) { q_.async([=, this] { ponged(generation, serial); }); };
  events.text = [this, generation, serial](std::string text) {
    q_.async([this, generation, serial, text = std::move(text)] { received(generation, serial, text); });
  };
  events.sent = [this, generation, serial](std::uint64_t id, bool ok) {
    q_.async([=, this] { sent(generation, serial, id, ok); });
  };
  // The latch is set directly, because close() waits on it away from the queue, and before the
  // hop, which retire() relies on.
  events.ended = [this, generation, serial, end = connection->end](const WebSocketEnd&) {
    end->set();
    q_.async([=, this] { ended(generation, serial); });
  };
  dialing_ = true;
  timing_.begin(connectTimer);
  connection->client = std::make_unique<WebSocketClient>(std::move(request), std::move(events));
  // Queued now, the ping goes out after the upgrade, and ponged() waits for its answer. dial()
  // runs on the queue, so no event is handled before task_ is set below.
  connection->client->ping();
  task_ = std::move(connection);
}

void RemoteLink::opened(std::uint64_t generation, std::uint64_t serial, std::optional<std::string> hostProof) {
  if (!current(generation, serial)) return;
  // A missing or wrong proof ends the connection before a session frame has been sent.
  if (!RemoteProof::verifyHost(task_->token, task_->nonce, hostProof)) {
    drop(false);
    return retryLater();
  }
  task_->proved = true;
  // A host that upgrades and never answers the ping is given up after a while.
  q_.after(durationFromSeconds(pongWait), [this, generation, serial] {
    // By now the pong may have come or the connection been replaced; the timer then does nothing.
    if (!current(generation, serial) || !dialing_) return;
    drop(false);
    retryLater();
  });
}

void RemoteLink::ponged(std::uint64_t generation, std::uint64_t serial) {
  if (!current(generation, serial) || !dialing_ || !task_->proved) return;
  dialing_ = false;
  connectedAt_ = clock_->monotonic();
  timing_.end(connectTimer);
  // The whole of order_ is registered below, which settles older marks; sendRegister() may set new
  // ones when a bound is reached.
  needsRegister_.clear();
  for (const auto& sid : std::vector<std::string>(order_)) sendRegister(sid);
  timing_.end(reconnectTimer);
  report();
}

void RemoteLink::received(std::uint64_t generation, std::uint64_t serial, const std::string& text) {
  if (!current(generation, serial) || dialing_) return;
  auto command = RemoteFrame::command(text);
  // A command can cross with an unregister on its way, so one for a session that is no longer live
  // is dropped.
  if (!command || !live_.contains(command->sid) || !onCommand_) return;
  onCommand_(command->type, command->sid, command->body);
}

void RemoteLink::sent(std::uint64_t generation, std::uint64_t serial, std::uint64_t id, bool ok) {
  if (!current(generation, serial)) return;
  auto it = inFlight_.find(id);
  if (it == inFlight_.end()) return;  // the ping, or an unregister sent while switching off
  // Room is given back first, so that drained() writes against up-to-date counts.
  pendingBytes_ -= it->second;
  inFlight_.erase(it);
  if (!ok) {
    drop(false);
    return retryLater();
  }
  if (inFlight_.empty()) drained();
}

void RemoteLink::ended(std::uint64_t generation, std::uint64_t serial) {
  // A closed connection that has ended can go now.
  std::erase_if(retiring_, [&](const auto& connection) { return connection->serial == serial; });
  // A retired connection carries an old generation and stops here; past this line the current one
  // was lost.
  if (!current(generation, serial)) return;
  drop(false);
  retryLater();
}

void RemoteLink::retire(std::unique_ptr<Connection> connection) {
  if (connection->end->isSet()) return;  // already ended: destroyed here
  // With the latch still unset, ended() has yet to be queued and will take the connection out of
  // this list.
  retiring_.push_back(std::move(connection));
}

// Gives up the current connection and clears what belonged to it, while sessions_ and order_ stay
// for the next one. With `sendUnregister` the live sessions are taken back first; without it the
// drop counts as a loss and the reconnect time starts.
void RemoteLink::drop(bool sendUnregister) {
  if (sendUnregister && connected()) {
    for (const auto& sid : order_) {
      // Sent past the flow-control counts, as these are the connection's last frames. They must
      // come before close(), which lets frames queued earlier go out but fails later ones.
      if (live_.contains(sid)) task_->client->sendText(RemoteFrame::encode("unregister", sid, emptyBody, clock_->now()));
    }
  }
  if (!sendUnregister && connected() && enabled_) timing_.begin(reconnectTimer);
  // Makes the waiting events, pong deadline and retry of the old generation stale.
  ++generation_;
  if (task_) {
    task_->client->close(1001);
    retire(std::move(task_));
  }
  dialing_ = false;
  inFlight_.clear();
  pendingBytes_ = 0;
  live_.clear();
  needsUnregister_.clear();  // the host forgets a connection's sessions with it
  report();
}

// With min 0.1 and max 2.0 the waits run 0.1, 0.2, 0.4, 0.8, 1.6, 2.0, 2.0 seconds. A connection
// that was up for more than 2.0 seconds starts again at 0.1; one lost after 1.5 seconds goes on
// doubling, so a host that quickly drops connections is not dialled in a tight loop.
void RemoteLink::retryLater() {
  const std::uint64_t generation = generation_;
  double elapsed = 0;
  if (connectedAt_) elapsed = std::chrono::duration<double>(clock_->monotonic() - *connectedAt_).count();
  connectedAt_.reset();
  const double wait = waiter_.next == 0 || elapsed > waiter_.max ? std::min(waiter_.min, waiter_.max) : waiter_.next;
  waiter_.next = std::min(waiter_.max, 2 * wait);
  q_.after(durationFromSeconds(wait), [this, generation] {
    if (generation == generation_ && enabled_ && !task_) dial();
  });
}

void RemoteLink::report() {
  State state;
  if (!enabled_) {
    state.value = State::Off{};
  } else if (connected()) {
    state.value = State::Connected{static_cast<int>(live_.size())};
  } else {
    state.value = State::NoHost{};
  }
  if (onState_) onState_(state);
}

// The bounds are tested before a frame is added, so the last one may overshoot: with 60 MiB
// pending a 10 MiB frame is still taken, and at 70 MiB the next is refused.
bool RemoteLink::full() const { return inFlight_.size() >= maxPending || pendingBytes_ >= maxPendingBytes; }

bool RemoteLink::sendCounted(std::string frame) {
  if (!connected() || full()) return false;
  const std::size_t bytes = frame.size();
  const std::uint64_t id = task_->client->sendText(frame);
  // The completion hops onto this queue, so it cannot be handled before the id is entered here.
  inFlight_.emplace(id, bytes);
  pendingBytes_ += bytes;
  return true;
}

void RemoteLink::write(std::string_view type, const std::string& sid, std::string_view body) {
  if (!connected()) return;
  if (!full()) {
    sendCounted(RemoteFrame::encode(type, sid, body, clock_->now()));
    return;
  }
  // Lost to flow control: a lost unregister is sent once the backlog drains; any other lost frame has
  // its session registered again then, with its history.
  if (type == "unregister") {
    needsUnregister_.insert(sid);
  } else {
    needsRegister_.insert(sid);
  }
}

void RemoteLink::sendRegister(const std::string& sid) {
  auto it = sessions_.find(sid);
  if (it == sessions_.end()) return;
  // A session still known to the host (live, or its unregister lost to flow control) is unregistered first.
  const bool known = needsUnregister_.erase(sid) > 0;
  if (known || live_.contains(sid)) write("unregister", sid, emptyBody);
  // Live even if the register frame is refused: write() then marks the session, and drained()
  // registers it again with an unregister in front.
  live_.insert(sid);
  write("register", sid, it->second.info.body().jsonString());
  std::vector<std::string> history;
  // The history callback runs on this queue, so a slow one holds up the link's other work.
  if (it->second.history) history = timing_.measure(historyTimer, it->second.history);
  for (const auto& entry : history) {
    if (!connected()) break;
    if (!sendCounted(RemoteFrame::encode("event", sid, entry, clock_->now()))) {
      // A refused entry would leave a gap, so the session is marked to be sent again from the
      // start and the rest is skipped.
      needsRegister_.insert(sid);
      break;
    }
  }
  report();
}

void RemoteLink::drained() {
  if (!needsUnregister_.empty()) {
    // Both sets are emptied before their loops, since write() and sendRegister() may mark sessions
    // again meanwhile.
    auto unregisters = std::exchange(needsUnregister_, {});
    for (const auto& sid : unregisters) write("unregister", sid, emptyBody);
  }
  if (needsRegister_.empty()) return;
  auto again = std::exchange(needsRegister_, {});
  for (const auto& sid : std::vector<std::string>(order_)) {
    if (again.contains(sid)) sendRegister(sid);
  }
}

void RemoteLink::registerSession(RemoteSessionInfo info, History history) {
  q_.async([this, info = std::move(info), history = std::move(history)]() mutable {
    const std::string sid = info.sid;
    // Registering a known sid replaces its info and history but keeps its place in order_.
    auto [it, added] = sessions_.try_emplace(sid);
    if (added) order_.push_back(sid);
    it->second = Registered{std::move(info), std::move(history)};
    if (connected()) {
      sendRegister(sid);  // reports
    } else {
      needsRegister_.insert(sid);
      report();
    }
  });
}

void RemoteLink::update(RemoteSessionInfo info) {
  q_.async([this, info = std::move(info)]() mutable {
    auto it = sessions_.find(info.sid);
    if (it == sessions_.end() || it->second.info == info) return;
    it->second.info = std::move(info);
    // `info` has been moved from, so the sid is taken from the map's key. A session that is not
    // live keeps the new info for its next register.
    if (live_.contains(it->first)) write("update", it->first, it->second.info.body().jsonString());
  });
}

void RemoteLink::unregister(std::string sid) {
  q_.async([this, sid = std::move(sid)] {
    if (!sessions_.contains(sid)) return;
    sessions_.erase(sid);
    std::erase(order_, sid);
    needsRegister_.erase(sid);
    // If this frame is refused, needsUnregister_ keeps the sid although sessions_ no longer has
    // it; a new registration then sends the unregister first.
    if (live_.erase(sid) > 0) write("unregister", sid, emptyBody);
    report();
  });
}

void RemoteLink::event(std::string sid, SessionEvent record) {
  q_.async([this, sid = std::move(sid), record = std::move(record)] {
    if (!live_.contains(sid)) return;
    if (auto wire = RemoteEvents::wire(record)) write("event", sid, RemoteEvents::text(*wire));
  });
}

void RemoteLink::delta(std::string sid, std::string kind, std::string text) {
  q_.async([this, sid = std::move(sid), kind = std::move(kind), text = std::move(text)] {
    if (live_.contains(sid)) write("delta", sid, RemoteFrame::deltaBody(kind, text));
  });
}

void RemoteLink::toolOutput(std::string sid, std::string toolUseID, std::string_view text) {
  // Cleaned before queueing, as the view need not outlive this call.
  std::string cleaned = RemoteEvents::plain(text);
  if (cleaned.empty()) return;
  q_.async([this, sid = std::move(sid), toolUseID = std::move(toolUseID), cleaned = std::move(cleaned)] {
    if (live_.contains(sid)) write("delta", sid, RemoteFrame::deltaBody("tool_output", cleaned, toolUseID));
  });
}

void RemoteLink::send(std::string sid, std::string type, JSONValue body) {
  q_.async([this, sid = std::move(sid), type = std::move(type), body = std::move(body)] {
    if (live_.contains(sid)) write(type, sid, body.jsonString());
  });
}

void RemoteLink::screenLine(std::string sid, std::string kind, std::string_view text) {
  // The stamp is the time of the call, however long the line then waits on the queue.
  std::string body =
      JSONValue(JSONObject{{"text", text}, {"timestamp", RemoteFrame::stamp(clock_->now())}, {"type", kind}}).jsonString();
  q_.async([this, sid = std::move(sid), body = std::move(body)] {
    if (live_.contains(sid)) write("event", sid, body);
  });
}

}  // namespace quv
