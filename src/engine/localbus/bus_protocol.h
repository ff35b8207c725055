// The answer lines of the local bus protocol, the same for every peer: one success line, and failure objects with a
// snake_case code and an English message, keys sorted.
#pragma once

#include <string>
#include <string_view>

namespace quv::bus_protocol {

// Exactly this text, keys in this order.
inline constexpr std::string_view successLine = R"({"v":1,"ok":true})";

struct Failure {
  std::string_view error;
  std::string_view message;
};

inline constexpr Failure lineTooLong{"invalid_request", "request line too long"};
inline constexpr Failure notAnObject{"invalid_request", "not a JSON object"};
inline constexpr Failure unsupportedVersion{"unsupported_version", "this version is not supported"};
inline constexpr Failure unauthorized{"unauthorized", "token does not match"};
inline constexpr Failure unknownOp{"invalid_request", "unknown op"};
inline constexpr Failure badReceipt{"invalid_request", "read needs id and read_by"};
inline constexpr Failure messageWithoutId{"invalid_request", "message without id"};
inline constexpr Failure noActiveRecipient{"no_active_recipient", "no recipient session is open here"};

// {"error":…,"message":…,"ok":false,"v":1}
std::string failureLine(const Failure& failure);

}  // namespace quv::bus_protocol
