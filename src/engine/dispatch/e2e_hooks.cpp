/*
 * Packs an end-to-end error's text into an OtherError under one fixed name and recognises it again
 * by that name, so the text crosses the filter's failure type in both directions; the run hook
 * made here refuses sends through the same packing.
 */
#include "engine/dispatch/e2e_hooks.h"

#include <utility>

namespace quv::dispatch_e2e {

namespace {

// The name the carried error goes by among other failures known only by their texts.
constexpr std::string_view carriedName = "dispatch e2e";

}  // namespace

MCPFailure failure(DispatchE2EError error) {
  return MCPFailure(ModelError(OtherError{std::string(carriedName), std::move(error.description)}));
}

std::optional<DispatchE2EError> carried(const MCPFailure& failure) {
  const ModelError* passed = failure.passedThrough();
  const auto* other = passed ? std::get_if<OtherError>(&passed->value) : nullptr;
  // Another OtherError may hold any text, so only the name decides; a failure that passed nothing
  // through also gives nothing.
  if (!other || other->name != carriedName) return std::nullopt;
  return DispatchE2EError(other->message);
}

MCPFailure stopped() { return MCPFailure(ModelError(Cancellation{})); }

MCPCallFilter::RunHook refuseSend(std::string reason) {
  return [reason = std::move(reason)](const std::string& tool, const JSONValue& arguments,
                                      const MCPCallFilter::Forward& forward,
                                      const MCPCallScope&) -> MCPCallFilter::Result {
    if (tool == "dispatch_send" && hasContent(arguments)) {
      return std::unexpected(failure(notSent(e2e_texts::noKeyReason(reason))));
    }
    return forward(tool, arguments);
  };
}

}  // namespace quv::dispatch_e2e
