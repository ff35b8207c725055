// BusEndpoint: this process's server on the local bus. It listens on a Unix socket announced in a registration file
// (written at start, at every renewal and whenever the sessions change, removed at stop; a registration equal to the
// one last written, as a second change in the same second with the same sessions gives, is not written again),
// answers "ping", "deliver"
// and "read" request lines that carry its token, keeps delivered messages in an inbox per served session and wakes the
// owner for each. Only peers of this user are answered.
#pragma once

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/clock.h"
#include "engine/base/timer.h"
#include "engine/json/json_value.h"
#include "engine/localbus/bus_message.h"
#include "engine/localbus/bus_records.h"
#include "engine/localbus/local_bus.h"

namespace quv {

class BusEndpoint final : public std::enable_shared_from_this<BusEndpoint> {
 public:
  // Called once per target session of a stored message, on a connection thread, before the answer goes.
  using WakeHandler = std::function<void(const BusSessionRef&, const WakeInfo&)>;
  // Called for each accepted read receipt (message id, "read_by"), on a connection thread.
  using ReadHandler = std::function<void(const std::string& id, const JSONValue& readBy)>;

  struct Options {
    std::string runDir;
    std::string clientKind;
    std::string tmpDir;  // where the socket goes when its path in the run folder
                         // would be too long
    Duration renewInterval = local_bus::renewInterval;
    std::function<WallTime()> now;  // the registration's time stamps; the system clock when empty
    WakeHandler onWake;
    ReadHandler onRead;
    TimerService* timers = nullptr;  // the renewal timer; the shared service when null
    Duration connectionTimeout = local_bus::connectionSeconds;
  };

  // Makes the endpoint id and token; touches no file or socket.
  static std::shared_ptr<BusEndpoint> make(Options options);
  ~BusEndpoint();
  BusEndpoint(const BusEndpoint&) = delete;
  BusEndpoint& operator=(const BusEndpoint&) = delete;

  // Listens and writes the first registration before it returns. Does nothing when already running or stopped; a
  // failure leaves the endpoint as it was.
  std::expected<void, LocalBusError> start();
  // Removes the registration first, then waits up to 2 s for the accept loop and unlinks the socket. Connections being
  // answered finish on their own within their deadline.
  void stop();
  // Replaces the served sessions, drops the inboxes of sessions no longer served, and rewrites the registration while
  // running when it differs from the one written last.
  void setSessions(std::vector<BusSession> sessions);
  // A copy of the session's inbox, oldest first.
  std::vector<BusMessage> unread(const BusSessionRef& session) const;
  // Removes the first message with that id; false when there is none.
  bool markRead(const BusSessionRef& session, std::string_view id);
  // The answer line (without line feed) to one request line.
  std::string answer(std::string_view line);
  // The registration this endpoint announces now.
  BusRegistration registration() const;

  const std::string& endpoint() const { return endpoint_; }
  const std::string& token() const { return token_; }

 private:
  // Signalled once when the accept loop has closed the listening socket.
  struct Latch {
    std::mutex lock;
    std::condition_variable done;
    bool open = false;
    void signal();
    void waitFor(Duration limit);
  };

  explicit BusEndpoint(Options options);
  void acceptLoop(int listener, const std::shared_ptr<Latch>& done, std::stop_token stop);
  void serve(int fd);
  std::string deliver(const JSONValue* message);
  void writeNow();  // with writeGate held
  BusRegistration registrationLocked(std::string updatedAt) const;
  bool serves(const BusSessionRef& ref) const;  // with `state` held
  bool isStopped() const;
  TimerService& timers() const;
  WallTime now() const;

  const std::string endpoint_;
  const std::string token_;
  const Options options_;

  std::mutex writeGate;      // serialises registration writes against the removal at
                             // stop; taken before `state`
  std::optional<BusRegistration> written_;  // the registration in the file, with writeGate held
  mutable std::mutex state;  // guards the fields below; never held across input and output or callbacks
  std::string address_;
  std::vector<BusSession> sessions_;
  std::unordered_set<std::string> seen_;
  std::deque<std::string> seenOrder_;
  std::unordered_map<BusSessionRef, std::vector<BusMessage>, BusSessionRefHash> inboxes_;
  bool running_ = false;
  bool stopped_ = false;
  TimerService::Id timer_ = 0;
  std::shared_ptr<Latch> acceptDone_;
};

}  // namespace quv
