// DispatchError: why the dispatch tool client (and the bug board client after it) gave no result: the service's
// error answer, an answer it could not read, no dispatch server or one still connecting, a typed message over its
// limits. DispatchFailure: any failure of a tool client call, each kind kept: the client's own error, the end-to-end
// layer's refusal, or the MCP layer's failure of the call itself.
#pragma once

#include <expected>
#include <string>
#include <variant>

#include "engine/dispatch/e2e.h"
#include "engine/mcp/mcp_error.h"

namespace quv {

struct DispatchError {
  enum class Kind { server, unexpected, noServer, connecting, tooLong };
  Kind kind = Kind::server;
  std::string text;  // server: the readable error text; unexpected: the tool name; otherwise empty

  static DispatchError server(std::string text) { return {Kind::server, std::move(text)}; }
  static DispatchError unexpected(std::string tool) { return {Kind::unexpected, std::move(tool)}; }
  static DispatchError noServer() { return {Kind::noServer, {}}; }
  static DispatchError connecting() { return {Kind::connecting, {}}; }
  static DispatchError tooLong() { return {Kind::tooLong, {}}; }

  std::string describe() const;
  friend bool operator==(const DispatchError&, const DispatchError&) = default;
};

struct DispatchFailure {
  std::variant<DispatchError, DispatchE2EError, MCPFailure> value;

  DispatchFailure(DispatchError e) : value(std::move(e)) {}
  DispatchFailure(DispatchE2EError e) : value(std::move(e)) {}
  // A failure of the MCP call: an end-to-end refusal carried through the call filter comes out as itself.
  DispatchFailure(MCPFailure e);

  const DispatchError* dispatch() const { return std::get_if<DispatchError>(&value); }
  const DispatchE2EError* e2e() const { return std::get_if<DispatchE2EError>(&value); }
  const MCPFailure* mcp() const { return std::get_if<MCPFailure>(&value); }
  std::string describe() const;
  // The same failure for a layer that speaks only MCPFailure; the text stays the same.
  MCPFailure asMCP() const;

  friend bool operator==(const DispatchFailure&, const DispatchFailure&) = default;
};

template <class T>
using DispatchResult = std::expected<T, DispatchFailure>;

}  // namespace quv
