// The items of a chat transcript: tool cards with their status and derived texts, run summaries, images,
// and the item itself (an id fixed when it is made and a kind that may change in place).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/base/clock.h"
#include "engine/foundation/usage.h"
#include "engine/json/json_value.h"
#include "engine/session/session_event.h"

namespace quv {

// One tool call as the chat shows it.
struct ToolCard {
  // The first four are unfinished, `done` and `failed` final.
  enum class Status { queued, waitingForApproval, judging, running, done, failed };

  // The note lines the shell tool may append to its output.
  static constexpr std::array<std::string_view, 2> shellNotes{"(sandbox failed to start — ran without OS isolation)",
                                                              "[sandbox: possible policy violation in output]"};

  std::string id;  // the model's tool-use id, or "shell-<n>" for the user's own "!" command
  std::string name;
  JSONValue input;
  Status status = Status::queued;
  std::optional<std::string> output;
  std::optional<std::string> autoNote;  // the auto mode's judgement
  std::optional<WallTime> startedAt;
  std::optional<double> took;  // seconds

  bool unfinished() const { return status != Status::done && status != Status::failed; }
  // One line: the first of "command", "file_path", "query", "url", "pattern", "path" that holds a non-empty
  // text (its first non-empty line), else the input's JSON text for an MCP tool; cut at 120 characters.
  std::string summary() const;
  // The non-zero exit code a "Bash" card's output reports.
  std::optional<std::int64_t> exitCode() const;
  // The non-zero exit code a shell tool's output reports on its last line that is not a note.
  static std::optional<std::int64_t> exitCode(std::string_view output);
  // Sets the output and the final status; a "Bash" card whose output reports an exit code fails.
  void finish(std::string output, bool isError);
  // The same at `at`: a card that has a start time also records how long it took (never less than 0).
  void finish(std::string output, bool isError, WallTime at);

  // Timing (startedAt, took) is not compared: a change of timing alone is no change of the card.
  friend bool operator==(const ToolCard& a, const ToolCard& b);
};

// The end of one run.
struct RunSummary {
  RunResult::Subtype subtype = RunResult::Subtype::success;
  std::int64_t turns = 0;
  Usage usage;
  std::optional<std::string> message;  // the run's error message
  std::optional<std::string> errorKind;  // the failure's kind word ("auth", "server", "http_400", …)
  friend bool operator==(const RunSummary&, const RunSummary&) = default;
};

struct ChatImage {
  std::string mediaType;  // "image/png"
  std::string data;       // base64
  bool fromTool = false;  // a tool showed it to the model; else the user attached it

  // The media type without its first six characters ("png").
  std::string_view format() const;
  std::string line() const;
  friend bool operator==(const ChatImage&, const ChatImage&) = default;
};

struct ChatItem {
  struct User {
    std::string text;
    friend bool operator==(const User&, const User&) = default;
  };
  struct Answer {
    std::string text;
    bool streaming = false;
    friend bool operator==(const Answer&, const Answer&) = default;
  };
  struct Thinking {
    std::string text;
    bool streaming = false;
    friend bool operator==(const Thinking&, const Thinking&) = default;
  };
  struct Tool {
    ToolCard card;
    friend bool operator==(const Tool&, const Tool&) = default;
  };
  struct Result {
    RunSummary summary;
    friend bool operator==(const Result&, const Result&) = default;
  };
  struct Compacted {
    std::string trigger;  // the engine's trigger, "saved" for a stored record, "summary" for a stored summary
    friend bool operator==(const Compacted&, const Compacted&) = default;
  };
  struct Notice {
    std::string text;
    friend bool operator==(const Notice&, const Notice&) = default;
  };
  struct Image {
    ChatImage image;
    friend bool operator==(const Image&, const Image&) = default;
  };
  struct Task {
    std::string text;
    bool failed = false;
    friend bool operator==(const Task&, const Task&) = default;
  };
  struct Goal {
    std::string text;
    bool failed = false;
    friend bool operator==(const Goal&, const Goal&) = default;
  };
  struct Attached {
    std::string text;
    friend bool operator==(const Attached&, const Attached&) = default;
  };
  using Kind = std::variant<User, Answer, Thinking, Tool, Result, Compacted, Notice, Image, Task, Goal, Attached>;

  std::int64_t id = 0;
  Kind kind;

  // The card of a tool item; nullptr for every other kind.
  const ToolCard* card() const;
  ToolCard* card();
  bool isThinking() const { return std::holds_alternative<Thinking>(kind); }
  // An answer or thinking item whose text still grows.
  bool streaming() const;

  friend bool operator==(const ChatItem&, const ChatItem&) = default;
};

}  // namespace quv
