// Trust on first use for other devices' keys: the first keys seen for a device are pinned in the secret store; later
// keys that differ give a warning every time they are shown and never block the message, but the pin stays until
// the user accepts the new keys.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/account/secret_store.h"
#include "engine/dispatch/e2e_records.h"

namespace quv {

class DispatchE2EPeers {
 public:
  static constexpr std::string_view secretName = "dispatch-e2e-peers";

  // Nothing is read until the first check.
  explicit DispatchE2EPeers(std::shared_ptr<SecretStore> store) : store_(std::move(store)) {}

  // The warning when `device` shows keys other than its pinned ones, else nothing. The first keys of a device
  // become its pin; keys that differ leave the pin as it is. An empty id is ignored. Store errors are dropped:
  // the pins in memory stay right.
  std::optional<std::string> check(std::string_view device, const DispatchE2EPublicKeys& keys);
  // The user's acceptance of a device's new keys: they become its pin. An empty id is ignored.
  void accept(std::string_view device, const DispatchE2EPublicKeys& keys);

 private:
  using Table = std::map<std::string, DispatchE2EPublicKeys, std::less<>>;
  Table& loaded();
  void save(const Table& table);

  const std::shared_ptr<SecretStore> store_;
  // Held across the store's read and write, so that one check's read-compare-write is one step.
  std::mutex lock;
  std::optional<Table> known_;
};

}  // namespace quv
