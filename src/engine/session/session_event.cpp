/*
 * Builds session events and converts them, with the run results and task records inside them, to
 * and from JSON. The factories stamp a new uuid and the given time, then fill the members their
 * kind needs. Writing has two paths, a JSON value tree and direct text, which must carry the same
 * members under the same keys. Reading goes through the templates in session_decoding.h, which
 * call back here to turn type and subtype texts into enum values. The two name tables serve both
 * directions.
 */
#include "engine/session/session_event.h"

#include <array>
#include <cstring>
#include <utility>

#include "engine/base/ids.h"
#include "engine/base/isotime.h"
#include "engine/json/member_writer.h"
#include "engine/session/session_decoding.h"

namespace quv {
namespace {

// A new kind needs a row here as well as in the enum. Without one, `kindText` falls back to
// "header" and the event would be read back as a header, while `kindFromText` would not know its
// name.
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

// These texts are what the decoder accepts for "subtype"; it fails on any other, so renaming one
// makes results already written under the old name unreadable.
constexpr std::array<std::pair<RunResult::Subtype, std::string_view>, 4> kSubtypes{{
    {RunResult::Subtype::success, "success"},
    {RunResult::Subtype::errorMaxTurns, "error_max_turns"},
    {RunResult::Subtype::cancelled, "cancelled"},
    {RunResult::Subtype::error, "error"},
}};

// Shared by the kinds whose whole content is one name, held in the payload as {"name": ...}; only
// the kind tells them apart.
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
  // Reached only by a value without a row in the table; it then reads back as an error result.
  return "error";
}

std::optional<RunResult::Subtype> RunResult::subtypeFromText(std::string_view text) {
  for (const auto& [value, name] : kSubtypes) {
    if (name == text) return value;
  }
  return std::nullopt;
}

// The first three members are written unconditionally because the decoder requires them. The
// others are left out when unset, which the decoder reads back as unset.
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
  return session_decoding::runResult(json::ValueView(value));
}

// `durationMS` takes no part: two results that differ only in their duration compare equal.
bool operator==(const RunResult& a, const RunResult& b) {
  return a.subtype == b.subtype && a.numTurns == b.numTurns && a.usage == b.usage &&
         a.errorMessage == b.errorMessage && a.lastCallTokens == b.lastCallTokens &&
         a.terminalReason == b.terminalReason && a.costUSD == b.costUSD && a.errorKind == b.errorKind &&
         a.stopReason == b.stopReason;
}

// The id and the subagent are required on reading, so they are written even when empty.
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
  return session_decoding::task(json::ValueView(value));
}

std::string_view SessionEvent::kindText(Kind kind) {
  for (const auto& [value, text] : kKinds) {
    if (value == kind) return text;
  }
  return "header";
}

namespace {

// Every line is read through this: each name's length is known here, so a text is held to the names of its
// length only, and their bytes are compared in place rather than by a call.
template <std::size_t... I>
std::optional<SessionEvent::Kind> kindOfText(std::string_view text, std::index_sequence<I...>) {
  // The fold tries the rows in table order and stops at the first match, since || short-circuits;
  // the comma expression stores the kind and yields true. The size test comes first, so memcmp
  // never reads past `text`. For "result", with 6 bytes, only the rows "header" and "result" reach
  // memcmp, and the second one matches. An empty text matches no row and gives nothing.
  std::optional<SessionEvent::Kind> found;
  (void)((text.size() == kKinds[I].second.size() &&
          std::memcmp(text.data(), kKinds[I].second.data(), kKinds[I].second.size()) == 0 &&
          (found = kKinds[I].first, true)) ||
         ...);
  return found;
}

}  // namespace

std::optional<SessionEvent::Kind> SessionEvent::kindFromText(std::string_view text) {
  return kindOfText(text, std::make_index_sequence<kKinds.size()>());
}

SessionEvent SessionEvent::message(const Message& message, WallTime now) {
  SessionEvent e;
  // Any role other than user is recorded as assistant.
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
  // Left out when there is no response, so an empty response stays distinct from none.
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
  // Of the factories here, only this one sets the format version.
  e.formatVersion = formatVersion;
  return e;
}

// A member added here also has to be added to `appendJSON` and to the decoder, or the two written
// forms differ or the member is lost on reading.
JSONValue SessionEvent::toJSON() const {
  JSONObject o;
  o["type"] = kindText(type);
  o["uuid"] = uuid.str();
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
  if (payload) o["payload"] = payload->value();
  return JSONValue(std::move(o));
}

// The members in key order, as toJSON()'s canonical text has them.
bool SessionEvent::appendJSON(std::string& out) const {
  // Keys are written as they come, so these statements must stay in alphabetical order of the key,
  // from "blocks" to "uuid"; a new member goes in at its sorted place. On false the object is
  // unfinished and `out` may already hold part of it, so the caller must not use the added text as
  // a line.
  json::MemberWriter o(out);
  if (blocks && !quv::appendJSON(o.key("blocks"), *blocks)) return false;
  if (compactMessages && !quv::appendJSON(o.key("compact_messages"), *compactMessages)) return false;
  if (cwd) o.string("cwd", *cwd);
  if (formatVersion && !o.value("format_version", JSONValue(*formatVersion))) return false;
  if (model) o.string("model", *model);
  if (payload) {
    // Checked before anything of the payload is written; its stored text then goes out as it is,
    // without building a value tree as `toJSON` does.
    if (!payload->expressible()) return false;
    o.text("payload", payload->text());
  }
  if (permissionMode) o.string("permission_mode", *permissionMode);
  if (result && !o.value("result", result->toJSON())) return false;
  if (sessionID) o.string("session_id", *sessionID);
  if (task && !o.value("task", task->toJSON())) return false;
  o.string("timestamp", isotime::formatSeconds(timestamp));
  o.string("type", kindText(type));
  o.string("uuid", uuid);
  o.close();
  return true;
}

// No source text is passed along, so the payload is taken from the view itself. An unknown type is
// reported as a corrupted "type" member, because no `unknownKind` flag is given either.
std::expected<SessionEvent, DecodeError> SessionEvent::fromJSON(const JSONValue& value) {
  return session_decoding::event(json::ValueView(value));
}

}  // namespace quv

