/*
 * Runs the reconnect loop of a push stream. run() makes one attempt after another, once() carries
 * an attempt from token to closed connection, and read() passes its lines through the event reader
 * and the mapper into handle(). Each attempt has its own stop source linked to the loop's stop
 * token, so restart() can end a connection and leave the loop running, while stop() ends both. The
 * outcome that once() returns picks the wait before the next attempt. While a stream is open, a
 * second thread inside once() watches for silence.
 */
#include "engine/dispatch/dispatch_push.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "engine/dispatch/push_lines.h"
#include "engine/foundation/retry_after.h"

namespace quv {

std::shared_ptr<DispatchPush> DispatchPush::make(Config config) {
  return std::shared_ptr<DispatchPush>(new DispatchPush(std::move(config)));
}

DispatchPush::DispatchPush(Config config) : config_(std::move(config)) {}

DispatchPush::~DispatchPush() {
  // The loop holds the object, so a loop left here is the one whose end drops the last hold.
  std::optional<StoppableThread> loop;
  {
    std::lock_guard guard(lock);
    loop = std::exchange(loop_, std::nullopt);
  }
}

void DispatchPush::start() {
  std::lock_guard guard(lock);
  if (loop_) return;
  // The captured pointer keeps the object alive until run() returns, so dropping the owner's last
  // pointer does not end the stream; stop() does. shared_from_this() needs an object made through
  // make().
  loop_.emplace([self = shared_from_this()](std::stop_token stop) { self->run(std::move(stop)); });
}

void DispatchPush::stop() {
  std::optional<StoppableThread> loop;
  std::shared_ptr<std::stop_source> attempt;
  {
    std::lock_guard guard(lock);
    loop = std::exchange(loop_, std::nullopt);
    attempt = std::exchange(attempt_, nullptr);
  }
  // Both calls come after the lock is released: the loop takes the same lock on its way out, so
  // waiting for it with the lock held would deadlock.
  if (attempt) attempt->request_stop();
  if (loop) loop->end();
}

void DispatchPush::restart() {
  std::shared_ptr<std::stop_source> attempt;
  {
    std::lock_guard guard(lock);
    // Set before the attempt is stopped, so that run() finds the flag once once() returns and
    // skips the wait.
    kicked_ = true;
    seen_.clear();
    attempt = attempt_;
  }
  if (attempt) attempt->request_stop();
}

bool DispatchPush::isRunning() const {
  std::lock_guard guard(lock);
  return loop_.has_value();
}

bool DispatchPush::isConnected() const {
  std::lock_guard guard(lock);
  return connected_;
}

std::int64_t DispatchPush::ends() const {
  std::lock_guard guard(lock);
  return connectionEnds_;
}

std::int64_t DispatchPush::monotonicNanos() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(config_.clock->monotonic().time_since_epoch()).count();
}

void DispatchPush::run(std::stop_token stop) {
  const PushWaits& waits = config_.waits;
  double delay = waits.min;
  while (!stop.stop_requested()) {
    const MonoTime started = config_.clock->monotonic();
    auto attempt = std::make_shared<std::stop_source>();
    {
      std::lock_guard guard(lock);
      attempt_ = attempt;
      kicked_ = false;
    }
    Outcome outcome;
    {
      // Passes a stop of the loop on to this attempt. If the loop was stopped before this line,
      // the callback runs at once in the constructor, so the new attempt cannot miss it.
      std::stop_callback link(stop, [attempt] { attempt->request_stop(); });
      outcome = once(attempt->get_token());
    }
    // An attempt cut short by stop() is neither counted nor reported.
    if (stop.stop_requested()) return;
    bool kicked = false;
    {
      std::lock_guard guard(lock);
      ++connectionEnds_;
    }
    if (config_.onStatus) config_.onStatus(outcome.status);
    {
      std::lock_guard guard(lock);
      // Read only after onStatus, so a restart() made inside that callback counts too.
      kicked = std::exchange(kicked_, false);
    }
    if (kicked) {
      delay = waits.min;
      continue;
    }
    double wait = delay;
    double next = delay;
    // The fixed waits leave `next` at the current back-off, so the doubling resumes where it was.
    // A 429 without a positive wait falls through to the back-off.
    if (outcome.status == 404 || outcome.status == 405) {
      wait = waits.absent;
    } else if (outcome.status == 409) {
      wait = waits.inactive;
    } else if (outcome.retry > 0) {
      wait = outcome.retry;
    } else {
      // With min 1 and max 30, short attempts wait 1, 2, 4, 8, 16, 30, 30 seconds. After one that
      // lasted 31 seconds the wait is 1 again and the next 2.
      const double lived = std::chrono::duration<double>(config_.clock->monotonic() - started).count();
      wait = lived > waits.max ? waits.min : delay;
      next = std::min(waits.max, 2 * wait);
    }
    if (wait > 0) config_.clock->sleepFor(durationFromSeconds(wait), stop);
    delay = next;
  }
}

