/*
 * Answers reads from a map of recent changes, as absent, or from the base, depending on whether
 * the one background pass has ended. Writes and deletions go to the base at any time and are noted
 * here only when they succeed. Until warm has been called and its pass is over, the gate stays
 * shut.
 */
#include "engine/account/gated_secret_store.h"

#include "engine/account/background.h"

namespace quv {

bool GatedSecretStore::isReady() const {
  std::lock_guard guard(lock);
  return ready_;
}

void GatedSecretStore::warm(std::vector<std::string> names, std::function<void()> done) {
  {
    std::lock_guard guard(lock);
    if (started_) return;
    started_ = true;
  }
  background::run([self = shared_from_this(), names = std::move(names), done = std::move(done)] {
    std::vector<std::string> failures;
    for (const auto& name : names) {
      if (!self->base_->read(name)) failures.push_back(name);
    }
    {
      std::lock_guard guard(self->lock);
      // A name written or deleted during the pass has a known state: its earlier failure does not count.
      for (auto& name : failures) {
        // If the reads of "a" and "b" both fail but "b" was written meanwhile, only "a" goes into
        // `failed_`.
        if (!self->changed_.contains(name)) self->failed_.insert(std::move(name));
      }
      // Cleared under the same lock that sets `ready_`, so a read finds either the noted change or
      // the open gate, with no gap between.
      self->changed_.clear();
      self->ready_ = true;
    }
    if (done) done();
  });
}

SecretResult<std::optional<std::string>> GatedSecretStore::read(std::string_view name) {
  {
    std::lock_guard guard(lock);
    // An entry without a value is a deletion and reads as absent.
    if (auto it = changed_.find(name); it != changed_.end()) return it->second;
    if (!ready_ || failed_.contains(name)) return std::optional<std::string>();
  }
  return base_->read(name);
}

void GatedSecretStore::noteChange(std::string_view name, std::optional<std::string> value) {
  std::lock_guard guard(lock);
  if (auto it = failed_.find(name); it != failed_.end()) failed_.erase(it);
  // Once the pass is over the base answers for the name, so nothing needs noting.
  if (!ready_) changed_.insert_or_assign(std::string(name), std::move(value));
}

SecretResult<void> GatedSecretStore::write(std::string_view name, std::string_view bytes) {
  auto result = base_->write(name, bytes);
  if (result) noteChange(name, std::string(bytes));
  return result;
}

SecretResult<void> GatedSecretStore::writeUnprompted(std::string_view name, std::string_view bytes) {
  auto result = base_->writeUnprompted(name, bytes);
  if (result) noteChange(name, std::string(bytes));
  return result;
}

SecretResult<void> GatedSecretStore::remove(std::string_view name) {
  auto result = base_->remove(name);
  if (result) noteChange(name, std::nullopt);
  return result;
}

}  // namespace quv
