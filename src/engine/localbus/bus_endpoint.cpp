/*
 * Runs the listening side of the bus. start() opens the socket, hands it to the accept loop,
 * writes the registration and sets the renewal timer; the loop gives each connection to serve(),
 * which passes its one line through answer() and, for a message, deliver(). Connection threads,
 * the timer and the owner's calls meet in the fields guarded by `state`, while writeGate orders
 * the registration file's writes and its removal. Where both locks are needed, writeGate comes
 * first. Running threads hold a shared reference, so stop(), not dropping the last outside
 * reference, is what ends the accept loop.
 */
#include "engine/localbus/bus_endpoint.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "engine/base/ids.h"
#include "engine/json/json_members.h"
#include "engine/localbus/bus_protocol.h"
#include "engine/localbus/bus_socket.h"
#include "engine/stream/run_registry.h"

namespace quv {

namespace {

// Bounds how long an idle accept loop takes to notice a stop; kStopWait leaves room for ten such
// rounds.
constexpr int kAcceptPollMillis = 200;
constexpr Duration kStopWait = std::chrono::seconds(2);

// Linux takes at most 15 characters here and refuses longer names, and the result is ignored;
// "quv-bus-accept" has 14.
void nameThisThread(const char* name) { ::pthread_setname_np(::pthread_self(), name); }

// Peers of another user are closed without an answer; the token and the file modes keep them out too, this holds should
// a mode slip.
bool sameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // Credentials that can't be read count as another user's.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::geteuid();
}

// "id:<id>", and for a sealed message also "e2e:<sender device>:<digest>", so the same sealed content from the same
// device is a repeat even under a new id.
std::vector<std::string> seenKeys(const JSONValue& message, const std::string& id) {
  // The prefixes keep the two sorts of key apart, so a message id can't be mistaken for a digest
  // key.
  std::vector<std::string> keys{"id:" + id};
  if (const JSONValue* enc = message.find("enc")) {
    const std::string* device = json_members::string(*enc, "sender_device");
    const std::string* digest = json_members::string(*enc, "ct_sha256");
    if (device && digest) keys.push_back("e2e:" + *device + ":" + *digest);
  }
  return keys;
}

// The listed recipients in order of first appearance; malformed entries are skipped.
std::vector<BusSessionRef> recipientsOf(const JSONValue& message) {
  std::vector<BusSessionRef> refs;
  const JSONValue* list = message.find("recipients");
  if (!list || !list->isArray()) return refs;
  for (const JSONValue& entry : *list->asArray()) {
    const std::string* kind = json_members::string(entry, "client_kind");
    const std::string* session = json_members::string(entry, "session_id");
    if (!kind || !session) continue;
    BusSessionRef ref{*kind, *session};
    // Dropping duplicates here means a session listed twice gets one inbox entry and one wake.
    if (std::find(refs.begin(), refs.end(), ref) == refs.end()) refs.push_back(std::move(ref));
  }
  return refs;
}

}  // namespace

// The flag is set under the lock so that a waiter can't miss it between its check and its sleep.
// It stays set, so a later waitFor() returns at once.
void BusEndpoint::Latch::signal() {
  {
    std::lock_guard guard(lock);
    open = true;
  }
  done.notify_all();
}

// The condition absorbs spurious wakeups. Nothing tells the caller whether the latch opened or the
// limit ran out.
void BusEndpoint::Latch::waitFor(Duration limit) {
  std::unique_lock guard(lock);
  done.wait_for(guard, limit, [&] { return open; });
}

// The constructor is private, which rules out make_shared, and start() needs a shared owner for
// shared_from_this().
std::shared_ptr<BusEndpoint> BusEndpoint::make(Options options) {
  return std::shared_ptr<BusEndpoint>(new BusEndpoint(std::move(options)));
}

BusEndpoint::BusEndpoint(Options options)
    : endpoint_(local_bus::newEndpointId()), token_(local_bus::newToken()), options_(std::move(options)) {}

