// What the events of the two push streams ask for: the device stream's mapper (workgroup messages, described
// by the event itself when it carries their execution mark, expiries and session ends), the orchestrator
// stream's mapper, and the stream endpoints beside a presence endpoint.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/dispatch/dispatch_records.h"

namespace quv {

struct PushAction {
  enum class Kind { message, described, expired, none, end };
  Kind kind = Kind::none;
  std::string id;                          // message, expired
  std::optional<DispatchMessage> message;  // described

  static PushAction messageID(std::string id) { return {Kind::message, std::move(id), std::nullopt}; }
  static PushAction describedBy(DispatchMessage m) { return {Kind::described, {}, std::move(m)}; }
  static PushAction expiredID(std::string id) { return {Kind::expired, std::move(id), std::nullopt}; }
  static PushAction nothing() { return {}; }
  static PushAction ended() { return {Kind::end, {}, std::nullopt}; }
  friend bool operator==(const PushAction&, const PushAction&) = default;
};

namespace push_events {

// The device stream ("/v1/push") and the orchestrator stream ("/v1/orch/push") of a presence endpoint: the
// path keeps what precedes a trailing "/v1/presence"; query and fragment go. None when it is no URL.
std::optional<std::string> pushURL(std::string_view presenceURL);
std::optional<std::string> orchPushURL(std::string_view presenceURL);

// The device stream's mapper.
PushAction action(std::string_view event, std::string_view data);
// The orchestrator stream's mapper.
PushAction orchAction(std::string_view event, std::string_view data);
// The workgroup message a "message.created" event describes: its record with empty title and body, marked
// "verified" when the event names an end-to-end suite. That mark is the service's word only: it picks
// candidates, and nothing may count it as checked until the message is read through the call filter.
std::optional<DispatchMessage> metadata(std::string_view data);

}  // namespace push_events

}  // namespace quv
