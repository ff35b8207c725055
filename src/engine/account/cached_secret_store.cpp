#include "engine/account/cached_secret_store.h"

#include <functional>

namespace quv {

SecretResult<std::optional<std::string>> CachedSecretStore::read(std::string_view name) {
  std::uint64_t generation = 0;
  bool cacheable = true;
  {
    std::lock_guard guard(lock);
    if (auto it = entries_.find(name); it != entries_.end()) {
      if (it->second.known) return *it->second.known;
      generation = it->second.generation;
      // A read overlapping a change may see either value: it must not be cached.
      cacheable = it->second.changing == 0;
    }
  }
  auto result = base_->read(name);
  if (!result || !cacheable) return result;
  std::lock_guard guard(lock);
  Entry& entry = entries_.try_emplace(std::string(name)).first->second;
  // A change that began meanwhile makes this value possibly older than the store's.
  if (entry.generation == generation) entry.known = *result;
  return result;
}

SecretResult<void> CachedSecretStore::change(std::string_view name, const std::function<SecretResult<void>()>& call,
                                             std::optional<std::string> outcome) {
  std::uint64_t generation = 0;
  bool startedAlone = false;
  {
    std::lock_guard guard(lock);
    Entry& entry = entries_.try_emplace(std::string(name)).first->second;
    entry.known.reset();
    generation = ++entry.generation;
    startedAlone = entry.changing++ == 0;
  }
  auto result = call();
  std::lock_guard guard(lock);
  Entry& entry = entries_.find(name)->second;
  // Overlapping changes of one name may reach the base in any order: then nothing is cached.
  --entry.changing;
  if (result && startedAlone && entry.generation == generation) {
    entry.known = std::move(outcome);
  } else {
    entry.known.reset();
  }
  return result;
}

SecretResult<void> CachedSecretStore::write(std::string_view name, std::string_view bytes) {
  return change(
      name, [&] { return base_->write(name, bytes); }, std::string(bytes));
}

SecretResult<void> CachedSecretStore::writeUnprompted(std::string_view name, std::string_view bytes) {
  return change(
      name, [&] { return base_->writeUnprompted(name, bytes); }, std::string(bytes));
}

SecretResult<void> CachedSecretStore::remove(std::string_view name) {
  return change(
      name, [&] { return base_->remove(name); }, std::nullopt);
}

}  // namespace quv
