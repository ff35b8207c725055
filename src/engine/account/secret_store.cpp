/*
 * Gives a store failure as one line of text, whichever alternative of the SecretError variant it
 * holds.
 */
#include "engine/account/secret_store.h"

#include <string>

namespace quv {

std::string SecretStoreError::describe() const {
  if (kind == Kind::badName) return "badName(" + name + ")";
  return "keychain(" + std::to_string(status) + ")";
}

std::string describe(const SecretError& error) {
  return std::visit([](const auto& e) { return e.describe(); }, error);
}

}  // namespace quv
