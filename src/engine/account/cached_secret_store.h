// A store that remembers every value read or written and every name found absent, so that each secret
// costs at most one read of the store below it for the life of the process.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "engine/account/secret_store.h"

namespace quv {

class CachedSecretStore final : public SecretStore {
 public:
  explicit CachedSecretStore(std::shared_ptr<SecretStore> base) : base_(std::move(base)) {}

  // A cached name (value or absent) is answered without the base; a failed read caches nothing.
  SecretResult<std::optional<std::string>> read(std::string_view name) override;
  // The name is forgotten while the base call runs and cached with the outcome on success.
  SecretResult<void> write(std::string_view name, std::string_view bytes) override;
  SecretResult<void> writeUnprompted(std::string_view name, std::string_view bytes) override;
  SecretResult<void> remove(std::string_view name) override;
  std::optional<std::filesystem::path> fileOf(std::string_view name) override { return base_->fileOf(name); }

 private:
  struct Entry {
    std::optional<std::optional<std::string>> known;  // empty: not cached; holding nullopt: known absent
    std::uint64_t generation = 0;                     // raised when a write or delete of the name begins
    int changing = 0;                                 // writes and deletes of the name in flight
  };
  // Runs a write or delete and caches `outcome` only when no other change of the name overlapped it.
  SecretResult<void> change(std::string_view name, const std::function<SecretResult<void>()>& call,
                            std::optional<std::string> outcome);

  std::shared_ptr<SecretStore> base_;
  std::mutex lock;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace quv
