// A store whose reads stay shut until one background pass has read a list of names through the store
// below it (normally a cache), so that the Secret Service is read in one pass at start. Names whose
// read failed in that pass stay shut until they are written or deleted.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "engine/account/secret_store.h"

namespace quv {

class GatedSecretStore final : public SecretStore, public std::enable_shared_from_this<GatedSecretStore> {
  struct Passkey {};

 public:
  // The pass shares ownership of the store, so the store is always made shared.
  static std::shared_ptr<GatedSecretStore> make(std::shared_ptr<SecretStore> base) {
    return std::make_shared<GatedSecretStore>(Passkey{}, std::move(base));
  }
  GatedSecretStore(Passkey, std::shared_ptr<SecretStore> base) : base_(std::move(base)) {}

  bool isReady() const;
  // Starts the pass over `names` in the background and returns at once; `done` runs on the pass's thread
  // when it has finished. Only the first call does anything: later ones never call their `done`.
  void warm(std::vector<std::string> names, std::function<void()> done = {});

  // Before the pass has finished only names written or deleted through this store read back (others are
  // absent, without asking the base); afterwards everything but the names whose pass read failed.
  SecretResult<std::optional<std::string>> read(std::string_view name) override;
  SecretResult<void> write(std::string_view name, std::string_view bytes) override;
  SecretResult<void> writeUnprompted(std::string_view name, std::string_view bytes) override;
  SecretResult<void> remove(std::string_view name) override;
  std::optional<std::filesystem::path> fileOf(std::string_view name) override { return base_->fileOf(name); }

 private:
  void noteChange(std::string_view name, std::optional<std::string> value);

  std::shared_ptr<SecretStore> base_;
  mutable std::mutex lock;
  bool ready_ = false;
  bool started_ = false;
  std::map<std::string, std::optional<std::string>, std::less<>> changed_;  // while not ready
  std::set<std::string, std::less<>> failed_;
};

}  // namespace quv
