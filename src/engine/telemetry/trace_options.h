// TraceIdentity and TraceOptions: who a run's trace names as its user, and per run which attribute set
// the spans get and how much content they may carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/telemetry/telemetry_config.h"

namespace quv {

struct TraceIdentity {
  std::string userID;  // empty when no id is put on traces
  std::string source;  // "git-email", "os" or "anonymous"

  // The git e-mail (trimmed, 1 to 320 characters), else the login name with "@" and the host name when
  // there is one, else nobody; `mode` then keeps the value, hashes it (SHA-256, hex) or drops it. The
  // source names where the value came from in every mode.
  static TraceIdentity resolve(TelemetryConfig::Identity mode, const std::optional<std::string>& gitEmail,
                               const std::optional<std::string>& osUser, const std::optional<std::string>& host);

  friend bool operator==(const TraceIdentity&, const TraceIdentity&) = default;
};

struct TraceOptions {
  // The account's trace relay, or a Langfuse server.
  enum class Shape { relay, langfuse };

  Shape shape = Shape::relay;
  bool sendPrompts = false;         // langfuse: the prompt, the answers and a trace name from the prompt go out
  bool redactToolOutput = false;    // langfuse: tool outputs become "[redacted N chars]"
  std::int64_t maxOutputChars = 0;  // langfuse: UTF-8 byte budget of a tool input or output
  TraceIdentity identity;
  std::string folder;  // the project folder's last path component; empty when there is none

  // The relay route; it carries its own content rules, so the switches only fill the record.
  static TraceOptions relay();
  // The Langfuse route: the configuration's content switches, the identity and the folder of `cwd`.
  static TraceOptions langfuse(const TelemetryConfig& config, const TraceIdentity& identity, const std::string& cwd);

  friend bool operator==(const TraceOptions&, const TraceOptions&) = default;
};

}  // namespace quv
