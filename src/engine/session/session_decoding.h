// The decoders of session events and the records inside them over any JSON view (json/json_view.h):
// SessionEvent::fromJSON and its kin are these, and the transcript reader uses them straight on the
// parser's document.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "engine/foundation/record_decoding.h"
#include "engine/json/decode_error.h"
#include "engine/json/json_members.h"
#include "engine/json/json_text.h"
#include "engine/session/session_event.h"

// Sets `field` from a reader's value, or returns the reader's failure from the enclosing function.
#define QUV_SESSION_READ(field, expr)                  \
  do {                                                 \
    auto read_ = (expr);                               \
    if (!read_) return std::unexpected(read_.error()); \
    field = std::move(*read_);                         \
  } while (false)

namespace quv::session_decoding {

template <typename View>
std::expected<RunResult, DecodeError> runResult(const View& value) {
  if (!value.isObject()) return std::unexpected(DecodeError::wrongKind("result", "object"));
  const json_members::ViewReader in(value, json_members::bare);
  // Every member in one pass over the object.
  const auto [subtypeValue, numTurns, usage, errorMessage, lastCallTokens, terminalReason, costUSD, durationMS,
              errorKind, stopReason] =
      value.members("subtype", "num_turns", "usage", "error_message", "last_call_tokens", "terminal_reason",
                    "cost_usd", "duration_ms", "error_kind", "stop_reason");
  RunResult r;
  const auto subtype = in.requiredText("subtype", subtypeValue);
  if (!subtype) return std::unexpected(subtype.error());
  auto parsed = RunResult::subtypeFromText(*subtype);
  if (!parsed) {
    return std::unexpected(DecodeError::corrupted("subtype", "unknown run subtype " + std::string(*subtype)));
  }
  r.subtype = *parsed;
  QUV_SESSION_READ(r.numTurns, in.requiredInt("num_turns", numTurns));
  if (!usage || usage->isNull()) return std::unexpected(DecodeError::missing("usage"));
  QUV_SESSION_READ(r.usage, record_decoding::usage(*usage));
  QUV_SESSION_READ(r.errorMessage, in.optionalString("error_message", errorMessage));
  QUV_SESSION_READ(r.lastCallTokens, in.optionalInt("last_call_tokens", lastCallTokens));
  QUV_SESSION_READ(r.terminalReason, in.optionalString("terminal_reason", terminalReason));
  QUV_SESSION_READ(r.costUSD, in.optionalNumber("cost_usd", costUSD));
  QUV_SESSION_READ(r.durationMS, in.optionalInt("duration_ms", durationMS));
  QUV_SESSION_READ(r.errorKind, in.optionalString("error_kind", errorKind));
  QUV_SESSION_READ(r.stopReason, in.optionalString("stop_reason", stopReason));
  return r;
}

template <typename View>
std::expected<TaskEventInfo, DecodeError> task(const View& value) {
  if (!value.isObject()) return std::unexpected(DecodeError::wrongKind("task", "object"));
  const json_members::ViewReader in(value, json_members::bare);
  TaskEventInfo t;
  QUV_SESSION_READ(t.taskID, in.requiredString("task_id"));
  QUV_SESSION_READ(t.subagent, in.requiredString("subagent"));
  QUV_SESSION_READ(t.description, in.optionalString("description"));
  QUV_SESSION_READ(t.status, in.optionalString("status"));
  QUV_SESSION_READ(t.reason, in.optionalString("reason"));
  QUV_SESSION_READ(t.stopReason, in.optionalString("stop_reason"));
  QUV_SESSION_READ(t.maxTurns, in.optionalInt("max_turns"));
  return t;
}

// Decodes into `e`, a default event (a reader decodes straight into the list that keeps it); on a failure `e` is
// left partly set.
// `source`, when given, is the text `value` was parsed from: the payload is then kept as its own bytes.
// `unknownKind`, when given, is set when "type" is a string that names no kind this version knows; the
// failure is then left empty, as a reader that skips such lines never shows it.
template <typename View>
std::expected<void, DecodeError> eventInto(SessionEvent& e, const View& value, std::string_view source = {},
                                           bool* unknownKind = nullptr) {
  if (!value.isObject()) return std::unexpected(DecodeError::wrongKind("", "object"));
  const json_members::ViewReader in(value, json_members::bare);
  // Every member in one pass over the line's object.
  const auto [type, uuid, timestamp, formatVersion, sessionID, model, cwd, permissionMode, blockList, resultValue,
              compactMessages, taskValue, payload] =
      value.members("type", "uuid", "timestamp", "format_version", "session_id", "model", "cwd", "permission_mode",
                    "blocks", "result", "compact_messages", "task", "payload");
  const auto typeText = in.requiredText("type", type);
  if (!typeText) return std::unexpected(typeText.error());
  auto kind = SessionEvent::kindFromText(*typeText);
  if (!kind) {
    if (unknownKind) {
      *unknownKind = true;
      return std::unexpected(DecodeError{});
    }
    return std::unexpected(DecodeError::corrupted("type", "unknown event type " + std::string(*typeText)));
  }
  e.type = *kind;
  QUV_SESSION_READ(e.uuid, in.requiredText("uuid", uuid));
  QUV_SESSION_READ(e.timestamp, in.requiredDate("timestamp", timestamp));
  // A member that is absent or null reads as nothing, which `e` already holds: only those present are read.
  const auto present = [](const auto& member) { return member && !member->isNull(); };
  if (present(formatVersion)) QUV_SESSION_READ(e.formatVersion, in.optionalInt("format_version", formatVersion));
  if (present(sessionID)) QUV_SESSION_READ(e.sessionID, in.optionalString("session_id", sessionID));
  if (present(model)) QUV_SESSION_READ(e.model, in.optionalString("model", model));
  if (present(cwd)) QUV_SESSION_READ(e.cwd, in.optionalString("cwd", cwd));
  if (present(permissionMode)) {
    QUV_SESSION_READ(e.permissionMode, in.optionalString("permission_mode", permissionMode));
  }
  if (present(blockList)) {
    if (auto made = record_decoding::appendBlocks(*blockList, e.blocks.emplace()); !made) {
      return std::unexpected(std::move(made.error()));
    }
  }
  if (present(resultValue)) QUV_SESSION_READ(e.result, runResult(*resultValue));
  if (present(compactMessages)) QUV_SESSION_READ(e.compactMessages, record_decoding::messages(*compactMessages));
  if (present(taskValue)) QUV_SESSION_READ(e.task, task(*taskValue));
  if (present(payload)) {
    if constexpr (requires { payload->text(); }) {
      // A view that reads the text in place has the payload's own bytes at hand.
      e.payload = JSONText::ofCheckedText(payload->text());
    } else {
      const auto text = source.empty() ? std::nullopt : json::memberText(source, "payload");
      e.payload = text ? JSONText::ofCheckedText(*text) : JSONText(payload->value());
    }
  }
  return {};
}

template <typename View>
std::expected<SessionEvent, DecodeError> event(const View& value, std::string_view source = {},
                                               bool* unknownKind = nullptr) {
  SessionEvent e;
  if (auto made = eventInto(e, value, source, unknownKind); !made) return std::unexpected(std::move(made.error()));
  return e;
}

}  // namespace quv::session_decoding

#undef QUV_SESSION_READ
