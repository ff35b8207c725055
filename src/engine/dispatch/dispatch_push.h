// DispatchPush keeps one server-sent-events stream of the dispatch service open: it reconnects with fixed
// waits (back-off from `min` to `max`, `absent` after 404/405, `inactive` after 409, Retry-After after 429),
// closes a stream silent for `silence`, maps each event to an action and calls the owner's callbacks, each
// message id once among the last 256. All waits are sleeps on the injected clock.
//
// One loop thread per running stream holds the object; the callbacks run on it, one event after another,
// and may call stop() or restart(), which then never wait for their own thread. Every other caller of stop()
// returns once the loop has ended. State sits under `lock`, never held while calling out.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/base/clock.h"
#include "engine/base/thread_end.h"
#include "engine/dispatch/push_connection.h"
#include "engine/dispatch/push_events.h"

namespace quv {

// Wait times of a push stream, in seconds.
struct PushWaits {
  double min = 1;         // first back-off, and the wait after a stream that lived long
  double max = 30;        // largest back-off, and the life above which a stream counts as long-lived
  double absent = 300;    // after 404 or 405: the service offers no push
  double silence = 45;    // longest an open stream may go without a line
  double inactive = 20;   // after 409
  static const PushWaits standard;
};
inline const PushWaits PushWaits::standard{};

// The account's access token, asked afresh for each connection or request; nothing when there is none.
using DispatchTokenSource = std::function<std::optional<std::string>(std::stop_token)>;

class DispatchPush : public std::enable_shared_from_this<DispatchPush> {
 public:
  using Action = PushAction;
  using Mapper = std::function<Action(std::string_view event, std::string_view data)>;

  // How one attempt ended: the HTTP status (0 without an answer) and a wait the service asked for.
  struct Outcome {
    int status = 0;
    double retry = 0;
  };

  struct Config {
    std::string url;
    DispatchTokenSource token;
    std::function<HTTPHeaderFields()> headers;  // extra request headers, asked for each connection
    PushOpener opener;
    PushWaits waits = PushWaits::standard;
    Mapper action = push_events::action;
    std::function<void(int status)> onStatus;  // after every attempt
    std::function<void(const std::string& id)> onPush;
    std::function<void(const DispatchMessage&)> onDescribed;  // none: described messages go to onPush
    std::function<void(const std::string& id)> onExpired;
    std::shared_ptr<Clock> clock = Clock::systemShared();
  };

  static constexpr std::size_t seenCap = 256;
  static constexpr double requestTimeout = 3600;  // seconds without traffic before a stream counts as dead

  static std::shared_ptr<DispatchPush> make(Config config);
  ~DispatchPush();
  DispatchPush(const DispatchPush&) = delete;
  DispatchPush& operator=(const DispatchPush&) = delete;

  // Starts the reconnect loop unless it runs.
  void start();
  // Ends the loop and the current connection; waits for the loop's end unless called from it.
  void stop();
  // Ends the current connection and reconnects at once with the back-off reset; forgets the ids seen.
  void restart();

  bool isRunning() const;
  bool isConnected() const;
  // Attempts finished so far.
  std::int64_t ends() const;

 private:
  explicit DispatchPush(Config config);
  void run(std::stop_token stop);
  Outcome once(std::stop_token stop);
  void read(PushConnection& connection, std::stop_token stop, std::atomic<std::int64_t>& lastLine);
  // Gives false for an action that ends the connection.
  bool handle(const Action& action);
  bool firstSight(const std::string& id);
  std::int64_t monotonicNanos() const;

  const Config config_;
  mutable std::mutex lock;
  bool connected_ = false;
  std::optional<StoppableThread> loop_;
  std::shared_ptr<std::stop_source> attempt_;
  bool kicked_ = false;
  std::int64_t connectionEnds_ = 0;
  std::deque<std::string> seen_;
};

}  // namespace quv
