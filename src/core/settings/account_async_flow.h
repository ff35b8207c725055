// AccountAsyncFlow: restoring the saved sign-in at start-up, and a discovery of the account's models under
// a time-out. Both run on the caller's thread; the operations they are given do the work.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/settings/account_approval.h"
#include "core/settings/server_failure.h"
#include "engine/account/account_failure.h"
#include "engine/base/async.h"
#include "engine/base/clock.h"

namespace quv::account_async_flow {

// How a restore ended.
template <class Session>
struct Restore {
  enum class Kind { restored, failed, noSavedSignIn, unreachable, accountPending };
  Kind kind = Kind::noSavedSignIn;
  std::optional<Session> session;  // restored
  std::string message;             // failed: the error's text

  static Restore restored(Session session) { return {Kind::restored, std::move(session), {}}; }
  static Restore failed(std::string message) { return {Kind::failed, std::nullopt, std::move(message)}; }
  static Restore of(Kind kind) { return {kind, std::nullopt, {}}; }
  friend bool operator==(const Restore&, const Restore&) = default;
};

// `hasSignIn` first: without a saved sign-in the session is never asked for. A session is restored; a
// failure means an unreachable server, an account that waits for approval, or a failure with its text.
template <class Session>
Restore<Session> restore(const std::function<bool()>& hasSignIn,
                         const std::function<std::expected<Session, AccountFailure>()>& currentSession) {
  using R = Restore<Session>;
  if (!hasSignIn()) return R::of(R::Kind::noSavedSignIn);
  auto session = currentSession();
  if (session) return R::restored(std::move(*session));
  if (server_failure::isUnreachable(session.error())) return R::of(R::Kind::unreachable);
  if (account_approval::isPendingError(session.error())) return R::of(R::Kind::accountPending);
  return R::failed(session.error().describe());
}

// What a model discovery found, and whether it reported a failure.
template <class Element>
struct Discovery {
  std::vector<Element> models;
  bool failed = false;
  friend bool operator==(const Discovery&, const Discovery&) = default;
};

// The model refresh's limit.
inline constexpr std::uint64_t refreshTimeoutNanoseconds = 30'000'000'000;

// Runs `discover` under the time-out: its answer when it comes first, nothing when the time-out (or a stop
// on `stop`) comes first. The discovery's token is stopped then, and the call returns once the discovery
// has returned, so one that ignores its token delays the return, not the answer.
template <class Element>
std::optional<Discovery<Element>> lookup(std::uint64_t timeoutNanoseconds,
                                         const std::function<Discovery<Element>(std::stop_token)>& discover,
                                         std::stop_token stop = {}, Clock& clock = Clock::system()) {
  constexpr auto longest = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::nanoseconds::rep>::max());
  const std::chrono::nanoseconds timeout(static_cast<std::chrono::nanoseconds::rep>(std::min(timeoutNanoseconds, longest)));
  auto raced = raceDeadline([&](std::stop_token token) { return discover(token); }, timeout, std::move(stop), clock);
  if (!raced) return std::nullopt;
  return std::move(*raced);
}

}  // namespace quv::account_async_flow
