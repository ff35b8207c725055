// DispatchHeaders: the session that dispatch requests of one holder speak for, and the session the local-bus tools act
// for. Shared by reference between the app, the presences and the transports; every access holds its lock.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace quv {

class DispatchHeaders {
 public:
  DispatchHeaders() = default;
  DispatchHeaders(const DispatchHeaders&) = delete;
  DispatchHeaders& operator=(const DispatchHeaders&) = delete;

  // Sets (a text) or clears (nothing) the session id.
  void set(std::optional<std::string> id);
  // Sets or clears the local id.
  void setLocal(std::optional<std::string> id);

  std::optional<std::string> sessionID() const;
  std::optional<std::string> localID() const;

 private:
  mutable std::mutex lock;
  std::optional<std::string> sessionID_;
  std::optional<std::string> localID_;
};

}  // namespace quv
