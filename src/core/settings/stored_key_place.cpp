/*
 * Tells where a secret is kept: the store is asked for its file, and no file means the keyring.
 */
#include "core/settings/stored_key_place.h"

namespace quv {

namespace {
constexpr std::string_view keyring = "키링";
constexpr std::string_view fileLead = "파일 ";
}  // namespace

std::string storedKeyPlace(SecretStore& store, std::string_view name) {
  if (auto file = store.fileOf(name)) return std::string(fileLead) + file->string();
  return std::string(keyring);
}

}  // namespace quv