DispatchPush::Outcome DispatchPush::once(std::stop_token stop) {
  const auto token = config_.token ? config_.token(stop) : std::optional<std::string>();
  if (!token || stop.stop_requested()) return {};
  HTTPRequest request;
  request.url = config_.url;
  request.method = "GET";
  request.timeout = std::chrono::duration<double>(requestTimeout);
  request.setHeader("Accept", "text/event-stream");
  request.setHeader("Authorization", "Bearer " + *token);
  if (config_.headers) {
    for (auto& [name, value] : config_.headers()) request.setHeader(name, std::move(value));
  }
  auto connection = config_.opener(std::move(request), stop);
  if (!connection) return {};
  // A 200 with another content type is not read as a stream; it is closed below and retried with
  // the back-off.
  if (connection->status == 200 && connection->contentType.starts_with("text/event-stream")) {
    {
      std::lock_guard guard(lock);
      connected_ = true;
    }
    std::atomic<std::int64_t> lastLine{monotonicNanos()};
    {
      // The silence watch: closes the connection once no line came for `silence` seconds. It sleeps until
      // the time the last line makes due, so time that moves before the sleep starts never defers it.
      std::jthread watch([this, &connection, &lastLine](std::stop_token watching) {
        const Duration silence = durationFromSeconds(config_.waits.silence);
        while (!watching.stop_requested()) {
          const Duration last{lastLine.load(std::memory_order_relaxed)};
          if (Duration{monotonicNanos()} - last >= silence) {
            connection->close();
            return;
          }
          // With 45 seconds of silence allowed and a line at 100, the watch sleeps until 145. If
          // another line came at 120, it finds 25 seconds gone and sleeps on until 165.
          config_.clock->sleepUntil(MonoTime{last} + silence, watching);
        }
      });
      // Leaving this scope stops and joins the watch, which uses `connection` and `lastLine` by
      // reference, before either goes away.
      read(*connection, stop, lastLine);
    }
    {
      std::lock_guard guard(lock);
      connected_ = false;
    }
    connection->close();
    return {200, 0};
  }
  connection->close();
  if (connection->status == 429) {
    return {429, dispatch::retryAfter(connection->retryAfter, config_.clock->now())};
  }
  return {connection->status, 0};
}

void DispatchPush::read(PushConnection& connection, std::stop_token stop, std::atomic<std::int64_t>& lastLine) {
  PushEventReader reader;
  for (;;) {
    auto line = connection.lines.pop(stop);
    if (!line) return;  // ended, failed or stopped: the caller closes the connection
    // Every line counts as a sign of life, even one that completes no event.
    lastLine.store(monotonicNanos(), std::memory_order_relaxed);
    auto event = reader.line(*line.value);
    if (!event) continue;
    if (!handle(config_.action(event->name, event->data))) return;
  }
}

// Ids leave in order of arrival, and seeing one again does not renew its place: the 257th new id
// pushes out the first, which would then count as new. Plain and described messages share the
// list.
bool DispatchPush::firstSight(const std::string& id) {
  std::lock_guard guard(lock);
  if (std::find(seen_.begin(), seen_.end(), id) != seen_.end()) return false;
  seen_.push_back(id);
  while (seen_.size() > seenCap) seen_.pop_front();
  return true;
}

bool DispatchPush::handle(const Action& action) {
  switch (action.kind) {
    case Action::Kind::message:
      if (firstSight(action.id) && config_.onPush) config_.onPush(action.id);
      return true;
    case Action::Kind::described:
      if (!firstSight(action.message->id)) return true;
      if (config_.onDescribed) {
        config_.onDescribed(*action.message);
      } else if (config_.onPush) {
        config_.onPush(action.message->id);
      }
      return true;
    case Action::Kind::expired:
      if (config_.onExpired) config_.onExpired(action.id);
      return true;
    case Action::Kind::none:
      return true;
    case Action::Kind::end:
      return false;
  }
  return true;
}

}  // namespace quv
