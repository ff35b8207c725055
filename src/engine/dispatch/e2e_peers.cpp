#include "engine/dispatch/e2e_peers.h"

#include "engine/dispatch/e2e_items.h"
#include "engine/dispatch/e2e_texts.h"
#include "engine/json/json_members.h"

namespace quv {

std::optional<std::string> DispatchE2EPeers::check(std::string_view device, const DispatchE2EPublicKeys& keys) {
  if (device.empty()) return std::nullopt;
  std::lock_guard guard(lock);
  Table& table = loaded();
  const auto it = table.find(device);
  if (it != table.end()) {
    if (it->second == keys) return std::nullopt;
    // Whoever holds other keys under a known id may be the device after a reinstall or someone speaking for it:
    // only the user can tell, so the pin stays until they accept the change.
    return e2e_texts::keyChanged(device);
  }
  table.emplace(std::string(device), keys);
  save(table);
  return std::nullopt;
}

void DispatchE2EPeers::accept(std::string_view device, const DispatchE2EPublicKeys& keys) {
  if (device.empty()) return;
  std::lock_guard guard(lock);
  Table& table = loaded();
  const auto it = table.find(device);
  if (it != table.end() && it->second == keys) return;
  table.insert_or_assign(std::string(device), keys);
  save(table);
}

DispatchE2EPeers::Table& DispatchE2EPeers::loaded() {
  if (known_) return *known_;
  Table table;
  for (const auto& [device, pin] : e2e_items::read(*store_, secretName)) {
    const std::string* kem = json_members::string(pin, "kem_public");
    const std::string* sign = json_members::string(pin, "sign_public");
    if (!kem || kem->empty() || !sign || sign->empty()) continue;
    table.emplace(device, DispatchE2EPublicKeys{std::string(json_members::stringOrEmpty(pin, "suite")), *kem, *sign});
  }
  known_ = std::move(table);
  return *known_;
}

void DispatchE2EPeers::save(const Table& table) {
  JSONObject record;
  for (const auto& [device, keys] : table) record.emplace(device, keys.json());
  e2e_items::write(*store_, secretName, std::move(record));
}

}  // namespace quv
