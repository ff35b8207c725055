// HTTP: stateless helpers of the request-and-answer callers: joining a base URL and a path, form POSTs,
// reading an answer as a JSON object and picking a short machine-readable error code.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/net/http_message.h"

namespace quv::http {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// The largest body `object` reads: 1 MiB.
inline constexpr std::size_t maxObjectBytes = 1'048'576;

// The base's text without its trailing slashes, one "/", the path without its leading slashes.
std::string url(std::string_view base, std::string_view path);
// POST with Content-Type application/x-www-form-urlencoded, Accept application/json, a 60 s limit.
HTTPRequest post(std::string url, const FormPairs& form);
// Names and values percent-encoded (upper-case hex of each UTF-8 byte) except letters, marks and numbers
// of every script and "-", ".", "_", "~"; pairs joined with "&".
std::string form(const FormPairs& pairs);
// Every byte but the unreserved ASCII characters (letters, digits, "-", ".", "_", "~") as "%XX" with
// upper-case hex: a query value or a path segment that reaches the server unchanged.
std::string percentEncoded(std::string_view text);
// The members of a JSON object body; nothing for a body over 1 MiB, one that does not parse, or any
// other top-level value. Invalid UTF-8 is repaired first.
std::optional<JSONObject> object(std::string_view body);
// The text of a short code ("slow_down"): a string of 1 to 64 characters from a-z, 0-9, "_", ".", "-",
// starting with a letter. Nothing otherwise.
std::optional<std::string> code(const std::optional<JSONValue>& value);
std::optional<std::string> code(const JSONValue* value);

}  // namespace quv::http
