// Where the end-to-end layer meets an MCP connection's call filter: its error carried through the filter's
// failure type with its text intact, and the hook that refuses every send with content while this device has
// no key.
#pragma once

#include <optional>
#include <string>

#include "engine/dispatch/e2e.h"
#include "engine/mcp/mcp_call_filter.h"

namespace quv::dispatch_e2e {

// The error as a filter failure; its description stays the error's text.
MCPFailure failure(DispatchE2EError error);
// The end-to-end error a filter failure carries, when it carries one.
std::optional<DispatchE2EError> carried(const MCPFailure& failure);
// The failure of a call stopped by its caller.
MCPFailure stopped();

// A run hook that refuses a "dispatch_send" with content ("this device has no e2e key (<reason>)") and forwards
// every other call unchanged.
MCPCallFilter::RunHook refuseSend(std::string reason);

}  // namespace quv::dispatch_e2e
