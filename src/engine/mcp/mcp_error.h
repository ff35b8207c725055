// MCPError: how talking to an MCP server failed, shared by the connection, the manager and every transport;
// MCPFailure: what a transport call fails with, an MCPError or a failure passed through unchanged from
// below (the HTTP client's transport failures, a cancellation, a token source's error).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "engine/foundation/model_error.h"

namespace quv {

struct MCPError {
  struct Http {  // a final status outside 200..299
    int status = 0;
    std::string body;
    friend bool operator==(const Http&, const Http&) = default;
  };
  struct Rpc {  // a JSON-RPC error answer
    std::int64_t code = 0;
    std::string message;
    friend bool operator==(const Rpc&, const Rpc&) = default;
  };
  struct ProtocolError {
    std::string text;
    friend bool operator==(const ProtocolError&, const ProtocolError&) = default;
  };
  struct Closed {  // the standard-stream connection is gone
    std::string text;
    friend bool operator==(const Closed&, const Closed&) = default;
  };
  struct TimedOut {
    double seconds = 0;
    friend bool operator==(const TimedOut&, const TimedOut&) = default;
  };
  struct RateLimited {
    double after = 0;  // seconds the server asked to wait; 0 when it named none
    friend bool operator==(const RateLimited&, const RateLimited&) = default;
  };
  struct NotSignedIn {
    friend bool operator==(const NotSignedIn&, const NotSignedIn&) = default;
  };

  std::variant<Http, Rpc, ProtocolError, Closed, TimedOut, RateLimited, NotSignedIn> value;

  static MCPError http(int status, std::string body) { return {Http{status, std::move(body)}}; }
  static MCPError rpc(std::int64_t code, std::string message) { return {Rpc{code, std::move(message)}}; }
  static MCPError protocolError(std::string text) { return {ProtocolError{std::move(text)}}; }
  static MCPError closed(std::string text) { return {Closed{std::move(text)}}; }
  static MCPError timedOut(double seconds) { return {TimedOut{seconds}}; }
  static MCPError rateLimited(double after) { return {RateLimited{after}}; }
  static MCPError notSignedIn() { return {NotSignedIn{}}; }

  // The text shown in notices and tool errors.
  std::string describe() const;

  friend bool operator==(const MCPError&, const MCPError&) = default;
};

struct MCPFailure {
  std::variant<MCPError, ModelError> value;

  MCPFailure(MCPError e) : value(std::move(e)) {}
  MCPFailure(ModelError e) : value(std::move(e)) {}

  const MCPError* mcp() const { return std::get_if<MCPError>(&value); }
  const ModelError* passedThrough() const { return std::get_if<ModelError>(&value); }
  // The caller's work was stopped (a cancellation, or a transfer aborted on the caller's request).
  bool isCancellation() const;
  // The MCPError's text, or the passed-through failure's own description.
  std::string describe() const;

  friend bool operator==(const MCPFailure&, const MCPFailure&) = default;
};

namespace mcp_failure {

// A protocol error carried through a layer that only knows ModelError (an HTTPClient), keeping its text.
ModelError carryProtocolError(std::string text);
// The failure of an HTTPClient call as a transport failure: a protocol error carried by `carryProtocolError`
// comes back as itself, everything else passes through unchanged.
MCPFailure fromHTTP(ModelError error);

}  // namespace mcp_failure

}  // namespace quv
