/*
 * Answers whether a folder is trusted, reusing earlier answers while the trust file's stamp is
 * unchanged. A miss asks trust_ outside the lock, then takes the lock again to keep the answer.
 */
#include "core/settings/trust_memo.h"

#include <algorithm>
#include <chrono>

namespace quv {

TrustMemo::TrustMemo(FolderTrust trust, std::shared_ptr<Clock> clock)
    : trust_(std::move(trust)), clock_(std::move(clock)) {}

bool TrustMemo::isTrusted(const std::string& folder) {
  // Stamped before the file is read: if the file changes in between, the answer is filed under the
  // older stamp and the next call's stamp discards it.
  const auto stamp = SettingsCache::fileStamp(trust_.path().native());
  {
    std::lock_guard guard(lock);
    if (stamp_ == stamp) {
      if (const auto hit = answers_.find(folder); hit != answers_.end()) return hit->second;
    }
  }
  const bool trusted = trust_.isTrusted(folder);
  // A missing file keeps no stamp to age: its answers may be kept at once.
  const double newest = stamp ? std::max(stamp->modified, stamp->changed) : 0;
  const double now = std::chrono::duration<double>(clock_->now().time_since_epoch()).count();
  const bool settled = now - newest >= std::chrono::duration<double>(SettingsCache::racyWindow).count();
  std::lock_guard guard(lock);
  if (stamp_ != stamp) {
    answers_.clear();
    stamp_ = stamp;
  }
  if (settled) {
    answers_.insert_or_assign(folder, trusted);
  } else {
    answers_.erase(folder);
  }
  return trusted;
}

TrustCheck TrustMemo::check() {
  // The returned function shares ownership, so the memo must already be held by a shared_ptr.
  return [self = shared_from_this()](const std::string& folder) { return self->isTrusted(folder); };
}

}  // namespace quv
