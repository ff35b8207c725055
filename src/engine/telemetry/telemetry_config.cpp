/*
 * Settings start from the defaults and are overwritten key by key, so whatever is missing or
 * skipped keeps its default. parse sorts out the outer shapes and hands the "langfuse" object to
 * readLangfuse, whose first error becomes the result. hostURL checks the host only when asked, so
 * a config with an unusable host still parses. The relay rules at the end work on their arguments
 * alone and read no config.
 */
#include "engine/telemetry/telemetry_config.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/net/strict_url.h"
#include "engine/telemetry/telemetry_messages.h"

namespace quv {

namespace {

std::unexpected<TelemetryConfig::Invalid> invalid(std::string message) {
  return std::unexpected(TelemetryConfig::Invalid{std::move(message)});
}

// A number as the user wrote it: whole numbers without a fraction, others in plain decimal notation.
std::string plainNumber(double d) {
  // Fixed notation needs room: the largest double has 309 digits before the point, and the tiniest
  // fractions run to well over 300 places. 400 characters hold every finite value.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::int64_t wholePart(double d) {
  constexpr double limit = 9223372036854775807.0;  // rounds to 2^63
  // Converting a double of 2^63 or more to int64 is undefined behaviour, so such values become the
  // maximum: 1e19 gives 9223372036854775807, while 2000.9 gives 2000.
  if (d >= limit) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(std::trunc(d));
}

// Reads the keys of the "langfuse" object in their order; the first failure ends the reading.
std::optional<TelemetryConfig::Invalid> readLangfuse(const JSONObject& langfuse, TelemetryConfig& config) {
  auto member = [&](std::string_view key) -> const JSONValue* {
    auto it = langfuse.find(key);
    return it == langfuse.end() ? nullptr : &it->second;
  };
  auto text = [&](std::string_view key, std::string& field) {
    const JSONValue* value = member(key);
    // An empty string counts as not set and keeps the default, just like a missing key or a value
    // of another kind.
    if (const std::string* s = value ? value->asString() : nullptr; s && !s->empty()) field = *s;
  };
  auto flag = [&](std::string_view key, bool& field) {
    const JSONValue* value = member(key);
    if (const bool* b = value ? value->asBool() : nullptr) field = *b;
  };
  text("host", config.host);
  text("public_key_env", config.publicKeyEnv);
  text("secret_key_env", config.secretKeyEnv);
  flag("redact_tool_output", config.redactToolOutput);
  if (const JSONValue* value = member("max_output_chars"); value && value->asNumber()) {
    const double n = *value->asNumber();
    // The sign is tested before the fraction is cut off, so -0.5 is an error and not 0. Zero is
    // accepted.
    if (n < 0) return TelemetryConfig::Invalid{telemetry_messages::negativeMaxOutput(plainNumber(n))};
    config.maxOutputChars = wholePart(n);
  }
  flag("send_prompts", config.sendPrompts);
  // A value that isn't a string is skipped, but a string has to match: "Hash" fails.
  if (const JSONValue* value = member("identity"); value && value->asString()) {
    auto identity = TelemetryConfig::identityFromText(*value->asString());
    if (!identity) return TelemetryConfig::Invalid{telemetry_messages::unknownIdentity(*value->asString())};
    config.identity = *identity;
  }
  return std::nullopt;
}

}  // namespace

std::string_view TelemetryConfig::identityText(Identity identity) {
  switch (identity) {
    case Identity::plain:
      return "plain";
    case Identity::hash:
      return "hash";
    case Identity::none:
      return "none";
  }
  return "plain";
}

std::optional<TelemetryConfig::Identity> TelemetryConfig::identityFromText(std::string_view text) {
  // Going through identityText keeps the names in one place. A new identity must also be added to
  // allIdentities, or its name will never be recognized.
  for (Identity identity : allIdentities) {
    if (identityText(identity) == text) return identity;
  }
  return std::nullopt;
}

// An absent value, null and false all give the default config, which is disabled; true is an error
// because it says nothing about the shape.
std::expected<TelemetryConfig, TelemetryConfig::Invalid> TelemetryConfig::parse(const std::optional<JSONValue>& value) {
  TelemetryConfig config;
  if (!value) return config;
  switch (value->kind()) {
    case JSONValue::Kind::null:
      return config;
    case JSONValue::Kind::boolean:
      if (*value->asBool()) return invalid(std::string(telemetry_messages::trueIsNoShape));
      return config;
    case JSONValue::Kind::number:
      return invalid(telemetry_messages::notAnObject("number"));
    case JSONValue::Kind::string:
      return invalid(telemetry_messages::notAnObject("string"));
    case JSONValue::Kind::array:
      return invalid(telemetry_messages::notAnObject("array"));
    case JSONValue::Kind::object:
      break;
  }
  const JSONObject& object = *value->asObject();
  // Tracing needs an explicit true here: an object with just a "langfuse" part stays disabled. An
  // error in that part fails the parse even when "enabled" is false.
  if (auto it = object.find("enabled"); it != object.end()) {
    if (const bool* b = it->second.asBool()) config.enabled = *b;
  }
  auto it = object.find("langfuse");
  if (it == object.end()) return config;
  switch (it->second.kind()) {
    case JSONValue::Kind::null:
      return config;
    case JSONValue::Kind::boolean:
      return invalid(telemetry_messages::langfuseNotAnObject("bool"));
    case JSONValue::Kind::number:
      return invalid(telemetry_messages::langfuseNotAnObject("number"));
    case JSONValue::Kind::string:
      return invalid(telemetry_messages::langfuseNotAnObject("string"));
    case JSONValue::Kind::array:
      return invalid(telemetry_messages::langfuseNotAnObject("array"));
    case JSONValue::Kind::object:
      break;
  }
  if (auto error = readLangfuse(*it->second.asObject(), config)) return std::unexpected(std::move(*error));
  return config;
}

std::optional<std::string> TelemetryConfig::hostURL() const {
  // The host part must be written out: the URL parser would also read "https:///x" as host "x".
  const std::size_t marker = host.find("://");
  if (marker == std::string::npos || marker + 3 >= host.size() ||
      std::string_view("/?#").find(host[marker + 3]) != std::string_view::npos) {
    return std::nullopt;
  }
  auto parts = strict_url::parse(host);
  if (!parts || parts->host.empty()) return std::nullopt;
  if (parts->scheme != "http" && parts->scheme != "https") return std::nullopt;
  return host;
}

namespace telemetry_policy {

// An empty optional compares unequal to any string, so neither rule needs a separate check. The
// two rules name different servers and can't both hold for one id.
bool relays(const std::optional<std::string>& serverID) { return serverID == "organization"; }

bool defaultRelay(const std::optional<std::string>& serverID, bool telemetryEntry) {
  return serverID == "personal" && !telemetryEntry;
}

}  // namespace telemetry_policy

}  // namespace quv