BusEndpoint::~BusEndpoint() {
  // Only the renewal timer can still name this endpoint here (the other threads hold it while they run).
  if (timer_ != 0) timers().cancel(timer_);
}

TimerService& BusEndpoint::timers() const { return options_.timers ? *options_.timers : TimerService::shared(); }

WallTime BusEndpoint::now() const { return options_.now ? options_.now() : Clock::system().now(); }

bool BusEndpoint::isStopped() const {
  std::lock_guard guard(state);
  return stopped_;
}

// The steps that can return an error come before any field changes, which is why a failure leaves
// nothing to undo. `stopped_` is never cleared, so a stopped endpoint can't be started again; such
// a call returns success without doing anything.
std::expected<void, LocalBusError> BusEndpoint::start() {
  {
    std::lock_guard guard(state);
    if (running_ || stopped_) return {};
  }
  if (auto ready = local_bus::ensurePrivateDir(options_.runDir); !ready) return std::unexpected(ready.error());
  std::string tmp = options_.tmpDir;
  if (tmp.empty()) {
    try {
      tmp = files::privateTempFolder().string();
    } catch (const std::system_error& error) {
      return std::unexpected(LocalBusError::io(std::string("temporary folder: ") + error.what()));
    }
  }
  auto path = local_bus::addressFor(endpoint_, options_.runDir, tmp);
  if (!path) return std::unexpected(path.error());
  auto listener = local_bus_socket::listenUnix(*path);
  if (!listener) return std::unexpected(listener.error());

  auto done = std::make_shared<Latch>();
  {
    // Set before the first write, because writeNow() returns early unless `running_` is true, and
    // before the loop starts, so stop() finds the latch to wait on.
    std::lock_guard guard(state);
    address_ = *path;
    running_ = true;
    acceptDone_ = done;
  }
  // From here the accept loop owns the descriptor and closes it.
  const int fd = listener->release();
  RunRegistry::shared().start(
      [self = shared_from_this(), fd, done](std::stop_token stop) { self->acceptLoop(fd, done, stop); });
  {
    std::lock_guard gate(writeGate);
    writeNow();
  }
  // The timer holds a weak reference, as a shared one would keep the endpoint alive for as long as
  // the timer exists.
  const TimerService::Id timer = timers().every(options_.renewInterval, [weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      std::lock_guard gate(self->writeGate);
      self->writeNow();
    }
  });
  bool late = false;
  {
    std::lock_guard guard(state);
    if (stopped_) {
      late = true;  // stop came in between and found no timer to cancel
    } else {
      timer_ = timer;
    }
  }
  if (late) timers().cancel(timer);
  return {};
}

// The timer id and the latch are taken out under the lock, so a second stop() neither cancels nor
// waits again. Called before start(), it still marks the endpoint stopped, and there is no latch
// or address to deal with.
void BusEndpoint::stop() {
  TimerService::Id timer = 0;
  std::shared_ptr<Latch> done;
  std::string address;
  {
    std::lock_guard guard(state);
    timer = std::exchange(timer_, 0);
    done = std::move(acceptDone_);
    address = address_;
  }
  if (timer != 0) timers().cancel(timer);
  {
    // A write under way finishes before the gate is free, and a later one sees `stopped_` and
    // returns. Without the gate, a renewal could put the registration back after its removal.
    std::lock_guard gate(writeGate);
    {
      std::lock_guard guard(state);
      running_ = false;
      stopped_ = true;
    }
    local_bus::removeRegistration(options_.runDir, endpoint_);
  }
  if (done) done->waitFor(kStopWait);
  if (!address.empty()) ::unlink(address.c_str());
}

