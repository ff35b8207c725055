#include "core/workspace/early_session_listing.h"

namespace quv {

EarlySessionListing::EarlySessionListing(std::filesystem::path dataRoot)
    : store_(std::move(dataRoot)), locks_(store_) {}

std::unique_ptr<EarlySessionListing> EarlySessionListing::start(std::filesystem::path dataRoot) {
  std::unique_ptr<EarlySessionListing> early(new EarlySessionListing(std::move(dataRoot)));
  EarlySessionListing* made = early.get();
  made->reader_ = std::thread([made] { made->listing_ = SessionListing::of(made->store_, made->locks_); });
  return early;
}

EarlySessionListing::~EarlySessionListing() {
  if (reader_.joinable()) reader_.join();
}

std::optional<SessionListing> EarlySessionListing::take() {
  if (!reader_.joinable()) return std::nullopt;
  reader_.join();
  return std::exchange(listing_, std::nullopt);
}

}  // namespace quv
