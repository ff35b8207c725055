// UpdateError: the one-line, user-facing failure of the update core (a lookup of the newest version, a
// downloaded file that cannot be read); the updater uses it for its own failures too.
#pragma once

#include <string>

namespace quv {

struct UpdateError {
  std::string message;

  const std::string& describe() const { return message; }
  friend bool operator==(const UpdateError&, const UpdateError&) = default;
};

}  // namespace quv
