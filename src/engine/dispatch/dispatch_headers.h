// DispatchHeaders: the session that dispatch requests of one holder speak for, and the session the local-bus tools act
// for. Shared by reference between the app, the presences and the transports; every access holds its lock.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "engine/net/http_message.h"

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

  // The headers of a dispatch request made for `callingSession` (none: for nobody in particular): the client
  // kind and the session id, the calling session winning over the stored one; empty with neither. The local
  // id never speaks here.
  HTTPHeaderFields current(const std::optional<std::string>& callingSession = {}) const;
  // The session a call comes from: the calling session, else the stored session id, else the local id.
  std::optional<std::string> callerSession(const std::optional<std::string>& callingSession = {}) const;

 private:
  mutable std::mutex lock;
  std::optional<std::string> sessionID_;
  std::optional<std::string> localID_;
};

}  // namespace quv
