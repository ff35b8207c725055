// The texts of the local-bus tools: their descriptions for the model and their failure answers, each an object of an
// "error" code and an English "message".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/json/json_value.h"
#include "engine/mcp/mcp_call_filter.h"

namespace quv::local_bus_texts {

inline constexpr std::string_view sessionsDescription = "List the quv sessions on this PC (this one marked self).";
inline constexpr std::string_view sendDescription =
    "Send a message to another session on this PC by address (user, agent, workspace or session).";
inline constexpr std::string_view inboxDescription =
    "List the unread messages of this session, oldest first, without bodies.";
// The 8 to 32 digits repeat the range that isHexStart() accepts; the two must change together.
inline constexpr std::string_view readDescription =
    "Read one message by id (a whole id or 8 to 32 hex digits); it becomes read.";
inline constexpr std::string_view workgroupsDescription = "List the workgroups this session is in.";
// "request" is what route() fills in when "kind" is missing, empty or no string.
inline constexpr std::string_view kindDescription = "request or reply (default request)";
// Prose for the model in a shorthand, not JSON to be parsed. The four kinds are those of
// LocalBusTools::localAddresses and the ones matches() handles.
inline constexpr std::string_view toDescription =
    R"({kind:"session",client_kind,session_id} | {kind:"agent",agent} | {kind:"workspace",workspace} | {kind:"user"})";
inline constexpr std::string_view replyToDescription = "id of the message this answers";

// Holds views and not copies, so both texts must outlive it; the constants below use literals,
// which last for the whole run.
struct Failure {
  std::string_view error;
  std::string_view message;
};

inline constexpr Failure inactiveSession{"inactive_session", "this session is not on the local bus"};
// Shares its code with the two other argument failures below, so the message is what tells them
// apart.
inline constexpr Failure ambiguousId{"invalid_request", "that id start fits more than one message"};
inline constexpr Failure noActiveRecipient{
    "no_active_recipient", "dispatch: not sent — no active session has that address (dispatch_sessions lists them)"};
inline constexpr Failure noSuchMessage{"not_found", "no message has that id"};
inline constexpr Failure encNotObject{"invalid_request", "enc is not an object"};
inline constexpr Failure needsTitleAndBody{"invalid_request", "dispatch_send needs title and body, or enc"};

// {"error":…,"message":…} with isError set.
inline MCPToolAnswer failure(std::string_view error, std::string_view message) {
  return {JSONValue(JSONObject{{"error", JSONValue(error)}, {"message", JSONValue(message)}}).jsonString(), true};
}
inline MCPToolAnswer failure(const Failure& which) { return failure(which.error, which.message); }

// "the envelope does not list 2 receiving device(s)"
inline MCPToolAnswer recipientMismatch(std::size_t missing) {
  // `missing` counts devices: two receiving sessions on one unlisted device give 1. The joined
  // string is a temporary that lasts until failure() returns, by which time the answer text is
  // built.
  return failure("recipient_mismatch",
                 "the envelope does not list " + std::to_string(missing) + " receiving device(s)");
}

// A tool only the dispatch server offers, named first.
inline MCPToolAnswer notSupported(std::string_view tool) {
  return failure("not_supported",
                 std::string(tool) + " needs the quv-dispatch server (workgroups on this PC come with a later step)");
}

}  // namespace quv::local_bus_texts
