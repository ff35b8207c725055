// Secrets as items of the Secret Service (GNOME Keyring, KWallet, KeePassXC) through libsecret: one item
// per name, found by the attributes "service" and "account" (the name), holding the bytes as a binary
// secret. Failures are SecretStoreError::keychain with a code from keychain_status.h; a name D-Bus cannot
// carry (ill-formed UTF-8 or a NUL) is refused with badName before anything is sent.
#pragma once

#include <string>

#include "engine/account/secret_store.h"

namespace quv {

class KeychainSecretStore final : public SecretStore {
 public:
  explicit KeychainSecretStore(std::string service) : service_(std::move(service)) {}
  const std::string& service() const { return service_; }

  // A locked item that stays locked after the unlock prompt is an error (locked), never "absent".
  SecretResult<std::optional<std::string>> read(std::string_view name) override;
  // Replaces the item of the name in the default collection, or adds one.
  SecretResult<void> write(std::string_view name, std::string_view bytes) override;
  // The same, only into a default collection that exists and is unlocked: the service is never asked to make
  // one (its "new keyring" password prompt) nor to unlock one. Without one: noSuchObject; locked: locked.
  SecretResult<void> writeUnprompted(std::string_view name, std::string_view bytes) override;
  // Removes every item of the name; a locked one is an error (locked), never a silent success.
  SecretResult<void> remove(std::string_view name) override;

 private:
  std::string service_;
};

}  // namespace quv
