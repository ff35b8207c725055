// UpdateError: the one-line, user-facing failure of the update core (a lookup of the newest version, a
// downloaded file that cannot be read); the updater uses it for its own failures too. A failure for want of an
// answer from the server (nothing reached it, or nothing came back) is marked as a connection failure, which a
// user-started check retries; every other failure (a status, a version text, a line, a redirect) is not.
#pragma once

#include <string>

namespace quv {

struct UpdateError {
  enum class Kind { other, connection };

  std::string message;
  Kind kind = Kind::other;

  const std::string& describe() const { return message; }
  bool isConnection() const { return kind == Kind::connection; }
  friend bool operator==(const UpdateError&, const UpdateError&) = default;
};

}  // namespace quv
