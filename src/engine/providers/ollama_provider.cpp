/*
 * Turns a ModelRequest into the JSON body of Ollama's chat call and starts the streamed answer.
 * body walks the messages in order: wireAssistant records each tool call's name under its id, and
 * appendUser looks the names up for the results, so a call has to come before its result. stream
 * gives reasoning_resend a parser factory and a request builder that can leave the reasoning
 * setting out. makeURLRequest and that builder both go through chatRequest, so they produce the
 * same request for the same input.
 */
#include "engine/providers/ollama_provider.h"

#include <map>

#include "engine/providers/chat_wire.h"
#include "engine/providers/ollama_stream_parser.h"
#include "engine/providers/provider_lines.h"
#include "engine/providers/reasoning_resend.h"

namespace quv {

namespace {

using ToolNames = std::map<std::string, std::string, std::less<>>;

// Texts are joined with nothing between them, and blocks other than texts and tool calls are left
// out. A tool input that is not an object is sent as {}.
JSONValue wireAssistant(const Message& message, ToolNames& names) {
  std::string content;
  JSONArray calls;
  for (const Block& block : message.blocks) {
    if (const auto* text = std::get_if<TextBlock>(&block)) {
      content += text->text;
    } else if (const auto* use = std::get_if<ToolUseBlock>(&block)) {
      names[use->id] = use->name;
      calls.push_back(JSONObject{
          {"id", use->id},
          {"function", JSONObject{{"name", use->name},
                                  {"arguments", use->input.isObject() ? use->input : JSONValue(JSONObject{})}}}});
    }
  }
  JSONObject wire{{"role", "assistant"}, {"content", std::move(content)}};
  if (!calls.empty()) wire.emplace("tool_calls", std::move(calls));
  return wire;
}

// Tool results go out at once, each as its own message, while texts and images are gathered into
// one user message added at the end. Blocks [text, result] therefore give the tool message first
// and the user message second.
void appendUser(const Message& message, const ToolNames& names, JSONArray& out) {
  std::vector<std::string> texts;
  JSONArray images;
  bool any = false;
  for (const Block& block : message.blocks) {
    if (const auto* text = std::get_if<TextBlock>(&block)) {
      texts.push_back(text->text);
      any = true;
    } else if (const auto* picture = std::get_if<ImageBlock>(&block)) {
      images.push_back(picture->data);
      any = true;
    } else if (const auto* result = std::get_if<ToolResultBlock>(&block)) {
      JSONObject tool{{"role", "tool"},
                      {"content", result->isError ? "Error: " + result->content : result->content},
                      {"tool_call_id", result->toolUseID}};
      // A result whose call was not met in an earlier assistant message goes out without
      // "tool_name".
      if (auto name = names.find(result->toolUseID); name != names.end()) tool.emplace("tool_name", name->second);
      out.push_back(std::move(tool));
    }
  }
  // A message of tool results alone adds no user message, but a single text block does, even an
  // empty one.
  if (!any) return;
  JSONObject user{{"role", "user"}, {"content", chat_wire::joinedLines(texts)}};
  if (!images.empty()) user.emplace("images", std::move(images));
  out.push_back(std::move(user));
}

// Takes plain values instead of being a member, so the closure in stream can call it with its own
// copies and without holding on to the provider.
HTTPRequest chatRequest(std::string url, const std::optional<std::string>& apiKey, std::optional<std::int64_t> numCtx,
                        const ModelRequest& request, bool withReasoning) {
  return chat_wire::post(std::move(url), apiKey, false,
                         OllamaProvider::body(request, numCtx, withReasoning).jsonString());
}

}  // namespace

OllamaProvider::OllamaProvider(std::string baseURL, std::optional<std::string> apiKey,
                               std::optional<std::int64_t> numCtx, std::shared_ptr<const LineTransport> transport)
    : baseURL(std::move(baseURL)), apiKey(std::move(apiKey)), numCtx(numCtx), transport(std::move(transport)) {}

std::string OllamaProvider::endpoint() const { return provider_lines::appendPath(baseURL, "api/chat"); }

JSONValue OllamaProvider::body(const ModelRequest& request, std::optional<std::int64_t> numCtx, bool withReasoning) {
  JSONArray messages;
  chat_wire::appendSystem(request, messages);
  ToolNames names;
  for (const Message& message : request.messages) {
    if (message.role == Role::assistant) {
      messages.push_back(wireAssistant(message, names));
    } else {
      appendUser(message, names, messages);
    }
  }
  JSONObject body{{"model", request.model}, {"messages", std::move(messages)}, {"stream", true}};
  JSONObject options;
  if (request.maxTokens) options.emplace("num_predict", static_cast<long long>(*request.maxTokens));
  if (request.temperature) options.emplace("temperature", *request.temperature);
  if (numCtx && *numCtx > 0) options.emplace("num_ctx", static_cast<long long>(*numCtx));
  // With no option set the key is left out altogether.
  if (!options.empty()) body.emplace("options", std::move(options));
  if (withReasoning && request.reasoning.specified()) {
    // Reasoning switched off wins over an effort. Otherwise the effort is read unchecked, so
    // specified() has to mean that one of the two is set.
    body.emplace("think", request.reasoning.off ? JSONValue(false) : JSONValue(*request.reasoning.effort));
  }
  if (!request.tools.empty()) body.emplace("tools", chat_wire::functionTools(request.tools));
  return body;
}

HTTPRequest OllamaProvider::makeURLRequest(const ModelRequest& request, bool withReasoning) const {
  return chatRequest(endpoint(), apiKey, numCtx, request, withReasoning);
}

ProviderStream OllamaProvider::stream(ModelRequest request) {
  // prepare and the parser closure read the request before the last closure takes it by move; in
  // another order they would read a moved-from request.
  reasoning_resend::Call call = reasoning_resend::prepare(endpoint(), request, transport, idleSeconds, idleClock);
  call.parser = [use = request.blockText] { return std::make_unique<OllamaStreamParser>(use); };
  call.request = [url = endpoint(), key = apiKey, numCtx = numCtx, request = std::move(request)](bool withReasoning) {
    return chatRequest(url, key, numCtx, request, withReasoning);
  };
  return reasoning_resend::start(std::move(call));
}

}  // namespace quv
