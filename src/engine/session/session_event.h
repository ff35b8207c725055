// SessionEvent: one line of a session transcript, with the two records that ride inside events
// (RunResult, the outcome of a run, and TaskEventInfo, a background task's state). Transcripts outlive
// versions of the app, so every key and kind text here is a stored format.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/boxed.h"
#include "engine/base/clock.h"
#include "engine/base/short_text.h"
#include "engine/foundation/message.h"
#include "engine/foundation/transport_failure.h"
#include "engine/foundation/usage.h"
#include "engine/json/decode_error.h"
#include "engine/json/json_text.h"
#include "engine/json/json_value.h"

namespace quv {

struct RunResult {
  enum class Subtype { success, errorMaxTurns, cancelled, error };
  static std::string_view subtypeText(Subtype s);
  static std::optional<Subtype> subtypeFromText(std::string_view text);

  Subtype subtype = Subtype::success;
  std::int64_t numTurns = 0;
  Usage usage;
  std::optional<std::string> errorMessage;
  std::optional<std::int64_t> lastCallTokens;
  std::optional<std::string> terminalReason;
  std::optional<double> costUSD;
  std::optional<std::int64_t> durationMS;
  std::optional<std::string> errorKind;
  std::optional<std::string> stopReason;
  // How far the last model call's request had got when its transport failed and ended the run; none when
  // the failure was not the transport's. Only the live result carries it: it is not stored.
  std::optional<TransportStage> requestStage;

  JSONValue toJSON() const;
  static std::expected<RunResult, DecodeError> fromJSON(const JSONValue& value);

  // Every stored field but the duration: two runs that differ only in wall time are the same outcome.
  friend bool operator==(const RunResult& a, const RunResult& b);
};

struct TaskEventInfo {
  std::string taskID;
  std::string subagent;
  std::optional<std::string> description;
  std::optional<std::string> status;
  std::optional<std::string> reason;
  std::optional<std::string> stopReason;
  std::optional<std::int64_t> maxTurns;

  JSONValue toJSON() const;
  static std::expected<TaskEventInfo, DecodeError> fromJSON(const JSONValue& value);
  friend bool operator==(const TaskEventInfo&, const TaskEventInfo&) = default;
};

struct SessionEvent {
  enum class Kind : std::uint8_t {
    header,
    systemInit,
    user,
    assistant,
    result,
    compact,
    taskStarted,
    taskUpdated,
    goal,
    permission,
    dispatchName,
    persona,
  };
  // The stored "type" text; reading matches it exactly, case included.
  static std::string_view kindText(Kind kind);
  static std::optional<Kind> kindFromText(std::string_view text);

  // A transcript may hold a million events, most of them small, so an event is kept small too: its id in
  // place, a message's one block in place, and every member that only some kinds carry (the header's, a
  // result, a task) in a box.
  // Made member by member: an event made empty for a line to fill is not zeroed whole first.
  SessionEvent() noexcept {}

  Kind type = Kind::header;
  ShortText uuid;  // the event's own id, upper-case canonical UUID
  WallTime timestamp{};
  Boxed<std::int64_t> formatVersion;
  Boxed<std::string> sessionID;
  Boxed<std::string> model;
  Boxed<std::string> cwd;
  Boxed<std::string> permissionMode;
  std::optional<BlockList> blocks;
  Boxed<RunResult> result;
  Boxed<std::vector<Message>> compactMessages;
  Boxed<TaskEventInfo> task;
  // Kept as its text: the store passes it on, and the few readers that look inside parse it.
  std::optional<JSONText> payload;

  // A user or assistant event carrying the message's blocks.
  static SessionEvent message(const Message& message, WallTime now = Clock::system().now());
  // How one tool call was authorised; "response" only when the user was asked.
  static SessionEvent permission(std::string_view tool, std::string_view decision, std::string_view source,
                                 std::optional<std::string_view> response = std::nullopt,
                                 WallTime now = Clock::system().now());
  // The session's name on the dispatch service.
  static SessionEvent dispatchName(std::string_view name, WallTime now = Clock::system().now());
  // The persona chosen for the session.
  static SessionEvent persona(std::string_view name, WallTime now = Clock::system().now());
  // The first line of a new or cleared transcript.
  static SessionEvent header(std::int64_t formatVersion, WallTime now);

  JSONValue toJSON() const;
  // Appends toJSON()'s canonical text without building it (the blocks' texts are copied once, into `out`;
  // the payload goes in as its own text); false when the event holds a number JSON cannot express.
  bool appendJSON(std::string& out) const;
  // Fails on a missing or mistyped "type", "uuid" or "timestamp", an unknown kind text, or an optional
  // member of the wrong type; unknown keys are ignored and null reads as absent.
  static std::expected<SessionEvent, DecodeError> fromJSON(const JSONValue& value);

  friend bool operator==(const SessionEvent&, const SessionEvent&) = default;
};

}  // namespace quv
