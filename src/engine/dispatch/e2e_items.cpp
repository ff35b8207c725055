#include "engine/dispatch/e2e_items.h"

#include "engine/base/text.h"

namespace quv::e2e_items {

JSONObject read(SecretStore& store, std::string_view name) {
  const auto stored = store.read(name);
  if (!stored || !*stored) return {};
  auto parsed = JSONValue::parse(text::repairUTF8(**stored));
  if (!parsed || !parsed->isObject()) return {};
  return std::move(*parsed->asObject());
}

void write(SecretStore& store, std::string_view name, JSONObject record) {
  writeText(store, name, JSONValue(std::move(record)).jsonString());
}

void writeText(SecretStore& store, std::string_view name, const std::string& text) {
  // Kept as they come, never by asking the user to set a keyring up.
  (void)store.writeUnprompted(name, text);
}

}  // namespace quv::e2e_items
