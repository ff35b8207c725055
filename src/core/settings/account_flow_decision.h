// AccountFlowDecision: the small decisions of the sign-in flow: which saved server to restore, whether a
// late restore answer still applies, what to do with a refreshed model list, which notices to show, how to
// react to a changed MCP server list, and which text a failed sign-in shows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/account/account_failure.h"

namespace quv::account_flow_decision {

enum class ModelRefresh { ignore, saveOnly, saveAndShow };
enum class SignedInReconnect { reload, reconnect, nothing };

// The first server, in list order, whose id is exactly the saved one; nothing without a saved id.
template <class Server>
std::optional<Server> restoreTarget(const std::optional<std::string>& savedID, const std::vector<Server>& servers,
                                    const std::function<std::string(const Server&)>& id) {
  if (!savedID) return std::nullopt;
  for (const Server& server : servers) {
    if (id(server) == *savedID) return server;
  }
  return std::nullopt;
}

// Only the answer of the latest restore request applies.
inline bool shouldApplyRestore(std::int64_t requested, std::int64_t latest) { return requested == latest; }

// Nothing to do for a refresh that failed, timed out or brought the stored list again; else save it, and
// show it too while the session is the one the refresh began for and the stored list is on screen.
template <class Element>
ModelRefresh modelRefresh(bool answered, bool failed, const std::vector<Element>& fresh,
                          const std::vector<Element>& saved, bool sameSession, bool shownIsSaved) {
  if (!answered || failed) return ModelRefresh::ignore;
  if (fresh == saved) return ModelRefresh::ignore;
  if (sameSession && shownIsSaved) return ModelRefresh::saveAndShow;
  return ModelRefresh::saveOnly;
}

// Whether to show the stale-list notice; nothing leaves it as it is (another session's refresh).
std::optional<bool> staleModelsNotice(bool answered, bool failed, bool sameSession);
std::string staleModelsText();
// The notice for an account without usable models; nothing while it has some.
std::optional<std::string> noModelsNotice(bool modelsEmpty, bool discoveryFailed);
SignedInReconnect signedInReconnect(bool listChanged, bool anyUsesSignIn);
// Nothing for a cancellation or a cancelled sign-in task, else the failed sign-in's message.
std::optional<std::string> signInFailureText(const AccountFailure& error, bool taskCancelled);

}  // namespace quv::account_flow_decision
