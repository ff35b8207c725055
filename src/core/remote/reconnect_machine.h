// The one backoff that every reconnecting connection follows: a state machine fed one input at a time that
// answers with the effects its driver carries out (attempt, wait, refresh a token once, ask for sign-in).
// No timers or threads here; the jitter comes from the random source given at creation.
#pragma once

#include <array>
#include <functional>
#include <variant>
#include <vector>

namespace quv {

enum class ReconnectAttemptResult { success, failed, unauthorized };
enum class ReconnectEvent { networkRestored, appBecameActive, wokeFromSleep, tokenRenewed };

struct ReconnectInput {
  struct AttemptFinished {
    ReconnectAttemptResult result;
    friend bool operator==(const AttemptFinished&, const AttemptFinished&) = default;
  };
  struct Event {
    ReconnectEvent event;
    friend bool operator==(const Event&, const Event&) = default;
  };
  struct RefreshFinished {
    bool succeeded;
    friend bool operator==(const RefreshFinished&, const RefreshFinished&) = default;
  };
  enum class Plain { disconnected, timerFired, signedIn, stop };
  std::variant<AttemptFinished, Event, RefreshFinished, Plain> value;

  static ReconnectInput attemptFinished(ReconnectAttemptResult result) { return {AttemptFinished{result}}; }
  static ReconnectInput event(ReconnectEvent event) { return {Event{event}}; }
  static ReconnectInput refreshFinished(bool succeeded) { return {RefreshFinished{succeeded}}; }
  static ReconnectInput disconnected() { return {Plain::disconnected}; }
  static ReconnectInput timerFired() { return {Plain::timerFired}; }
  static ReconnectInput signedIn() { return {Plain::signedIn}; }
  static ReconnectInput stop() { return {Plain::stop}; }
  friend bool operator==(const ReconnectInput&, const ReconnectInput&) = default;
};

struct ReconnectEffect {
  // Start a timer that later feeds timerFired.
  struct ScheduleTimer {
    double after;  // seconds
    friend bool operator==(const ScheduleTimer&, const ScheduleTimer&) = default;
  };
  // attempt feeds attemptFinished later, refreshToken feeds refreshFinished.
  enum class Plain { attempt, cancelTimer, refreshToken, showSignIn };
  std::variant<ScheduleTimer, Plain> value;

  static ReconnectEffect scheduleTimer(double after) { return {ScheduleTimer{after}}; }
  static ReconnectEffect attempt() { return {Plain::attempt}; }
  static ReconnectEffect cancelTimer() { return {Plain::cancelTimer}; }
  static ReconnectEffect refreshToken() { return {Plain::refreshToken}; }
  static ReconnectEffect showSignIn() { return {Plain::showSignIn}; }
  friend bool operator==(const ReconnectEffect&, const ReconnectEffect&) = default;
};

struct ReconnectPolicy {
  static constexpr std::array<double, 6> steps{1, 2, 4, 8, 16, 30};
  static constexpr double cap = steps.back();
  static constexpr double jitter = 0.2;

  // The wait after the `failures`-th failure in a row: its step (the first for 0 or less, the last from the
  // sixth on) spread by the jitter, with `unit` clamped to [0, 1] and NaN read as 0.
  static double delay(long long failures, double unit);
};

struct ReconnectMachine {
  enum class Phase { idle, attempting, refreshing, waiting };

  Phase phase = Phase::idle;
  int failures = 0;           // failed attempts since the last success or reset
  bool refreshTried = false;  // a token refresh was tried since the last success or reset
  bool enabled = false;       // reacts to drops and events only when enabled
  // The jitter source, expected in [0, 1]; the driver passes one that any thread may call.
  std::function<double()> random;

  ReconnectMachine(bool enabled, std::function<double()> random);

  // One step; the driver runs the effects in order.
  std::vector<ReconnectEffect> handle(const ReconnectInput& input);

 private:
  void reset();
};

}  // namespace quv
