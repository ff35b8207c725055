#include "core/workspace/session_listing.h"

#include <iterator>

namespace quv {

SessionListing SessionListing::of(const SessionStore& store, const SessionLocks& locks) {
  std::vector<SessionListing> whole;
  whole.push_back(part(store, locks, store.names()));
  return joined(std::move(whole));
}

SessionListing SessionListing::part(const SessionStore& store, const SessionLocks& locks,
                                    std::span<const std::string> names) {
  SessionListing listing;
  listing.sessions = store.listed(names);
  listing.inUse = inUseAmong(listing.sessions, locks);
  return listing;
}

SessionListing SessionListing::joined(std::vector<SessionListing> parts) {
  SessionListing listing;
  for (SessionListing& part : parts) {
    listing.sessions.insert(listing.sessions.end(), std::make_move_iterator(part.sessions.begin()),
                            std::make_move_iterator(part.sessions.end()));
    listing.inUse.merge(part.inUse);
  }
  SessionStore::sortNewestFirst(listing.sessions);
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
