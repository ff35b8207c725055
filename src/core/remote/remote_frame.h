// RemoteFrame: the frames between the app and the local remote host. Every frame is one JSON object text
// whose header fields come first in sorted order (id, sid, ts, type, v) and whose body comes last, inserted
// as given; the host sends three commands back in the same form.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/json/json_value.h"

namespace quv {

// A valid command from the host.
struct RemoteCommand {
  std::string type;
  std::string sid;
  JSONValue body;
  friend bool operator==(const RemoteCommand&, const RemoteCommand&) = default;
};

struct RemoteFrame {
  static constexpr int version = 1;
  static constexpr std::array<std::string_view, 3> commands{"prompt.submit", "approval.answer", "session.interrupt"};

  // The frame text: a fresh 24-hex-digit id, the session id, the stamp of now, the type and version 1,
  // then `bodyJSON` unparsed.
  static std::string encode(std::string_view type, std::string_view sid, std::string_view bodyJSON,
                            WallTime now = Clock::system().now());
  // The body of a "delta" frame: {"kind", "text"}, with "tool_use_id" for tool output.
  static std::string deltaBody(std::string_view kind, std::string_view text,
                               std::optional<std::string_view> toolUseID = std::nullopt);
  // UTC date-time with milliseconds: "2026-01-02T03:04:05.678Z".
  static std::string stamp(WallTime t);
  // A JSON object whose "v" is the number 1, "type" one of `commands` and "sid" a non-empty string; its
  // "body" as given, {} when absent or null. Anything else gives nothing.
  static std::optional<RemoteCommand> command(std::string_view text);
};

}  // namespace quv
