#include "engine/session/session_event.h"

#include <array>
#include <utility>

#include "engine/base/ids.h"
#include "engine/base/isotime.h"
#include "engine/json/json_members.h"

namespace quv {
namespace {

constexpr std::array<std::pair<SessionEvent::Kind, std::string_view>, 12> kKinds{{
    {SessionEvent::Kind::header, "header"},
    {SessionEvent::Kind::systemInit, "system/init"},
    {SessionEvent::Kind::user, "user"},
    {SessionEvent::Kind::assistant, "assistant"},
    {SessionEvent::Kind::result, "result"},
    {SessionEvent::Kind::compact, "compact"},
    {SessionEvent::Kind::taskStarted, "task_started"},
    {SessionEvent::Kind::taskUpdated, "task_updated"},
    {SessionEvent::Kind::goal, "goal"},
    {SessionEvent::Kind::permission, "permission"},
    {SessionEvent::Kind::dispatchName, "dispatch_name"},
    {SessionEvent::Kind::persona, "persona"},
}};

constexpr std::array<std::pair<RunResult::Subtype, std::string_view>, 4> kSubtypes{{
    {RunResult::Subtype::success, "success"},
    {RunResult::Subtype::errorMaxTurns, "error_max_turns"},
    {RunResult::Subtype::cancelled, "cancelled"},
    {RunResult::Subtype::error, "error"},
}};

// Sets `field` from an optional reader, or returns its failure from the enclosing function.
#define QUV_READ(field, expr)                      \
  do {                                             \
    auto read_ = (expr);                           \
    if (!read_) return std::unexpected(read_.error()); \
    field = std::move(*read_);                     \
  } while (false)

SessionEvent named(SessionEvent::Kind kind, std::string_view name, WallTime now) {
  SessionEvent e;
  e.type = kind;
  e.uuid = ids::uuidUpper();
  e.timestamp = now;
  e.payload = JSONValue(JSONObject{{"name", JSONValue(name)}});
  return e;
}

}  // namespace

std::string_view RunResult::subtypeText(Subtype s) {
  for (const auto& [value, text] : kSubtypes) {
    if (value == s) return text;
  }
  return "error";
}

std::optional<RunResult::Subtype> RunResult::subtypeFromText(std::string_view text) {
  for (const auto& [value, name] : kSubtypes) {
    if (name == text) return value;
  }
  return std::nullopt;
}

JSONValue RunResult::toJSON() const {
  JSONObject o;
  o["subtype"] = subtypeText(subtype);
  o["num_turns"] = numTurns;
  o["usage"] = quv::toJSON(usage);
  if (errorMessage) o["error_message"] = *errorMessage;
  if (lastCallTokens) o["last_call_tokens"] = *lastCallTokens;
  if (terminalReason) o["terminal_reason"] = *terminalReason;
  if (costUSD) o["cost_usd"] = *costUSD;
  if (durationMS) o["duration_ms"] = *durationMS;
  if (errorKind) o["error_kind"] = *errorKind;
  if (stopReason) o["stop_reason"] = *stopReason;
  return JSONValue(std::move(o));
}

std::expected<RunResult, DecodeError> RunResult::fromJSON(const JSONValue& value) {
    const JSONObject* o = value.asObject();
  if (!o) return std::unexpected(DecodeError::wrongKind("result", "object"));
  const json_members::Reader in(*o, json_members::bare);
  RunResult r;
  std::string subtype;
  QUV_READ(subtype, in.requiredString("subtype"));
  auto parsed = subtypeFromText(subtype);
  if (!parsed) return std::unexpected(DecodeError::corrupted("subtype", "unknown run subtype " + subtype));
  r.subtype = *parsed;
  QUV_READ(r.numTurns, in.requiredInt("num_turns"));
  const JSONValue* usage = in.present("usage");
  if (!usage) return std::unexpected(DecodeError::missing("usage"));
  QUV_READ(r.usage, usageFromJSON(*usage));
  QUV_READ(r.errorMessage, in.optionalString("error_message"));
  QUV_READ(r.lastCallTokens, in.optionalInt("last_call_tokens"));
  QUV_READ(r.terminalReason, in.optionalString("terminal_reason"));
  QUV_READ(r.costUSD, in.optionalNumber("cost_usd"));
  QUV_READ(r.durationMS, in.optionalInt("duration_ms"));
  QUV_READ(r.errorKind, in.optionalString("error_kind"));
  QUV_READ(r.stopReason, in.optionalString("stop_reason"));
  return r;
}

bool operator==(const RunResult& a, const RunResult& b) {
  return a.subtype == b.subtype && a.numTurns == b.numTurns && a.usage == b.usage &&
         a.errorMessage == b.errorMessage && a.lastCallTokens == b.lastCallTokens &&
         a.terminalReason == b.terminalReason && a.costUSD == b.costUSD && a.errorKind == b.errorKind &&
         a.stopReason == b.stopReason;
}

JSONValue TaskEventInfo::toJSON() const {
  JSONObject o;
  o["task_id"] = taskID;
  o["subagent"] = subagent;
  if (description) o["description"] = *description;
  if (status) o["status"] = *status;
  if (reason) o["reason"] = *reason;
  if (stopReason) o["stop_reason"] = *stopReason;
  if (maxTurns) o["max_turns"] = *maxTurns;
  return JSONValue(std::move(o));
}

std::expected<TaskEventInfo, DecodeError> TaskEventInfo::fromJSON(const JSONValue& value) {
    const JSONObject* o = value.asObject();
  if (!o) return std::unexpected(DecodeError::wrongKind("task", "object"));
  const json_members::Reader in(*o, json_members::bare);
  TaskEventInfo t;
  QUV_READ(t.taskID, in.requiredString("task_id"));
  QUV_READ(t.subagent, in.requiredString("subagent"));
  QUV_READ(t.description, in.optionalString("description"));
  QUV_READ(t.status, in.optionalString("status"));
  QUV_READ(t.reason, in.optionalString("reason"));
  QUV_READ(t.stopReason, in.optionalString("stop_reason"));
  QUV_READ(t.maxTurns, in.optionalInt("max_turns"));
  return t;
}

std::string_view SessionEvent::kindText(Kind kind) {
  for (const auto& [value, text] : kKinds) {
    if (value == kind) return text;
  }
  return "header";
}

std::optional<SessionEvent::Kind> SessionEvent::kindFromText(std::string_view text) {
  for (const auto& [value, name] : kKinds) {
    if (name == text) return value;
  }
  return std::nullopt;
}

SessionEvent SessionEvent::message(const Message& message, WallTime now) {
  SessionEvent e;
  e.type = message.role == Role::user ? Kind::user : Kind::assistant;
  e.uuid = ids::uuidUpper();
  e.timestamp = now;
  e.blocks = message.blocks;
  return e;
}

SessionEvent SessionEvent::permission(std::string_view tool, std::string_view decision, std::string_view source,
                                      std::optional<std::string_view> response, WallTime now) {
  SessionEvent e;
  e.type = Kind::permission;
  e.uuid = ids::uuidUpper();
  e.timestamp = now;
  JSONObject payload{{"tool", JSONValue(tool)}, {"decision", JSONValue(decision)}, {"source", JSONValue(source)}};
  if (response) payload["response"] = JSONValue(*response);
  e.payload = JSONValue(std::move(payload));
  return e;
}

SessionEvent SessionEvent::dispatchName(std::string_view name, WallTime now) {
  return named(Kind::dispatchName, name, now);
}

SessionEvent SessionEvent::persona(std::string_view name, WallTime now) { return named(Kind::persona, name, now); }

SessionEvent SessionEvent::header(std::int64_t formatVersion, WallTime now) {
  SessionEvent e;
  e.type = Kind::header;
  e.uuid = ids::uuidUpper();
  e.timestamp = now;
  e.formatVersion = formatVersion;
  return e;
}

JSONValue SessionEvent::toJSON() const {
  JSONObject o;
  o["type"] = kindText(type);
  o["uuid"] = uuid;
  o["timestamp"] = JSONValue(isotime::formatSeconds(timestamp));
  if (formatVersion) o["format_version"] = *formatVersion;
  if (sessionID) o["session_id"] = *sessionID;
  if (model) o["model"] = *model;
  if (cwd) o["cwd"] = *cwd;
  if (permissionMode) o["permission_mode"] = *permissionMode;
  if (blocks) o["blocks"] = quv::toJSON(*blocks);
  if (result) o["result"] = result->toJSON();
  if (compactMessages) o["compact_messages"] = quv::toJSON(*compactMessages);
  if (task) o["task"] = task->toJSON();
  if (payload) o["payload"] = *payload;
  return JSONValue(std::move(o));
}

std::expected<SessionEvent, DecodeError> SessionEvent::fromJSON(const JSONValue& value) {
    const JSONObject* o = value.asObject();
  if (!o) return std::unexpected(DecodeError::wrongKind("", "object"));
  const json_members::Reader in(*o, json_members::bare);
  SessionEvent e;
  std::string type;
  QUV_READ(type, in.requiredString("type"));
  auto kind = kindFromText(type);
  if (!kind) return std::unexpected(DecodeError::corrupted("type", "unknown event type " + type));
  e.type = *kind;
  QUV_READ(e.uuid, in.requiredString("uuid"));
  QUV_READ(e.timestamp, in.requiredDate("timestamp"));
  QUV_READ(e.formatVersion, in.optionalInt("format_version"));
  QUV_READ(e.sessionID, in.optionalString("session_id"));
  QUV_READ(e.model, in.optionalString("model"));
  QUV_READ(e.cwd, in.optionalString("cwd"));
  QUV_READ(e.permissionMode, in.optionalString("permission_mode"));
  if (const JSONValue* v = in.present("blocks")) QUV_READ(e.blocks, blocksFromJSON(*v));
  if (const JSONValue* v = in.present("result")) QUV_READ(e.result, RunResult::fromJSON(*v));
  if (const JSONValue* v = in.present("compact_messages")) QUV_READ(e.compactMessages, messagesFromJSON(*v));
  if (const JSONValue* v = in.present("task")) QUV_READ(e.task, TaskEventInfo::fromJSON(*v));
  if (const JSONValue* v = in.present("payload")) e.payload = *v;
  return e;
}

}  // namespace quv

#undef QUV_READ
