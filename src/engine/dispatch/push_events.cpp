/*
 * Turns the named events of two push streams into actions, and derives each stream's endpoint from
 * a presence URL. Both mappers check the event name first, so session ends need no data and
 * unknown events are dropped unparsed. Data that does not parse to an object with a non-empty
 * string id yields no action, not an error. Nothing is kept between calls.
 */
#include "engine/dispatch/push_events.h"

#include "engine/net/strict_url.h"

namespace quv::push_events {

namespace {

// For example, with suffix "/v1/push", the paths "/api/v1/presence" and "/api" both give
// "/api/v1/push".
std::optional<std::string> streamURL(std::string_view presenceURL, std::string_view suffix) {
  auto parts = strict_url::parse(presenceURL);
  if (!parts) return std::nullopt;
  std::string_view path = parts->path;
  if (path.ends_with("/v1/presence")) path.remove_suffix(std::string_view("/v1/presence").size());
  // `path` views the string being replaced, so the new path is built apart before it is assigned.
  parts->path = std::string(path) + std::string(suffix);
  parts->query.reset();
  parts->fragment.reset();
  return strict_url::render(*parts);
}

// The non-empty "id" of an object.
std::optional<std::string> idOf(const JSONValue& value) {
  const JSONValue* id = value.find("id");
  const std::string* text = id ? id->asString() : nullptr;
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

bool isString(const JSONValue* value, std::string_view text) {
  const std::string* s = value ? value->asString() : nullptr;
  return s && *s == text;
}

}  // namespace

std::optional<std::string> pushURL(std::string_view presenceURL) { return streamURL(presenceURL, "/v1/push"); }

std::optional<std::string> orchPushURL(std::string_view presenceURL) {
  return streamURL(presenceURL, "/v1/orch/push");
}

std::optional<DispatchMessage> metadata(std::string_view data) {
  auto value = JSONValue::parse(data);
  if (!value || !value->isObject() || !idOf(*value)) return std::nullopt;
  const JSONValue* extensions = value->find("extensions");
  if (!extensions || !extensions->isObject() || !extensions->find("execution")) return std::nullopt;
  auto message = DispatchMessage::read(*value);
  if (!message) return std::nullopt;
  message->title.clear();
  message->body.clear();
  const JSONValue* e2e = value->find("e2e");
  const JSONValue* suite = e2e && e2e->isObject() ? e2e->find("suite") : nullptr;
  // A missing, non-string or empty suite leaves `e2e` as the record's reader set it.
  if (suite && suite->asString() && !suite->asString()->empty()) message->e2e = "verified";
  return *message;
}

PushAction action(std::string_view event, std::string_view data) {
  if (event == "session.ended" || event == "session.replaced") return PushAction::ended();
  if (event != "message.created" && event != "message.expired") return PushAction::nothing();
  auto value = JSONValue::parse(data);
  if (!value || !value->isObject()) return PushAction::nothing();
  auto id = idOf(*value);
  if (!id) return PushAction::nothing();
  // Expiry is settled before the recipient is looked at, so it needs nothing but the id.
  if (event == "message.expired") return PushAction::expiredID(std::move(*id));
  const JSONValue* to = value->find("to");
  const JSONValue* kind = to && to->isObject() ? to->find("kind") : nullptr;
  if (!isString(kind, "workgroup") && !isString(kind, "workgroup_member")) return PushAction::nothing();
  // An event without an execution mark, or whose record cannot be read, still counts: it falls
  // back to its bare id.
  if (auto described = metadata(data)) return PushAction::describedBy(std::move(*described));
  return PushAction::messageID(std::move(*id));
}

// Unlike the device mapper, this one checks no recipient and never describes a message; it passes
// on just the id.
PushAction orchAction(std::string_view event, std::string_view data) {
  if (event == "session.ended" || event == "session.replaced") return PushAction::ended();
  if (event != "orch.message.created") return PushAction::nothing();
  auto value = JSONValue::parse(data);
  if (!value || !value->isObject()) return PushAction::nothing();
  auto id = idOf(*value);
  return id ? PushAction::messageID(std::move(*id)) : PushAction::nothing();
}

}  // namespace quv::push_events
