/*
 * Keeps two session ids behind one mutex and chooses which of them a request or a local tool call
 * speaks for.
 */
#include "engine/dispatch/dispatch_headers.h"

#include <utility>

#include "engine/dispatch/dispatch_names.h"

namespace quv {

void DispatchHeaders::set(std::optional<std::string> id) {
  std::lock_guard guard(lock);
  sessionID_ = std::move(id);
}

void DispatchHeaders::setLocal(std::optional<std::string> id) {
  std::lock_guard guard(lock);
  localID_ = std::move(id);
}

std::optional<std::string> DispatchHeaders::sessionID() const {
  std::lock_guard guard(lock);
  return sessionID_;
}

std::optional<std::string> DispatchHeaders::localID() const {
  std::lock_guard guard(lock);
  return localID_;
}

HTTPHeaderFields DispatchHeaders::current(const std::optional<std::string>& callingSession) const {
  // sessionID() takes the lock itself; holding it here as well would deadlock, as std::mutex is
  // not recursive.
  std::optional<std::string> id = callingSession ? callingSession : sessionID();
  if (!id) return {};
  return {{std::string(dispatch::headerClientKind), std::string(dispatch::clientKind)},
          {std::string(dispatch::headerSessionID), std::move(*id)}};
}

std::optional<std::string> DispatchHeaders::callerSession(const std::optional<std::string>& callingSession) const {
  if (callingSession) return callingSession;
  // One lock covers both reads, so the pair is consistent. With "s" stored and "l" local this
  // gives "s", and "l" once the session is cleared.
  std::lock_guard guard(lock);
  return sessionID_ ? sessionID_ : localID_;
}

}  // namespace quv
