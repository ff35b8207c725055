#include "core/workspace/early_session_listing.h"

#include <algorithm>
#include <chrono>
#include <span>

namespace quv {

EarlySessionListing::EarlySessionListing(std::filesystem::path dataRoot)
    : store_(std::move(dataRoot)), locks_(store_), parts_(readers) {}

std::unique_ptr<EarlySessionListing> EarlySessionListing::start(std::filesystem::path dataRoot, LockTable lockTable) {
  std::unique_ptr<EarlySessionListing> early(new EarlySessionListing(std::move(dataRoot)));
  EarlySessionListing* made = early.get();
  std::packaged_task<SessionLocks::Flocked()> table(std::move(lockTable));
  made->flocked_ = table.get_future().share();
  // The thread holds nothing but the read and its result, so it is let go: the listing, and the app's first
  // frame behind it, never wait for the kernel's grace period, and a read still running at exit is harmless.
  std::thread(std::move(table)).detach();
  made->first_ = std::thread([made] { made->read(); });
  return early;
}

void EarlySessionListing::read() {
  names_ = store_.names();
  const std::size_t share = (names_.size() + readers - 1) / readers;
  const auto shareOf = [&](std::size_t reader) {
    const std::size_t from = std::min(names_.size(), reader * share);
    return std::span<const std::string>(names_).subspan(from, std::min(share, names_.size() - from));
  };
  for (std::size_t reader = 1; reader < readers; ++reader) {
    others_.emplace_back([this, names = shareOf(reader), reader] {
      parts_[reader] = readPart(names, flocked_);
    });
  }
  parts_[0] = readPart(shareOf(0), flocked_);
}

SessionListing EarlySessionListing::readPart(std::span<const std::string> names,
                                             std::shared_future<SessionLocks::Flocked> flocked) {
  SessionListing part;
  part.sessions = SessionListing::partSessions(store_, names);
  // Until the table comes, each session's lock is tried; then the table picks the few to try among the rest.
  constexpr std::size_t triedBetweenLooks = 16;
  std::span<const SessionMeta> rest = part.sessions;
  while (!rest.empty() && flocked.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    const std::span<const SessionMeta> some = rest.first(std::min(rest.size(), triedBetweenLooks));
    part.inUse.merge(locks_.inUseElsewhereAmong(some, std::nullopt));
    rest = rest.subspan(some.size());
  }
  if (!rest.empty()) part.inUse.merge(locks_.inUseElsewhereAmong(rest, flocked.get()));
  return part;
}

void EarlySessionListing::join() {
  // The first reader starts the others, so it is joined first.
  if (first_.joinable()) first_.join();
  for (std::thread& other : others_) {
    if (other.joinable()) other.join();
  }
}

EarlySessionListing::~EarlySessionListing() {
  join();
  if (indexWriter_.joinable()) indexWriter_.join();
}

std::optional<SessionListing> EarlySessionListing::take() {
  if (taken_) return std::nullopt;
  taken_ = true;
  join();
  SessionListing listing = SessionListing::joined(std::move(parts_));
  if (auto update = store_.indexUpdate(listing.sessions)) {
    indexWriter_ = std::thread([this, update = std::move(*update)] { store_.writeIndex(update); });
  }
  return listing;
}

}  // namespace quv
