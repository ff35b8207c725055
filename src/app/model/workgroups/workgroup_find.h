// Finding the next workgroup request a session runs by itself: its pushed messages, else its inbox, examined
// in order through the auto-run gate; a request to the whole group that another active member of the same
// role takes is left to that member. Runs on a worker; every dispatch call goes out for the session given in
// the scope. Skipped messages are reported through `onSkip`, which must hop to the main thread itself.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/dispatch/dispatch_error.h"
#include "engine/dispatch/dispatch_records.h"
#include "engine/dispatch/dispatch_tools.h"
#include "engine/mcp/mcp_call_filter.h"
#include "engine/workgroups/model/workgroup.h"

namespace quv {
class MCPManager;
}

namespace quv::app {

// A request to run: the message as read in full, its group and the member that sent it.
struct FoundRequest {
  DispatchMessage message;
  Workgroup group;
  WorkgroupMember from;
};

inline constexpr std::int64_t workgroupInboxLimit = 50;

using SkipNotice = std::function<void(const std::string& id, const std::string& text)>;

// The first message that qualifies, none when none does; fails when the dispatch tools cannot be found or the
// group list, the inbox read or the full read of a candidate fails. Neither `seen` nor `pushed` is changed.
DispatchResult<std::optional<FoundRequest>> findWorkgroupRequest(const MCPManager& mcp,
                                                                 const std::set<std::string, std::less<>>& seen,
                                                                 const std::vector<DispatchMessage>& pushed,
                                                                 const SkipNotice& onSkip, const MCPCallScope& scope);
// The same over tools already found.
DispatchResult<std::optional<FoundRequest>> findWorkgroupRequest(const DispatchTools& tools,
                                                                 const std::set<std::string, std::less<>>& seen,
                                                                 const std::vector<DispatchMessage>& pushed,
                                                                 const SkipNotice& onSkip, const MCPCallScope& scope);

}  // namespace quv::app
