/*
 * Puts failures into words and tells a stop by the caller from a real error. A transport failure
 * is one of two kinds, and the carry pair lets a protocol error cross a layer that knows only the
 * other kind.
 */
#include "engine/mcp/mcp_error.h"

#include <cmath>
#include <string>

#include "engine/json/json_value.h"
#include "engine/tools/wait_poll.h"

namespace quv {

namespace {

// Joins one lambda per alternative into a single visitor; an alternative without a lambda makes
// std::visit fail to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The name a protocol error is carried under through ModelError.
constexpr std::string_view carriedProtocolError = "mcp protocol error";

}  // namespace

std::string MCPError::describe() const {
  return std::visit(
      Overloaded{
          [](const Http& e) {
            std::string text = "HTTP " + std::to_string(e.status);
            if (!e.body.empty()) text += ": " + e.body;
            return text;
          },
          [](const Rpc& e) { return e.message + " (" + std::to_string(e.code) + ")"; },
          [](const ProtocolError& e) { return e.text; },
          [](const Closed& e) { return e.text; },
          [](const TimedOut& e) { return "no answer within " + std::to_string(json::saturatingInt(e.seconds)) + "s"; },
          [](const RateLimited& e) {
            std::string text = "server rate limited the request (HTTP 429): ";
            // The negated comparison sends NaN, like zero and below, to the text without a wait.
            if (!(e.after > 0)) return text + "try again later";
            return text + "retry after " + bash_wait::goDuration(std::round(e.after));
          },
          [](const NotSignedIn&) { return std::string("not signed in"); },
      },
      value);
}

bool MCPFailure::isCancellation() const {
  const ModelError* error = passedThrough();
  if (!error) return false;
  if (error->isCancellation()) return true;
  const TransportFailure* transport = error->transport();
  return transport && transport->kind == TransportFailure::Kind::canceled;
}

std::string MCPFailure::describe() const {
  if (const MCPError* error = mcp()) return error->describe();
  return passedThrough()->describe();
}

namespace mcp_failure {

ModelError carryProtocolError(std::string text) {
  return OtherError{std::string(carriedProtocolError), std::move(text)};
}

MCPFailure fromHTTP(ModelError error) {
  if (const auto* other = std::get_if<OtherError>(&error.value)) {
    // Only this name marks a carried error: the text "bad frame" given to carryProtocolError comes
    // back here as a protocol error "bad frame", and an OtherError of another name passes on.
    if (other->name == carriedProtocolError) return MCPError::protocolError(other->message);
  }
  return error;
}

}  // namespace mcp_failure

}  // namespace quv
