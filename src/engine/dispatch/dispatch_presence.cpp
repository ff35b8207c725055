/*
 * Announces the current app session to the dispatch service through JSON events, a repeating
 * heartbeat and, where configured, a push stream. set drives it: it swaps the session under the
 * lock, posts a heartbeat, rotate or end, and then starts or ends the loop and the stream. post
 * sends each event and records a requested pause or a refused persona, which later events take
 * into account. The lock covers the shared state but is not held during a request, so an answer
 * may come after the session has changed; reportIfCurrent drops such answers.
 */
#include "engine/dispatch/dispatch_presence.h"

#include <algorithm>
#include <utility>

#include "engine/base/isotime.h"
#include "engine/base/text.h"
#include "engine/foundation/retry_after.h"

namespace quv {

std::shared_ptr<DispatchPresence> DispatchPresence::make(Config config) {
  // A shared_ptr must own the object from the start, since startLoop relies on weak_from_this.
  return std::shared_ptr<DispatchPresence>(new DispatchPresence(std::move(config)));
}

DispatchPresence::DispatchPresence(Config config) : config_(std::move(config)) {
  // With no onPush, or no push address to derive, push_ stays null and events do not list the
  // "push" capability.
  if (!config_.onPush) return;
  auto url = push_events::pushURL(config_.url);
  if (!url) return;
  DispatchPush::Config push;
  push.url = std::move(*url);
  push.token = config_.token;
  // The stream always speaks for the stored session, never for a caller's.
  push.headers = [headers = config_.headers] { return headers->current(std::nullopt); };
  push.opener = config_.pushOpener ? config_.pushOpener : push_connection::opener(config_.clock);
  push.waits = config_.pushWaits;
  push.onPush = config_.onPush;
  push.onDescribed = config_.onDescribed;
  push.onExpired = config_.onExpired;
  push.clock = config_.clock;
  push_ = DispatchPush::make(std::move(push));
}

DispatchPresence::~DispatchPresence() {
  std::optional<StoppableThread> loop;
  {
    std::lock_guard guard(lock);
    // The loop is taken out under the lock but ended after its release, because the loop's thread
    // takes the same lock.
    loop = std::exchange(loop_, std::nullopt);
  }
  if (loop) loop->end();
  if (push_) push_->stop();
}

std::int64_t DispatchPresence::pushEnds() const { return push_ ? push_->ends() : 0; }

std::optional<DispatchSession> DispatchPresence::current() const {
  std::lock_guard guard(lock);
  return session_;
}

std::string DispatchPresence::timestamp(WallTime time) { return isotime::formatSeconds(time); }

JSONObject DispatchPresence::event(std::string_view kind, const DispatchSession& session) const {
  // The cut counts grapheme clusters, so it does not split a character.
  const std::string_view version =
      config_.version.empty() ? std::string_view("dev") : text::graphemePrefix(config_.version, versionMax);
  JSONArray capabilities{"inbox"};
  if (push_) capabilities.emplace_back("push");
  JSONObject out{{"schema_version", "1"},
                 {"event", std::string(kind)},
                 {"client_kind", std::string(dispatch::clientKind)},
                 {"client_version", std::string(version)},
                 {"device_id", config_.deviceID},
                 {"session_id", session.id},
                 {"sent_at", timestamp(config_.clock->now())},
                 {"mode", "interactive"},
                 {"capabilities", std::move(capabilities)}};
  if (!session.agent.empty()) out.emplace("agent", session.agent);
  bool personaOff;
  {
    std::lock_guard guard(lock);
    personaOff = personaOff_;
  }
  // A malformed persona is left out rather than failing the event.
  if (!personaOff && dispatch::isValidPersona(session.persona)) out.emplace("persona", session.persona);
  if (config_.e2e) out.emplace("e2e", config_.e2e->json());
  if (!session.workspace.empty()) {
    JSONObject workspace{{"name", session.workspace}};
    if (!session.pathHash.empty()) workspace.emplace("path_hash", session.pathHash);
    out.emplace("workspace", std::move(workspace));
  }
  return out;
}

DispatchPresence::Report DispatchPresence::post(JSONObject event) {
  const auto token = config_.token ? config_.token({}) : std::optional<std::string>();
  // Without a token or an HTTP client nothing is sent, and the empty Report is returned.
  if (!token || !config_.http) return {};
  const JSONValue body(event);
  std::string text;
  if (!body.appendJSON(text)) return {};
  HTTPRequest request;
  request.url = config_.url;
  request.method = "POST";
  request.timeout = std::chrono::duration<double>(dispatch::sendTimeout);
  request.setHeader("Content-Type", "application/json");
  request.setHeader("Authorization", "Bearer " + *token);
  request.body = std::move(text);
  auto answer = config_.http->send(request);
  if (!answer) return {};
  const int status = answer->response.status;
  if (status == 429) {
    const double hold = dispatch::retryAfter(answer->response.header("Retry-After"), config_.clock->now());
    // Without a positive wait an earlier hold stays as it is.
    if (hold > 0) {
      const WallTime until = config_.clock->now() + durationFromSeconds(hold);
      std::lock_guard guard(lock);
      heldUntil_ = until;
    }
    return {};
  }
  // A 400 may be due to the persona, so the event is sent again without it and later events omit
  // it. The second call no longer finds the key, so there is at most one retry.
  if (status == 400 && event.contains("persona")) {
    {
      std::lock_guard guard(lock);
      personaOff_ = true;
    }
    event.erase("persona");
    return post(std::move(event));
  }
  if (status != 200) return {};
  // The 200 alone makes the event count as delivered; an unreadable body only leaves the unread
  // count unknown.
  if (!text::isValidUTF8(answer->body)) return {true, std::nullopt};
  auto json = JSONValue::parse(answer->body);
  const JSONValue* unread = json && json->isObject() ? json->find("unread") : nullptr;
  return {true, unread ? unread->intValue() : std::nullopt};
}

void DispatchPresence::reportIfCurrent(const std::string& id, Report report) {
  {
    std::lock_guard guard(lock);
    if (!session_ || session_->id != id) return;
  }
  // The callback runs without the lock, so it may call back into this object.
  if (config_.report) config_.report(report);
}

std::optional<WallTime> DispatchPresence::heldUntil() const {
  std::lock_guard guard(lock);
  return heldUntil_;
}

void DispatchPresence::holdUntil(WallTime until) {
  std::lock_guard guard(lock);
  heldUntil_ = until;
}

void DispatchPresence::serially(const std::function<void()>& work) {
  // workLock is separate from lock, so the work may call methods that take lock.
  std::lock_guard serial(workLock);
  work();
}

void DispatchPresence::heartbeat(const DispatchSession& session) {
  {
    std::lock_guard guard(lock);
    // A hold silences heartbeats only; end and rotate events are still posted.
    if (heldUntil_ && config_.clock->now() < *heldUntil_) return;
  }
  JSONObject beat = event("heartbeat", session);
  if (!session.forkedFrom.empty()) {
    bool first;
    {
      std::lock_guard guard(lock);
      // insert tells whether the id is new, so only one heartbeat per session id carries
      // forked_from, even with two threads here.
      first = forkAnnounced_.insert(session.id).second;
    }
    if (first) beat.emplace("forked_from", session.forkedFrom);
  }
  reportIfCurrent(session.id, post(std::move(beat)));
}

void DispatchPresence::beat() {
  if (auto session = current()) heartbeat(*session);
}

double DispatchPresence::nextWait() const {
  std::lock_guard guard(lock);
  double wait = config_.interval;
  // With an interval of 20 seconds and a hold of 60 left the wait is 60; with 5 left, or a hold
  // already past, it is 20.
  if (heldUntil_) wait = std::max(wait, std::chrono::duration<double>(*heldUntil_ - config_.clock->now()).count());
  return wait;
}

void DispatchPresence::set(std::optional<DispatchSession> session, std::optional<std::string> rotation) {
  std::optional<DispatchSession> old;
  {
    std::lock_guard guard(lock);
    if (session_ == session) return;
    old = std::exchange(session_, session);
    // The header id changes in the same locked step as the session, before any event about the
    // change is posted.
    config_.headers->set(session ? std::optional<std::string>(session->id) : std::nullopt);
  }
  if (!session) {
    // old has a value here: had there been no session before, the comparison above would have
    // returned.
    post(event("end", *old));
    std::optional<StoppableThread> loop;
    {
      std::lock_guard guard(lock);
      loop = std::exchange(loop_, std::nullopt);
    }
    if (loop) loop->end();
    if (push_) push_->stop();
    return;
  }
  // The same id with other fields, such as a new persona, needs just a heartbeat that carries
  // them.
  if (!old || old->id == session->id) {
    heartbeat(*session);
  } else if (rotation) {
    JSONObject rotate = event("rotate", *session);
    // The event speaks for the new session and names the old one, so no separate end is posted.
    rotate.emplace("previous_session_id", old->id);
    rotate.emplace("rotation_cause", *rotation);
    reportIfCurrent(session->id, post(std::move(rotate)));
  } else {
    post(event("end", *old));
    heartbeat(*session);
  }
  if (push_) {
    // The stream's headers carry the stored session id, so it restarts only when that id has
    // changed.
    if (old && old->id != session->id) push_->restart();
    push_->start();
  }
  startLoop();
}

void DispatchPresence::stop() { set(std::nullopt); }

void DispatchPresence::startLoop() {
  std::lock_guard guard(lock);
  // A running loop is kept, as it reads the current session on each pass.
  if (loop_) return;
  // The weak pointer lets the object be destroyed while the thread sleeps; the clock is held
  // separately because the sleep still uses it.
  loop_.emplace([presence = weak_from_this(), clock = config_.clock](std::stop_token stop) {
    runLoop(presence, clock, std::move(stop));
  });
}

void DispatchPresence::runLoop(std::weak_ptr<DispatchPresence> presence, std::shared_ptr<Clock> clock,
                               std::stop_token stop) {
  while (!stop.stop_requested()) {
    double wait;
    {
      auto self = presence.lock();
      if (!self) return;
      wait = self->nextWait();
    }
    // The sleep comes first because set has already sent its event. No strong reference is held
    // meanwhile.
    clock->sleepFor(durationFromSeconds(wait), stop);
    if (stop.stop_requested()) return;
    auto self = presence.lock();
    if (!self) return;
    if (auto session = self->current()) self->heartbeat(*session);
  }
}

}  // namespace quv
