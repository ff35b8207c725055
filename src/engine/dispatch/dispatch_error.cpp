/*
 * Turns a failed dispatch call into text for display and moves it between this client's failure
 * types and the MCP layer's. An end-to-end refusal found inside an MCPFailure is unpacked on
 * construction, and asMCP packs it again, so its kind survives a layer that speaks only
 * MCPFailure.
 */
#include "engine/dispatch/dispatch_error.h"

#include "engine/dispatch/dispatch_tool_texts.h"
#include "engine/dispatch/dispatch_tools.h"
#include "engine/dispatch/e2e_hooks.h"
#include "engine/mcp/mcp_manager.h"

namespace quv {

std::string DispatchError::describe() const {
  namespace texts = dispatch_tool_texts;
  switch (kind) {
    case Kind::server:
      return text;
    case Kind::unexpected:
      return text + std::string(texts::unreadable);
    case Kind::noServer:
      return std::string(texts::noServer);
    case Kind::connecting:
      return std::string(MCPManager::connectingText);
    case Kind::tooLong:
      return std::string(texts::tooLongTitle) + std::to_string(DispatchTools::titleMax) +
             std::string(texts::tooLongBody) + std::to_string(DispatchTools::bodyMax) + std::string(texts::tooLongEnd);
  }
  // Each kind returns inside the switch, so this serves just a value outside the enum.
  return text;
}

DispatchFailure::DispatchFailure(MCPFailure e) : value(std::move(e)) {
  if (auto carried = dispatch_e2e::carried(std::get<MCPFailure>(value))) value = std::move(*carried);
}

std::string DispatchFailure::describe() const {
  return std::visit([](const auto& e) { return std::string(e.describe()); }, value);
}

MCPFailure DispatchFailure::asMCP() const {
  if (const MCPFailure* failure = mcp()) return *failure;
  if (const DispatchE2EError* refusal = e2e()) return dispatch_e2e::failure(*refusal);
  // Only a DispatchError gets this far, since the other two alternatives have returned above.
  return MCPFailure(ModelError(OtherError{"dispatch", describe()}));
}

}  // namespace quv
