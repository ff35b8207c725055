// RemoteSessionInfo: how a mirrored session is described to the remote host, and RemoteSessions, which of
// the open sessions the app mirrors.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/json/json_value.h"

namespace quv {

struct RemoteSessionInfo {
  std::string sid;
  std::string cwd;
  std::string title;
  std::string model;
  bool running = false;
  std::int64_t pid = 0;  // the app's process id

  // {"cwd", "model", "pid", "running", "sid", "title"}.
  JSONValue body() const;
  friend bool operator==(const RemoteSessionInfo&, const RemoteSessionInfo&) = default;
};

struct RemoteSessions {
  // The open session ids that are not background workgroup members, in the order of `open`.
  static std::vector<std::string> listed(const std::vector<std::string>& open,
                                         const std::set<std::string>& backgroundMembers);
};

}  // namespace quv
