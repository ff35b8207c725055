// A push stream of session S1 against the fake dispatch server on a waiting test clock, with its callbacks
// recorded, and the helpers that step the clock through the stream's sleeps.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/dispatch/dispatch_push.h"
#include "support/fake_dispatch_server.h"

namespace quv::test {

using namespace std::chrono_literals;

// Values that callbacks on other threads add, and a bounded real-time wait for them.
template <class T>
class Recorded {
 public:
  void add(T value) {
    {
      std::lock_guard guard(lock_);
      values_.push_back(std::move(value));
    }
    changed_.notify_all();
  }
  std::vector<T> values() const {
    std::lock_guard guard(lock_);
    return values_;
  }
  bool waitFor(std::size_t count, std::chrono::milliseconds limit = 10s) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return values_.size() >= count; });
  }

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<T> values_;
};

// Waits (real time) until the `n`-th sleep of length `d` has started on the clock and a sleep is waiting.
inline bool waitForSleepOf(const ManualClock& clock, Duration d, std::size_t n = 1) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto all = clock.sleeps();
    if (static_cast<std::size_t>(std::count(all.begin(), all.end(), d)) >= n && clock.waitForSleeps(all.size(), 5ms)) {
      return true;
    }
    clock.waitForSleeps(all.size() + 1, 5ms);
  }
  return false;
}

// The sleeps of the loop's waits, leaving out those of the head limit (5 s) and of a fresh silence watch (45 s).
inline std::vector<Duration> backOffs(const ManualClock& clock) {
  std::vector<Duration> out;
  for (Duration d : clock.sleeps()) {
    if (d != std::chrono::seconds(5) && d != std::chrono::seconds(45)) out.push_back(d);
  }
  return out;
}

inline std::string workgroupEvent(const std::string& id) {
  return "event: message.created\ndata: {\"id\":\"" + id +
         "\",\"to\":{\"kind\":\"workgroup\",\"workgroup_id\":\"g1\"}}\n\n";
}

struct PushRig {
  PushRig() {
    server.service().addSession({"quv-mac", "S1", "alpha", "wa", "dev-1", std::nullopt});
  }

  std::shared_ptr<DispatchPush> make(DispatchPush::Mapper mapper = push_events::action, std::string path = "/v1/push") {
    DispatchPush::Config config;
    config.url = server.http().url(path);
    config.token = [token = server.token()](std::stop_token) { return std::optional<std::string>(token); };
    config.headers = [] {
      return HTTPHeaderFields{{"X-Dispatch-Client-Kind", "quv-mac"}, {"X-Dispatch-Session-Id", "S1"}};
    };
    config.opener = push_connection::opener(clock);
    config.action = std::move(mapper);
    config.onStatus = [this](int status) { statuses.add(status); };
    config.onPush = [this](const std::string& id) { pushed.add(id); };
    config.onExpired = [this](const std::string& id) { expired.add(id); };
    config.clock = clock;
    push = DispatchPush::make(std::move(config));
    return push;
  }

  ~PushRig() {
    if (push) push->stop();
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(ManualClock::Sleeps::wait);
  FakeDispatchServer server;
  std::shared_ptr<DispatchPush> push;
  std::size_t stepped = 0;  // the loop's waits advanced through so far
  Recorded<int> statuses;
  Recorded<std::string> pushed;
  Recorded<std::string> expired;
};

}  // namespace quv::test
