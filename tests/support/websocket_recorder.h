// Records what a WebSocketClient tells, for tests that wait on it from another thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/remote/websocket_client.h"

namespace quv::test {

// Each callback edits one shared record under the lock and wakes the waiters. The callbacks hold a
// bare `this`, so the recorder must outlive any client that may still call them.
class WebSocketRecorder {
 public:
  struct Record {
    std::optional<HTTPHeaderFields> opened;
    std::vector<std::string> texts;
    std::vector<std::string> binaries;
    std::vector<std::string> pongs;
    std::vector<std::pair<std::uint64_t, bool>> sent;
    std::vector<WebSocketEnd> ends;
    // Counts callbacks that come after the first end, a second end among them, but not `sent`:
    // ending twice gives two entries in ends and 1 here.
    int eventsAfterEnd = 0;
  };

  WebSocketClient::Events events() {
    WebSocketClient::Events e;
    e.open = [this](const HTTPHeaderFields& h) { change([&](Record& r) { r.opened = h; }); };
    e.text = [this](std::string t) { change([&](Record& r) { r.texts.push_back(std::move(t)); }); };
    e.binary = [this](std::string t) { change([&](Record& r) { r.binaries.push_back(std::move(t)); }); };
    e.pong = [this](std::string t) { change([&](Record& r) { r.pongs.push_back(std::move(t)); }); };
    e.sent = [this](std::uint64_t id, bool ok) { change([&](Record& r) { r.sent.emplace_back(id, ok); }, false); };
    e.ended = [this](const WebSocketEnd& end) { change([&](Record& r) { r.ends.push_back(end); }); };
    return e;
  }

  // Waits (at most `limit`, in real time) until the record satisfies `done`; gives whether it did.
  bool waitFor(const std::function<bool(const Record&)>& done, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    std::unique_lock g(lock);
    // The condition is checked before sleeping, so an event already recorded is not missed. `done`
    // runs with the lock held and must not call record() or reset(), which take the same
    // non-recursive mutex.
    return changed_.wait_for(g, limit, [&] { return done(record_); });
  }
  bool waitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    return waitFor([](const Record& r) { return !r.ends.empty(); }, limit);
  }
  // Forgets everything recorded (for the next client).
  void reset() {
    std::lock_guard g(lock);
    record_ = Record{};
  }
  // Gives a copy, so the caller can read it without the lock while callbacks go on.
  Record record() {
    std::lock_guard g(lock);
    return record_;
  }

 private:
  template <class F>
  void change(F&& edit, bool countAfterEnd = true) {
    std::lock_guard g(lock);
    // Looks at ends before the edit, so the first end does not count itself.
    if (countAfterEnd && !record_.ends.empty()) ++record_.eventsAfterEnd;
    edit(record_);
    changed_.notify_all();
  }

  std::mutex lock;
  std::condition_variable changed_;
  Record record_;
};

}  // namespace quv::test
