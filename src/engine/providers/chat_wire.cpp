/*
 * Builds the HTTP request of a chat call and the JSON parts that go into its body. The functions
 * keep no state between calls. appendSystem adds to the end of the caller's array, so it has to
 * run before other messages are appended if the system prompt is to come first.
 */
#include "engine/providers/chat_wire.h"

#include <chrono>
#include <utility>

namespace quv::chat_wire {

HTTPRequest post(std::string url, const std::optional<std::string>& apiKey, bool eventStream, std::string body) {
  HTTPRequest http;
  http.url = std::move(url);
  http.method = "POST";
  http.timeout = std::chrono::seconds(60);
  http.headers.emplace_back("Content-Type", "application/json");
  if (eventStream) http.headers.emplace_back("Accept", "text/event-stream");
  // An empty key counts as none, so no "Bearer " header goes out without a token.
  if (apiKey && !apiKey->empty()) http.headers.emplace_back("Authorization", "Bearer " + *apiKey);
  http.body = std::move(body);
  return http;
}

void appendSystem(const ModelRequest& request, JSONArray& messages) {
  if (request.system && !request.system->empty()) {
    messages.push_back(JSONObject{{"role", "system"}, {"content", *request.system}});
  }
}

std::string joinedLines(const std::vector<std::string>& texts) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += texts[i];
  }
  return joined;
}

JSONArray functionTools(const std::vector<ToolSpec>& tools) {
  JSONArray wire;
  for (const ToolSpec& tool : tools) {
    wire.push_back(JSONObject{
        {"type", "function"},
        {"function",
         JSONObject{{"name", tool.name}, {"description", tool.description}, {"parameters", tool.inputSchema}}}});
  }
  return wire;
}

}  // namespace quv::chat_wire
