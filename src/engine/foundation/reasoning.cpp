/*
 * Builds reasoning settings that hold only known effort names, and recognises errors that refuse
 * reasoning. Refused pairs are kept in one shared set whose reads and writes take its mutex;
 * callers make the entry with key() and pass it to insert or contains.
 */
#include "engine/foundation/reasoning.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/foundation/model_error.h"

namespace quv {

namespace {

bool isEffort(std::string_view text) {
  return std::find(Reasoning::efforts.begin(), Reasoning::efforts.end(), text) != Reasoning::efforts.end();
}

}  // namespace

Reasoning::Reasoning(bool off, std::optional<std::string> effort) : off(off) {
  // The parameter hides the member, hence this->; an unknown name leaves the member empty.
  if (effort && isEffort(*effort)) this->effort = std::move(effort);
}

Reasoning Reasoning::fromSettings(const std::optional<JSONValue>& enabled, const std::optional<JSONValue>& effort) {
  const bool* flag = enabled ? enabled->asBool() : nullptr;
  const std::string* name = effort ? effort->asString() : nullptr;
  // An absent or non-boolean flag leaves reasoning not switched off.
  return Reasoning(flag && !*flag, name ? std::optional<std::string>(*name) : std::nullopt);
}

bool Reasoning::rejected(const ModelError& error) {
  const ProviderError* provider = error.provider();
  if (!provider) return false;
  const auto* http = std::get_if<ProviderError::Http>(&provider->value);
  if (!http || (http->status != 400 && http->status != 422)) return false;
  std::string body = text::lowercased(http->body);
  return body.find("think") != std::string::npos || body.find("reasoning") != std::string::npos;
}

std::string Reasoning::RefusedSet::key(std::string_view endpoint, std::string_view model) {
  std::string key(endpoint);
  // Without the separator, "ab" with "c" and "a" with "bc" would share a key.
  key += '\0';
  key += model;
  return key;
}

bool Reasoning::RefusedSet::contains(std::string_view key) const {
  std::lock_guard guard(lock);
  return keys_.find(key) != keys_.end();
}

void Reasoning::RefusedSet::insert(std::string key) {
  std::lock_guard guard(lock);
  keys_.insert(std::move(key));
}

void Reasoning::RefusedSet::resetForTesting() {
  std::lock_guard guard(lock);
  keys_.clear();
}

Reasoning::RefusedSet& Reasoning::refused() {
  // Initialised once even when several threads make the first call.
  static RefusedSet set;
  return set;
}

}  // namespace quv
