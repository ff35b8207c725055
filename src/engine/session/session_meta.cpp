/*
 * Turns a SessionMeta into a JSON object and back. The two methods share a set of snake_case keys,
 * so a key renamed in one must be renamed in the other. Decoding stops at the first member that
 * fails and passes its error on, so a caller gets a whole meta or none.
 */
#include "engine/session/session_meta.h"

#include "engine/base/isotime.h"
#include "engine/json/json_members.h"

namespace quv {

JSONValue SessionMeta::toJSON() const {
  JSONObject o;
  o["id"] = id;
  o["cwd"] = cwd;
  // An unset title leaves its key out instead of writing a null. fromJSON reads a missing title as
  // unset, so the round trip holds.
  if (title) o["title"] = *title;
  o["created_at"] = JSONValue(isotime::formatSeconds(createdAt));
  o["updated_at"] = JSONValue(isotime::formatSeconds(updatedAt));
  o["model"] = model;
  o["permission_mode"] = permissionMode;
  JSONArray tools;
  for (const auto& t : sessionAllowedTools) tools.emplace_back(t);
  // Written even when the list is empty, because fromJSON rejects an object without this key.
  o["session_allowed_tools"] = std::move(tools);
  if (forkedFrom) o["forked_from"] = *forkedFrom;
  return JSONValue(std::move(o));
}

std::expected<SessionMeta, DecodeError> SessionMeta::fromJSON(const JSONValue& value) {
    const JSONObject* o = value.asObject();
  if (!o) return std::unexpected(DecodeError::wrongKind("", "object"));
  const json_members::Reader in(*o, json_members::bare);
  SessionMeta m;
  auto id = in.requiredString("id");
  if (!id) return std::unexpected(id.error());
  m.id = std::move(*id);
  auto cwd = in.requiredString("cwd");
  if (!cwd) return std::unexpected(cwd.error());
  m.cwd = std::move(*cwd);
  auto title = in.optionalString("title");
  // The outer result tells of a bad value, the inner optional of an absent one: a missing title
  // decodes as unset, a wrongly typed one fails the whole meta.
  if (!title) return std::unexpected(title.error());
  m.title = std::move(*title);
  auto created = in.requiredDate("created_at");
  if (!created) return std::unexpected(created.error());
  m.createdAt = *created;
  auto updated = in.requiredDate("updated_at");
  if (!updated) return std::unexpected(updated.error());
  m.updatedAt = *updated;
  auto model = in.requiredString("model");
  if (!model) return std::unexpected(model.error());
  m.model = std::move(*model);
  auto mode = in.requiredString("permission_mode");
  if (!mode) return std::unexpected(mode.error());
  m.permissionMode = std::move(*mode);
  const JSONValue* tools = in.present("session_allowed_tools");
  if (!tools) return std::unexpected(DecodeError::missing("session_allowed_tools"));
  if (!tools->isArray()) return std::unexpected(DecodeError::wrongKind("session_allowed_tools", "array"));
  // One element that is not a string fails the decode, so grants are not dropped silently.
  for (const auto& t : *tools->asArray()) {
    if (!t.isString()) return std::unexpected(DecodeError::wrongKind("session_allowed_tools", "array of strings"));
    m.sessionAllowedTools.push_back(*t.asString());
  }
  auto forked = in.optionalString("forked_from");
  if (!forked) return std::unexpected(forked.error());
  m.forkedFrom = std::move(*forked);
  return m;
}

}  // namespace quv