void BusEndpoint::acceptLoop(int listener, const std::shared_ptr<Latch>& done, std::stop_token stop) {
  nameThisThread("quv-bus-accept");
  while (!isStopped() && !stop.stop_requested()) {
    pollfd ready{listener, POLLIN, 0};
    const int n = ::poll(&ready, 1, kAcceptPollMillis);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // the endpoint stays running and renewing; peers fail to connect
    }
    // A quiet interval leads back to the stop checks in the loop condition.
    if (n == 0) continue;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A run per connection keeps a slow peer from holding up the next accept. The captured
    // reference keeps the endpoint alive until the answer is done, even after stop().
    RunRegistry::shared().start([self = shared_from_this(), fd](std::stop_token) { self->serve(fd); });
  }
  ::close(listener);
  // Signalled after the close, so a waiter that sees the latch open knows the listener is gone.
  done->signal();
}

void BusEndpoint::serve(int fd) {
  nameThisThread("quv-bus-conn");
  // Takes ownership first, so every return below closes the connection.
  files::UniqueFd connection(fd);
  const MonoTime deadline = std::chrono::steady_clock::now() + options_.connectionTimeout;
  if (!sameUser(fd)) return;
  const local_bus_socket::Line line = local_bus_socket::readLine(fd, deadline, local_bus::lineMax);
  switch (line.kind) {
    case local_bus_socket::Line::Kind::line:
      local_bus_socket::writeAll(fd, answer(line.text) + "\n", deadline);
      break;
    case local_bus_socket::Line::Kind::tooLong:
      // The peer reads the failure rather than a reset: stop sending, then take in what it still sends.
      local_bus_socket::writeAll(fd, bus_protocol::failureLine(bus_protocol::lineTooLong) + "\n", deadline);
      ::shutdown(fd, SHUT_WR);
      local_bus_socket::drain(fd, deadline);
      break;
    case local_bus_socket::Line::Kind::timedOut:
    case local_bus_socket::Line::Kind::closed:
      break;
  }
}

// Checks run in a fixed order: shape, version, token, then op. A line with the wrong version gets
// unsupported_version whatever its token, and no op is looked at before the token matches.
std::string BusEndpoint::answer(std::string_view line) {
  using namespace bus_protocol;
  const auto request = JSONValue::parse(line);
  if (!request || !request->isObject()) return failureLine(notAnObject);
  const JSONValue* v = request->find("v");
  if (!v || v->intValue() != local_bus::version) return failureLine(unsupportedVersion);
  const JSONValue* token = request->find("token");
  // A constant-time comparison doesn't show through its duration how much of a guessed token was
  // right.
  if (!token || !token->isString() || !ids::equalInConstantTime(*token->asString(), token_)) {
    return failureLine(unauthorized);
  }
  const JSONValue* op = request->find("op");
  // A missing op and one that is no string both leave `name` null and end in unknownOp.
  const std::string* name = op ? op->asString() : nullptr;
  if (name && *name == "ping") return std::string(successLine);
  if (name && *name == "read") {
    const JSONValue* id = request->find("id");
    const JSONValue* readBy = request->find("read_by");
    if (!id || !id->isString() || !readBy || !readBy->isObject()) return failureLine(badReceipt);
    if (options_.onRead) options_.onRead(*id->asString(), *readBy);
    return std::string(successLine);
  }
  if (name && *name == "deliver") return deliver(request->find("message"));
  return failureLine(unknownOp);
}

