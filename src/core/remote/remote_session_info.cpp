/*
 * Builds the JSON object that register and update frames carry for a session, and filters the open
 * ids by set lookup, which keeps their order and duplicates.
 */
#include "core/remote/remote_session_info.h"

namespace quv {

JSONValue RemoteSessionInfo::body() const {
  return JSONObject{{"cwd", cwd}, {"model", model}, {"pid", pid}, {"running", running}, {"sid", sid}, {"title", title}};
}

std::vector<std::string> RemoteSessions::listed(const std::vector<std::string>& open,
                                                const std::set<std::string>& backgroundMembers) {
  std::vector<std::string> out;
  for (const auto& id : open) {
    if (!backgroundMembers.contains(id)) out.push_back(id);
  }
  return out;
}

}  // namespace quv
