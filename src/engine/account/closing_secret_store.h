// The store of sign-out: deleteInBackground hides names at once and deletes them later on a background
// thread, and a write that comes later wins over the pending deletion. Lock order: `opLock`, then `lock`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "engine/account/secret_store.h"

namespace quv {

class ClosingSecretStore final : public SecretStore, public std::enable_shared_from_this<ClosingSecretStore> {
  struct Passkey {};

 public:
  // What `report` gets once per name whose background deletion failed (the name itself is not given).
  static constexpr std::string_view failureCode = "client_delete_failed";
  // Called from the background thread, with one failure code per failed deletion.
  using Report = std::function<void(std::vector<std::string>)>;

  // The background pass shares ownership of the store, so the store is always made shared.
  static std::shared_ptr<ClosingSecretStore> make(std::shared_ptr<SecretStore> base, Report report) {
    return std::make_shared<ClosingSecretStore>(Passkey{}, std::move(base), std::move(report));
  }
  ClosingSecretStore(Passkey, std::shared_ptr<SecretStore> base, Report report)
      : base_(std::move(base)), report_(std::move(report)) {}

  bool isClosed(std::string_view name) const;
  // Hides the names before returning, then deletes them in order on a background thread; `report` runs
  // once when any deletion failed, then `done`, both on that thread. A name written or deleted again
  // before its turn is left to that newer operation.
  void deleteInBackground(std::vector<std::string> names, std::function<void()> done = {});

  // A hidden name reads as absent; reads never wait for a write or deletion in progress.
  SecretResult<std::optional<std::string>> read(std::string_view name) override;
  SecretResult<void> write(std::string_view name, std::string_view bytes) override;
  SecretResult<void> writeUnprompted(std::string_view name, std::string_view bytes) override;
  // Hides the name until its deletion succeeds; a failed deletion leaves it hidden.
  SecretResult<void> remove(std::string_view name) override;
  std::optional<std::filesystem::path> fileOf(std::string_view name) override { return base_->fileOf(name); }

 private:
  // Raises the name's counter, hides it, and gives the new counter. Needs `lock`.
  std::uint64_t closeLocked(std::string_view name);
  // After a base write under `opLock`: a written name counts as a newer operation and shows again.
  SecretResult<void> written(std::string_view name, SecretResult<void> result);
  // Shows the name again when no operation has taken it over since `generation`. Takes `lock`.
  void reopenIfCurrent(std::string_view name, std::uint64_t generation);

  std::shared_ptr<SecretStore> base_;
  Report report_;
  mutable std::mutex lock;
  std::mutex opLock;  // serialises base writes, base deletes and the steps of background deletions
  std::set<std::string, std::less<>> closed_;
  std::map<std::string, std::uint64_t, std::less<>> generation_;
};

}  // namespace quv
