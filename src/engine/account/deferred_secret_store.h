// A store that picks the store below it on its first use, on whichever thread that use runs, and sends
// every call to that pick from then on. A pick that waits (the Secret Service probe talks to the session
// bus) so costs nothing to whoever only builds the store, such as the app on its way to its first frame.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "engine/account/secret_store.h"

namespace quv {

class DeferredSecretStore final : public SecretStore {
 public:
  using Choose = std::function<std::shared_ptr<SecretStore>()>;

  // `choose` runs once, at the first read, write or remove; calls made meanwhile wait for it.
  explicit DeferredSecretStore(Choose choose) : choose_(std::move(choose)) {}

  SecretResult<std::optional<std::string>> read(std::string_view name) override { return chosen().read(name); }
  SecretResult<void> write(std::string_view name, std::string_view bytes) override {
    return chosen().write(name, bytes);
  }
  SecretResult<void> writeUnprompted(std::string_view name, std::string_view bytes) override {
    return chosen().writeUnprompted(name, bytes);
  }
  SecretResult<void> remove(std::string_view name) override { return chosen().remove(name); }
  std::optional<std::filesystem::path> fileOf(std::string_view name) override { return chosen().fileOf(name); }

 private:
  SecretStore& chosen() {
    std::call_once(once_, [this] {
      store_ = choose_();
      choose_ = nullptr;
    });
    return *store_;
  }

  std::once_flag once_;
  Choose choose_;
  std::shared_ptr<SecretStore> store_;
};

}  // namespace quv
