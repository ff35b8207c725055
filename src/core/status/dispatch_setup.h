// How this app's sessions are announced to the dispatch service: whether at all (the "session_remote"
// setting, read from the managed and user layers only), the presence address, a session's description and
// the user's name for it, typed or saved in its transcript.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/loaded_settings.h"
#include "engine/dispatch/dispatch_names.h"
#include "engine/mcp/mcp_server_config.h"
#include "engine/session/session_event.h"

namespace quv {

namespace session_remote {
// The first of the managed and user layers that holds a JSON boolean "session_remote" decides; else off.
bool enabled(const LoadedSettings& settings);
}  // namespace session_remote

namespace dispatch_setup {

// The presence address of the first configured dispatch server; later ones are never tried.
std::optional<std::string> presenceURL(const std::vector<MCPServerConfig>& servers);
// A workspace left empty is made from the folder's name; the path hash goes with a workspace only.
DispatchSession session(std::string_view id, std::string_view cwd, std::string_view agent, std::string_view workspace,
                        std::string_view forkedFrom, std::string_view persona);
// The typed name trimmed of blanks and tabs (line breaks stay): empty or "-" gives the empty text (drop the
// name), a valid name itself, anything else nothing (refused).
std::optional<std::string> newName(std::string_view typed);
// The name kept in the last "dispatch_name" event: the empty text when it was cleared, nothing when it is
// invalid, missing, or the session is a fork (a fork does not inherit it).
std::optional<std::string> savedName(const std::vector<SessionEvent>& events, bool forked);

}  // namespace dispatch_setup
}  // namespace quv
