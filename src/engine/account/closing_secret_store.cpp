/*
 * Wraps a base store with two records: the set of hidden names, and a counter per name that each
 * hiding and each successful write raises. A deletion hides the name and remembers its counter,
 * then goes to the base. After the base has deleted it, the name shows again only if the counter
 * still matches. `lock` guards both records and is not held during base calls, while `opLock`
 * makes base writes and deletions take turns.
 */
#include "engine/account/closing_secret_store.h"

#include <utility>

#include "engine/account/background.h"

namespace quv {

bool ClosingSecretStore::isClosed(std::string_view name) const {
  std::lock_guard guard(lock);
  return closed_.contains(name);
}

std::uint64_t ClosingSecretStore::closeLocked(std::string_view name) {
  // Counters are never lowered or erased, so an older operation cannot take a newer one's number
  // for its own.
  const std::uint64_t generation = ++generation_[std::string(name)];
  closed_.insert(std::string(name));
  return generation;
}

void ClosingSecretStore::reopenIfCurrent(std::string_view name, std::uint64_t generation) {
  std::lock_guard guard(lock);
  if (auto it = generation_.find(name); it != generation_.end() && it->second == generation) {
    if (auto hidden = closed_.find(name); hidden != closed_.end()) closed_.erase(hidden);
  }
}

SecretResult<std::optional<std::string>> ClosingSecretStore::read(std::string_view name) {
  {
    std::lock_guard guard(lock);
    if (closed_.contains(name)) return std::optional<std::string>();
  }
  return base_->read(name);
}

SecretResult<void> ClosingSecretStore::write(std::string_view name, std::string_view bytes) {
  std::lock_guard op(opLock);
  return written(name, base_->write(name, bytes));
}

SecretResult<void> ClosingSecretStore::writeUnprompted(std::string_view name, std::string_view bytes) {
  std::lock_guard op(opLock);
  return written(name, base_->writeUnprompted(name, bytes));
}

SecretResult<void> ClosingSecretStore::written(std::string_view name, SecretResult<void> result) {
  // A failed write changes neither record: a hidden name stays hidden and its pending deletion
  // still counts as current.
  if (result) {
    std::lock_guard guard(lock);
    ++generation_[std::string(name)];
    if (auto hidden = closed_.find(name); hidden != closed_.end()) closed_.erase(hidden);
  }
  return result;
}

SecretResult<void> ClosingSecretStore::remove(std::string_view name) {
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(lock);
    generation = closeLocked(name);
  }
  std::lock_guard op(opLock);
  auto result = base_->remove(name);
  if (result) reopenIfCurrent(name, generation);
  return result;
}

void ClosingSecretStore::deleteInBackground(std::vector<std::string> names, std::function<void()> done) {
  std::vector<std::pair<std::string, std::uint64_t>> pending;
  {
    std::lock_guard guard(lock);
    for (auto& name : names) {
      // A name listed twice gets, say, counters 1 and 2: the pass skips the entry with 1 and
      // deletes at the one with 2.
      const std::uint64_t generation = closeLocked(name);
      pending.emplace_back(std::move(name), generation);
    }
  }
  background::run([self = shared_from_this(), pending = std::move(pending), done = std::move(done)] {
    std::vector<std::string> failures;
    for (const auto& [name, generation] : pending) {
      // Held from the counter check through the base deletion; otherwise a write could land
      // between the two and be deleted.
      std::unique_lock op(self->opLock);
      bool current = false;
      {
        std::lock_guard guard(self->lock);
        current = self->generation_[name] == generation;
      }
      // A later write or delete of the name has taken it over.
      if (!current) continue;
      const bool deleted = self->base_->remove(name).has_value();
      op.unlock();
      if (deleted) {
        // A write may have come in since `opLock` was released, so the counter is compared once
        // more.
        self->reopenIfCurrent(name, generation);
      } else {
        failures.emplace_back(failureCode);
      }
    }
    if (!failures.empty() && self->report_) self->report_(std::move(failures));
    if (done) done();
  });
}

}  // namespace quv