// Stores the message for those listed sessions that are served here and ignores the rest: with A
// and B listed and only A served, A gets it and the answer is success. `message` points into the
// request parsed by answer(), so whatever is kept must be copied.
std::string BusEndpoint::deliver(const JSONValue* message) {
  using namespace bus_protocol;
  const JSONValue* idValue = message ? message->find("id") : nullptr;
  if (!idValue || !idValue->isString() || idValue->asString()->empty()) return failureLine(messageWithoutId);
  const std::string& id = *idValue->asString();
  const std::vector<BusSessionRef> requested = recipientsOf(*message);
  const std::vector<std::string> keys = seenKeys(*message, id);

  std::vector<BusSessionRef> targets;
  {
    // One hold of the lock covers the repeat check and the insertion, so two connections
    // delivering the same id can't both store it.
    std::lock_guard guard(state);
    for (const BusSessionRef& ref : requested) {
      if (serves(ref)) targets.push_back(ref);
    }
    // Comes before the keys are recorded, so a refused message can be sent again once its session
    // is open.
    if (targets.empty()) return failureLine(noActiveRecipient);
    // One known key is enough. If "m1" was stored with digest d from device x, "m2" with the same
    // pair matches "e2e:x:d" and is dropped, and "id:m2" is not recorded.
    for (const std::string& key : keys) {
      if (seen_.contains(key)) return std::string(successLine);  // a repeat: nothing stored, nobody woken
    }
    for (const std::string& key : keys) {
      seen_.insert(key);
      seenOrder_.push_back(key);
    }
    // The limit counts keys, not messages, and a sealed message can take two. Once its keys are
    // pushed out, a repeat is stored as new.
    while (seenOrder_.size() > local_bus::seenMax) {
      seen_.erase(seenOrder_.front());
      seenOrder_.pop_front();
    }
    for (const BusSessionRef& target : targets) inboxes_[target].push_back(BusMessage{id, *message});
  }
  // The lock is released by now, so a handler may call unread() or markRead().
  if (options_.onWake) {
    const WakeInfo wake = WakeInfo::of(*message, id);
    for (const BusSessionRef& target : targets) options_.onWake(target, wake);
  }
  return std::string(successLine);
}

void BusEndpoint::setSessions(std::vector<BusSession> sessions) {
  bool running = false;
  {
    std::lock_guard guard(state);
    sessions_ = std::move(sessions);
    std::erase_if(inboxes_, [&](const auto& entry) { return !serves(entry.first); });
    running = running_;
  }
  // The write waits until `state` is free, since writeGate must be taken before it.
  if (running) {
    std::lock_guard gate(writeGate);
    writeNow();
  }
}

std::vector<BusMessage> BusEndpoint::unread(const BusSessionRef& session) const {
  std::lock_guard guard(state);
  const auto found = inboxes_.find(session);
  return found == inboxes_.end() ? std::vector<BusMessage>{} : found->second;
}

bool BusEndpoint::markRead(const BusSessionRef& session, std::string_view id) {
  std::lock_guard guard(state);
  const auto found = inboxes_.find(session);
  if (found == inboxes_.end()) return false;
  auto& inbox = found->second;
  for (auto it = inbox.begin(); it != inbox.end(); ++it) {
    if (it->id == id) {
      inbox.erase(it);
      return true;
    }
  }
  return false;
}

bool BusEndpoint::serves(const BusSessionRef& ref) const {
  return std::any_of(sessions_.begin(), sessions_.end(),
                     [&](const BusSession& session) { return session.ref() == ref; });
}

// The values are matched to BusRegistration's fields by position, so this order must follow the
// declaration.
BusRegistration BusEndpoint::registrationLocked(std::string updatedAt) const {
  return BusRegistration{local_bus::version, endpoint_, options_.clientKind,  ::getpid(),
                         address_,           token_,    std::move(updatedAt), sessions_};
}

BusRegistration BusEndpoint::registration() const {
  std::string updatedAt = local_bus::stamp(now());
  std::lock_guard guard(state);
  return registrationLocked(std::move(updatedAt));
}

void BusEndpoint::writeNow() {
  // The stamp is taken outside the lock because now() may call the owner's clock function.
  std::string updatedAt = local_bus::stamp(now());
  BusRegistration snapshot;
  {
    std::lock_guard guard(state);
    if (stopped_ || !running_) return;
    snapshot = registrationLocked(std::move(updatedAt));
  }
  if (written_ == snapshot) return;
  // A failed write is dropped: the next renewal writes again.
  if (local_bus::writeRegistration(options_.runDir, snapshot)) {
    written_ = std::move(snapshot);
  } else {
    // Forgetting the last snapshot keeps the equality check above from skipping the next attempt.
    written_.reset();
  }
}

}  // namespace quv
