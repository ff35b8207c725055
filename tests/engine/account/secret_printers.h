// Readable test failures for the secret stores' errors.
#pragma once

#include <ostream>

#include "engine/account/secret_store.h"

namespace quv {

inline void PrintTo(const SecretStoreError& error, std::ostream* out) { *out << error.describe(); }

inline void PrintTo(const SecretResult<std::optional<std::string>>& result, std::ostream* out) {
  if (!result) {
    *out << "error " << describe(result.error());
  } else if (!*result) {
    *out << "absent";
  } else {
    *out << "\"" << **result << "\"";
  }
}

namespace files {
inline void PrintTo(const FileError& error, std::ostream* out) { *out << error.describe(); }
}  // namespace files

}  // namespace quv
