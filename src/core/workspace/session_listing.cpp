#include "core/workspace/session_listing.h"

namespace quv {

SessionListing SessionListing::of(const SessionStore& store, const SessionLocks& locks) {
  SessionListing listing;
  listing.sessions = store.list();
  listing.inUse = inUseAmong(listing.sessions, locks);
  return listing;
}

std::set<std::string, std::less<>> SessionListing::inUseAmong(const std::vector<SessionMeta>& sessions,
                                                              const SessionLocks& locks) {
  std::set<std::string, std::less<>> inUse;
  for (const SessionMeta& meta : sessions) {
    if (locks.inUseElsewhere(meta.id)) inUse.insert(meta.id);
  }
  return inUse;
}

}  // namespace quv
