// EarlySessionListing: the launch's first session listing, read on threads of their own from the moment the
// program starts, so that the stored sessions are read while the main thread sets up the toolkit, and the
// window shows the whole list in its first frame. The folder's names are read first, then each reader lists
// a share of them; the parts are joined into the same listing as one reader's. Its store is the one the app
// then keeps using, so the meta files it decoded stay in the store's cache for the listings that follow. When
// the store's listing index did not hold the listing, a thread of its own writes it once the listing is taken.
// The system's table of file locks, which tells the sessions that may be in use elsewhere, is the slowest read
// of all: the kernel hands it out only after a grace period of its own, often longer than the whole listing. It
// is read once, on a thread started before the others; a reader that is done listing before the table comes
// tries its sessions' locks one by one until it does, so the listing never waits for the table.
#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/workspace/session_listing.h"

namespace quv {

class EarlySessionListing {
 public:
  static constexpr std::size_t readers = 4;

  // Reads the system's table of file locks (SessionLocks::flockedFiles, or a stand-in).
  using LockTable = std::function<SessionLocks::Flocked()>;

  // Starts listing the sessions of the data folder `dataRoot` at once.
  static std::unique_ptr<EarlySessionListing> start(std::filesystem::path dataRoot,
                                                    LockTable lockTable = &SessionLocks::flockedFiles);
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
  // Reads the names, starts the other readers on their shares and lists the first share.
  void read();
  void join();

  // Lists the reader's share of the names and the ids in use among them.
  SessionListing readPart(std::span<const std::string> names, std::shared_future<SessionLocks::Flocked> flocked);

  SessionStore store_;
  // Holds no lock: at the start of the process none of ours is held, so every held lock is another's.
  SessionLocks locks_;
  std::vector<std::string> names_;
  std::vector<SessionListing> parts_;
  std::shared_future<SessionLocks::Flocked> flocked_;  // filled by a thread that nothing waits for
  std::thread first_;
  std::vector<std::thread> others_;  // started by the first reader
  std::thread indexWriter_;
  bool taken_ = false;
};

}  // namespace quv
