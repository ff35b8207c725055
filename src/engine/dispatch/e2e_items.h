// The secret-store items of the pin store and the replay cache: one JSON object each, read leniently and written whole,
// store errors dropped (both keep the truth in memory).
#pragma once

#include <string>
#include <string_view>

#include "engine/account/secret_store.h"
#include "engine/json/json_value.h"

namespace quv::e2e_items {

// The item's object; an empty object when it is absent, unreadable, not JSON or not an object. Stray bytes read as
// U+FFFD.
JSONObject read(SecretStore& store, std::string_view name);
// Writes the object's canonical text; a failed write is dropped.
void write(SecretStore& store, std::string_view name, JSONObject record);
// Writes a text that already is an object's canonical text (written member by member); a failed write is dropped.
void writeText(SecretStore& store, std::string_view name, const std::string& text);

}  // namespace quv::e2e_items
