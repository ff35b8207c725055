// SessionListing: what the session list is made from: every readable stored session, newest first, and the
// ids among them whose lock another process holds.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/session/session_locks.h"
#include "engine/session/session_meta.h"
#include "engine/session/session_store.h"

namespace quv {

struct SessionListing {
  std::vector<SessionMeta> sessions;
  std::set<std::string, std::less<>> inUse;

  // The store's sessions with those that `locks` finds in use elsewhere.
  static SessionListing of(const SessionStore& store, const SessionLocks& locks);
  // The ids of `sessions` whose lock another process holds.
  static std::set<std::string, std::less<>> inUseAmong(const std::vector<SessionMeta>& sessions,
                                                       const SessionLocks& locks);
};

}  // namespace quv
