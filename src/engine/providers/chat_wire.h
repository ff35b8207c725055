// Wire pieces the OpenAI-compatible and Ollama chat providers share: the streamed POST, the system
// message, texts joined into one content, and tools offered in the "function" form.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/model_request.h"
#include "engine/json/json_value.h"
#include "engine/net/http_message.h"

namespace quv::chat_wire {

// A JSON POST to `url` carrying `body`, asking for server-sent events when `eventStream`, with a bearer
// token when `apiKey` is present and not empty.
HTTPRequest post(std::string url, const std::optional<std::string>& apiKey, bool eventStream, std::string body);

// Appends the request's system prompt as a "system" message, unless it is absent or empty.
void appendSystem(const ModelRequest& request, JSONArray& messages);

// The texts joined with line feeds.
std::string joinedLines(const std::vector<std::string>& texts);

// The tools as {"type": "function", "function": {name, description, parameters}} entries.
JSONArray functionTools(const std::vector<ToolSpec>& tools);

}  // namespace quv::chat_wire
