// DispatchPresence keeps one app session present on the dispatch service: a heartbeat when the session
// becomes current and then every `interval` seconds, "end" when it goes away, "rotate" when its id changes for
// a named cause, Retry-After holds on heartbeats, and a report of each heartbeat's outcome with the unread
// count the service gives back. It owns the session's device push stream.
//
// State sits under `lock`, never held across a POST, so a set() during a POST is served at once; a report
// for a session that changed meanwhile is dropped. The heartbeat loop is a thread that holds the presence
// weakly and sleeps on the injected clock. The calls block for their POSTs: run them off the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/base/thread_end.h"
#include "engine/dispatch/dispatch_headers.h"
#include "engine/dispatch/dispatch_names.h"
#include "engine/dispatch/dispatch_push.h"
#include "engine/dispatch/e2e_records.h"
#include "engine/json/json_value.h"
#include "engine/net/http_client.h"

namespace quv {

class DispatchPresence : public std::enable_shared_from_this<DispatchPresence> {
 public:
  struct Report {
    bool ok = false;
    std::optional<std::int64_t> unread;
    friend bool operator==(const Report&, const Report&) = default;
  };

  struct Config {
    std::string url;  // the presence endpoint (dispatch::presenceURL)
    DispatchTokenSource token;
    std::string version;  // the app's version
    std::string deviceID;
    std::optional<DispatchE2EPublicKeys> e2e;
    std::shared_ptr<DispatchHeaders> headers = std::make_shared<DispatchHeaders>();
    std::shared_ptr<const HTTPClient> http;
    double interval = std::chrono::duration<double>(dispatch::interval).count();
    std::shared_ptr<Clock> clock = Clock::systemShared();
    // With onPush the presence has a device push stream (when a push URL can be derived).
    std::function<void(const std::string& id)> onPush;
    std::function<void(const DispatchMessage&)> onDescribed;
    std::function<void(const std::string& id)> onExpired;
    PushOpener pushOpener;  // none: push_connection::opener on `clock`
    PushWaits pushWaits = PushWaits::standard;
    std::function<void(Report)> report;
  };

  static constexpr std::size_t versionMax = 64;

  static std::shared_ptr<DispatchPresence> make(Config config);
  ~DispatchPresence();
  DispatchPresence(const DispatchPresence&) = delete;
  DispatchPresence& operator=(const DispatchPresence&) = delete;

  const std::shared_ptr<DispatchHeaders>& headers() const { return config_.headers; }
  // The push stream's finished attempts; 0 without one.
  std::int64_t pushEnds() const;
  // The device push stream, or none.
  const std::shared_ptr<DispatchPush>& pushStream() const { return push_; }
  std::optional<DispatchSession> current() const;

  // Changes the announced session (none: the session went away); a cause with a new id announces a rotation.
  void set(std::optional<DispatchSession> session, std::optional<std::string> rotation = std::nullopt);
  // The same as set() with no session.
  void stop();
  // A heartbeat now for the announced session.
  void beat();
  // Seconds until the loop's next heartbeat: the interval, or longer while a Retry-After hold lasts.
  double nextWait() const;
  // The JSON object of one presence event of `kind` about `session`.
  JSONObject event(std::string_view kind, const DispatchSession& session) const;

  // What other work on the presence uses: its endpoint, token, HTTP client and clock, and the Retry-After
  // hold that its requests share.
  const std::string& url() const { return config_.url; }
  const DispatchTokenSource& tokenSource() const { return config_.token; }
  const std::shared_ptr<const HTTPClient>& http() const { return config_.http; }
  const std::shared_ptr<Clock>& clock() const { return config_.clock; }
  std::optional<WallTime> heldUntil() const;
  void holdUntil(WallTime until);
  // Runs `work` one at a time with other such work. Heartbeats do not wait for it (a change of session is
  // announced at once); what they share with it, the Retry-After hold, sits under the presence's lock.
  void serially(const std::function<void()>& work);

  // "yyyy-MM-ddTHH:mm:ssZ" in UTC, whole seconds, whatever the machine's zone and locale.
  static std::string timestamp(WallTime time);

 private:
  explicit DispatchPresence(Config config);
  void heartbeat(const DispatchSession& session);
  Report post(JSONObject event);
  void reportIfCurrent(const std::string& id, Report report);
  void startLoop();
  static void runLoop(std::weak_ptr<DispatchPresence> presence, std::shared_ptr<Clock> clock, std::stop_token stop);

  const Config config_;
  std::shared_ptr<DispatchPush> push_;
  std::mutex workLock;  // taken by serially(); never under `lock`
  mutable std::mutex lock;
  std::optional<DispatchSession> session_;
  std::optional<StoppableThread> loop_;
  std::set<std::string> forkAnnounced_;
  bool personaOff_ = false;
  std::optional<WallTime> heldUntil_;
};

}  // namespace quv
