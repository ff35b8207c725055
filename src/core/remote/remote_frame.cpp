/*
 * Builds frame texts for the remote host by appending pieces to a string, and parses the commands
 * that come back. The result of deltaBody is a complete JSON object that can be passed to encode
 * as its body. In the other direction, command checks one field at a time and gives up at the
 * first that does not fit.
 */
#include "core/remote/remote_frame.h"

#include <algorithm>

#include "engine/base/ids.h"
#include "engine/base/isotime.h"

namespace quv {

std::string RemoteFrame::stamp(WallTime t) { return isotime::formatMillis(t); }

std::string RemoteFrame::encode(std::string_view type, std::string_view sid, std::string_view bodyJSON, WallTime now) {
  // The header's keys are written in the canonical writer's (sorted) order with its escaping; the body
  // text is appended as given.
  std::string out;
  out.reserve(bodyJSON.size() + sid.size() + type.size() + 96);
  out += "{\"id\":";
  appendJSONString(out, ids::randomHex(12));
  out += ",\"sid\":";
  appendJSONString(out, sid);
  out += ",\"ts\":";
  appendJSONString(out, stamp(now));
  out += ",\"type\":";
  appendJSONString(out, type);
  // The 1 is written out here, while command compares against `version`, so the two have to change
  // together.
  out += ",\"v\":1,\"body\":";
  // The body has to be one complete JSON value already: an empty text would leave "body" without a
  // value and spoil the whole frame.
  out += bodyJSON;
  out += '}';
  return out;
}

std::string RemoteFrame::deltaBody(std::string_view kind, std::string_view text,
                                   std::optional<std::string_view> toolUseID) {
  std::string body;
  body.reserve(text.size() + kind.size() + 48);
  body += "{\"kind\":";
  appendJSONString(body, kind);
  body += ",\"text\":";
  appendJSONString(body, text);
  if (toolUseID) {
    body += ",\"tool_use_id\":";
    appendJSONString(body, *toolUseID);
  }
  body += '}';
  return body;
}

std::optional<RemoteCommand> RemoteFrame::command(std::string_view text) {
  auto parsed = JSONValue::parse(text);
  if (!parsed || !parsed->isObject()) return std::nullopt;
  const JSONValue* v = parsed->find("v");
  // The comparison is numeric, so 1.0 passes as well, while the string "1" fails at isNumber.
  if (v == nullptr || !v->isNumber() || *v->asNumber() != version) return std::nullopt;
  const JSONValue* type = parsed->find("type");
  if (type == nullptr || !type->isString() ||
      std::find(commands.begin(), commands.end(), *type->asString()) == commands.end()) {
    return std::nullopt;
  }
  const JSONValue* sid = parsed->find("sid");
  if (sid == nullptr || !sid->isString() || sid->asString()->empty()) return std::nullopt;
  RemoteCommand command{*type->asString(), *sid->asString(), JSONValue(JSONObject{})};
  // Any JSON kind except null is passed on, so a caller has to check the body's shape before using
  // it.
  if (const JSONValue* body = parsed->find("body"); body != nullptr && !body->isNull()) command.body = *body;
  return command;
}

}  // namespace quv
