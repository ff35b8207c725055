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
  if (it != table.end() && it->second == keys) return std::nullopt;
  const bool changed = it != table.end();
  table.insert_or_assign(std::string(device), keys);
  save(table);
  if (!changed) return std::nullopt;
  return e2e_texts::keyChanged(device);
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
