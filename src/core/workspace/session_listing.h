// SessionListing: what the session list is made from: every readable stored session, newest first, and the
// ids among them whose lock another process holds. A listing can be read in parts (some of the folder's
// names each, on threads of their own) and joined.
#pragma once

#include <functional>
#include <set>
#include <span>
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
  // The part of a listing for some of the names of the store's sessions folder, newest first.
  static SessionListing part(const SessionStore& store, const SessionLocks& locks,
                             std::span<const std::string> names);
  // The sessions of such a part, newest first, their locks not looked at.
  static std::vector<SessionMeta> partSessions(const SessionStore& store, std::span<const std::string> names);
  // The listing of all the parts (each newest first, as part() gives them) of the folder's names: their
  // sessions newest first, all their ids in use.
  static SessionListing joined(std::vector<SessionListing> parts);
  // The ids of `sessions` whose lock another process holds.
  static std::set<std::string, std::less<>> inUseAmong(const std::vector<SessionMeta>& sessions,
                                                       const SessionLocks& locks);
};

}  // namespace quv
