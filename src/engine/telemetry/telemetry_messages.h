// The settings errors of the telemetry object, word for word. Every message starts with "telemetry: ".
#pragma once

#include <string>
#include <string_view>

namespace quv::telemetry_messages {

// The settings value is the boolean true.
inline constexpr std::string_view trueIsNoShape =
    "telemetry: \"telemetry\": true is not a valid shape — use {\"enabled\": true, ...}";

// The settings value is a number, a string or an array ("number", "string", "array").
inline std::string notAnObject(std::string_view kind) {
  return "telemetry: \"telemetry\" must be an object, got " + std::string(kind);
}

// "langfuse" is a boolean, number, string or array ("bool", "number", "string", "array").
inline std::string langfuseNotAnObject(std::string_view kind) {
  return "telemetry: telemetry.langfuse must be an object, got " + std::string(kind);
}

// "max_output_chars" is below zero; `number` is already written ("-5", "-1.5").
inline std::string negativeMaxOutput(std::string_view number) {
  return "telemetry: telemetry.langfuse.max_output_chars must be >= 0, got " + std::string(number);
}

// "identity" is a string other than the three names.
inline std::string unknownIdentity(std::string_view identity) {
  return "telemetry: telemetry.langfuse.identity must be one of plain|hash|none, got \"" + std::string(identity) + "\"";
}

// A trace endpoint that would carry the key pair or the bearer token over plain http off this machine.
inline std::string credentialsOverPlainHTTP(std::string_view url) {
  return "telemetry: refusing to send trace credentials over plain http to " + std::string(url) +
         " — use https (plain http is allowed only to this machine)";
}

}  // namespace quv::telemetry_messages
