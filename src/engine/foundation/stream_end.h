// StreamEnd: how a model's answer stream ended abnormally.
#pragma once

#include <optional>
#include <string_view>

namespace quv {

enum class StreamEnd {
  truncated,    // "truncated": the stream closed before its end signal
  idleTimeout,  // "idle_timeout": the stream sent nothing for the idle time
};

std::string_view streamEndText(StreamEnd end);
// Any other text gives nothing.
std::optional<StreamEnd> streamEndFromText(std::string_view text);

}  // namespace quv
