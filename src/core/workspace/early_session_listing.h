// EarlySessionListing: the launch's first session listing, read on a thread of its own from the moment the
// program starts, so that the stored sessions are read while the main thread sets up the toolkit, and the
// window shows the whole list in its first frame. Its store is the one the app then keeps using, so the
// meta files it decoded stay in the store's cache for the listings that follow.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "core/workspace/session_listing.h"

namespace quv {

class EarlySessionListing {
 public:
  // Starts listing the sessions of the data folder `dataRoot` at once.
  static std::unique_ptr<EarlySessionListing> start(std::filesystem::path dataRoot);
  ~EarlySessionListing();
  EarlySessionListing(const EarlySessionListing&) = delete;
  EarlySessionListing& operator=(const EarlySessionListing&) = delete;

  const std::filesystem::path& dataRoot() const { return store_.root(); }
  // The store it lists, sharing its cache with every copy.
  const SessionStore& store() const { return store_; }
  // The listing, waiting for it when it is still being read; nothing after the first call.
  std::optional<SessionListing> take();

 private:
  explicit EarlySessionListing(std::filesystem::path dataRoot);

  SessionStore store_;
  // Holds no lock: at the start of the process none of ours is held, so every held lock is another's.
  SessionLocks locks_;
  std::optional<SessionListing> listing_;
  std::thread reader_;
};

}  // namespace quv
