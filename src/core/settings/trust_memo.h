// TrustMemo: the folder-trust answers of FolderTrust, reused while the trust file is unchanged on disk. The
// file's stamp (as the settings cache takes it) is its revision; answers are kept only once the file is at
// least the settings cache's racy window old, so a write within the time-stamp resolution is never missed.
// Any thread may ask; the file is stamped and read outside the lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/settings/folder_trust.h"
#include "core/settings/settings_cache.h"
#include "engine/base/clock.h"
#include "engine/policy/trust/trust_check.h"

namespace quv {

class TrustMemo : public std::enable_shared_from_this<TrustMemo> {
 public:
  TrustMemo(FolderTrust trust, std::shared_ptr<Clock> clock);

  // What FolderTrust::isTrusted answers for the folder now.
  bool isTrusted(const std::string& folder);
  // The gate for the engine and the settings stack, sharing this memo.
  TrustCheck check();

 private:
  const FolderTrust trust_;
  const std::shared_ptr<Clock> clock_;
  std::mutex lock;
  std::optional<SettingsCache::FileStamp> stamp_;
  std::map<std::string, bool, std::less<>> answers_;
};

}  // namespace quv
