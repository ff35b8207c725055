// Where a key the settings pages found in the secret store is, as they name it: the keyring, or the file
// that holds it where the secrets are kept as files (no Secret Service answers).
#pragma once

#include <string>
#include <string_view>

#include "engine/account/secret_store.h"

namespace quv {

// "키링", or "파일 " followed by the file's path.
std::string storedKeyPlace(SecretStore& store, std::string_view name);

}  // namespace quv
