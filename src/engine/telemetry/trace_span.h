// TraceSpan: one finished span of a run trace, and ModelCallRecord, what was measured of one model call.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/clock.h"
#include "engine/foundation/usage.h"
#include "engine/json/json_value.h"

namespace quv {

struct TraceSpan {
  std::string traceID;                      // 32 lower-case hex digits
  std::string spanID;                       // 16 lower-case hex digits
  std::optional<std::string> parentSpanID;  // none for a root span
  std::string name;
  WallTime start{};
  WallTime end{};
  JSONObject attributes;  // strings, numbers, booleans, and for tags a list of strings
  bool isError = false;

  friend bool operator==(const TraceSpan&, const TraceSpan&) = default;
};

namespace trace_id {
// `byteCount` bytes of the system's random source as lower-case hex, two digits a byte.
std::string hex(std::size_t byteCount);
}  // namespace trace_id

// One model call as the tracing provider saw it.
struct ModelCallRecord {
  struct ToolCall {
    std::string name;
    JSONValue input;
  };

  std::string model;
  WallTime start{};
  WallTime end{};
  std::optional<Usage> usage;  // the sum of the call's usage reports, none without any
  std::string text;            // the finished text blocks, joined
  std::vector<ToolCall> toolCalls;
  std::optional<std::string> error;  // the failure's text
  std::optional<WallTime> firstOutput;
  bool overflowed = false;  // the call failed with a context overflow
};

}  // namespace quv
