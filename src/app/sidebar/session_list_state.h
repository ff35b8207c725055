// What the session list shows, copied out of the app model: the stored sessions and, per id, whether it is
// open, running, waiting for an approval, held by another instance or has unread requests; and whether anyone
// is signed in. The list model diffs one state against the next.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/session/session_meta.h"

namespace quv::app {

struct SessionListState {
  std::vector<SessionMeta> sessions;  // store order: newest update first
  std::vector<std::string> openIDs;   // opening order
  std::optional<std::string> selectedID;
  std::set<std::string, std::less<>> running;
  std::set<std::string, std::less<>> waiting;
  std::set<std::string, std::less<>> inUse;
  std::map<std::string, int, std::less<>> unread;
  bool signedIn = true;
};

}  // namespace quv::app
