/*
 * Builds the session list by reading, sorting and then merging, so the same steps serve one whole
 * read or several partial ones. of() treats the full set of names as a single part and runs it
 * through joined(). A part brings its own sorted sessions and in-use ids, and joined() relies on
 * that order instead of sorting again.
 */
#include "core/workspace/session_listing.h"

#include <algorithm>
#include <iterator>

namespace quv {

SessionListing SessionListing::of(const SessionStore& store, const SessionLocks& locks) {
  std::vector<SessionListing> whole;
  whole.push_back(part(store, locks, store.names()));
  SessionListing listing = joined(std::move(whole));
  // The index is handed over here, where the listing spans every name the store gave; part() and
  // joined() see possibly fewer and leave it alone.
  store.keepIndex(listing.sessions);
  return listing;
}

SessionListing SessionListing::part(const SessionStore& store, const SessionLocks& locks,
                                    std::span<const std::string> names) {
  SessionListing listing;
  listing.sessions = partSessions(store, names);
  listing.inUse = inUseAmong(listing.sessions, locks);
  return listing;
}

std::vector<SessionMeta> SessionListing::partSessions(const SessionStore& store, std::span<const std::string> names) {
  std::vector<SessionMeta> sessions = store.listed(names);
  SessionStore::sortNewestFirst(sessions);  // on the part's own thread, so that joining only merges
  return sessions;
}

SessionListing SessionListing::joined(std::vector<SessionListing> parts) {
  SessionListing listing;
  for (SessionListing& part : parts) {
    std::vector<SessionMeta> merged;
    merged.reserve(listing.sessions.size() + part.sessions.size());
    // Both inputs must already be ordered by newerFirst, or the result is out of order. The first
    // round merges into an empty listing, so a single part keeps its order.
    std::merge(std::make_move_iterator(listing.sessions.begin()), std::make_move_iterator(listing.sessions.end()),
               std::make_move_iterator(part.sessions.begin()), std::make_move_iterator(part.sessions.end()),
               std::back_inserter(merged), &SessionStore::newerFirst);
    listing.sessions = std::move(merged);
    listing.inUse.merge(part.inUse);
  }
  return listing;
}

std::set<std::string, std::less<>> SessionListing::inUseAmong(const std::vector<SessionMeta>& sessions,
                                                              const SessionLocks& locks) {
  return locks.inUseElsewhereAmong(sessions);
}

}  // namespace quv
