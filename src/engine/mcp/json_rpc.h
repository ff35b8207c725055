// Reading JSON-RPC answers out of an HTTP body: the JSON values of an event-stream body, and the answer
// with a given id among a list of messages (batches searched too).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"

namespace quv::json_rpc {

// The values carried by the "data" fields of an event-stream body, in stream order. Lines end at LF or
// CRLF (a lone CR is not a line end); the data lines of one event are joined with LF; an event that does not
// decode as JSON is skipped; every other field is ignored; a last event without its blank line still counts.
std::vector<JSONValue> events(std::string_view body);

// The first answer in `messages` (arrays searched in order, recursively) whose "id" matches `id`: an object
// without "method", with "id" and with "result" or "error". Ids match when both are equal strings, equal
// numbers, or a string that reads in full as a C-locale floating-point number equal to the number. Nothing
// when `id` is absent or no answer matches.
std::optional<JSONValue> find(const std::optional<JSONValue>& id, const std::vector<JSONValue>& messages);

// Whether an answer's id matches the wanted one by the rule of `find`.
bool idsMatch(const JSONValue& wanted, const JSONValue& given);

}  // namespace quv::json_rpc
