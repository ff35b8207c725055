/*
 * Turns a ModelRequest into a streaming chat-completions POST and starts it. The system text goes
 * into the message array first, then the conversation in order, where one message of the request
 * can become several on the wire. The body is built afresh for every request made, since whether
 * it carries the reasoning setting is decided per call. stream() hands reasoning_resend two
 * factories, one for the parser and one for the request, and these hold their own copies of what
 * they need.
 */
#include "engine/providers/openai_provider.h"

#include "engine/providers/chat_wire.h"
#include "engine/providers/openai_stream_parser.h"
#include "engine/providers/provider_lines.h"
#include "engine/providers/reasoning_resend.h"

namespace quv {

namespace {

// Text blocks are run together with no separator, so "a" and "b" give "ab". Blocks that are
// neither text nor tool use are dropped.
JSONValue wireAssistant(const Message& message) {
  std::string content;
  JSONArray calls;
  for (const Block& block : message.blocks) {
    if (const auto* text = std::get_if<TextBlock>(&block)) {
      content += text->text;
    } else if (const auto* use = std::get_if<ToolUseBlock>(&block)) {
      // The arguments go out as JSON text inside a string, not as a nested object: an input of
      // {"a":1} is sent as "{\"a\":1}".
      calls.push_back(
          JSONObject{{"id", use->id},
                     {"type", "function"},
                     {"function", JSONObject{{"name", use->name}, {"arguments", use->input.jsonString()}}}});
    }
  }
  // Without text, as in a turn of tool calls alone, content is null, not an empty string.
  JSONObject wire{{"role", "assistant"}, {"content", content.empty() ? JSONValue() : JSONValue(std::move(content))}};
  if (!calls.empty()) wire.emplace("tool_calls", std::move(calls));
  return wire;
}

// A user message: texts joined by line feeds, or content parts in block order when it holds an image;
// each tool result becomes a "tool" message of its own, in place.
void appendUser(const Message& message, JSONArray& out) {
  // Texts are gathered in both forms, because an image may still follow a text; flush picks the
  // form once the run of blocks is known.
  std::vector<std::string> texts;
  JSONArray parts;
  bool image = false;
  auto flush = [&] {
    if (image) {
      out.push_back(JSONObject{{"role", "user"}, {"content", std::move(parts)}});
    } else if (!texts.empty()) {
      out.push_back(JSONObject{{"role", "user"}, {"content", chat_wire::joinedLines(texts)}});
    }
    // Both lists are emptied whichever was sent, or the next run would repeat these blocks.
    texts.clear();
    parts = JSONArray{};
    image = false;
  };
  for (const Block& block : message.blocks) {
    if (const auto* text = std::get_if<TextBlock>(&block)) {
      texts.push_back(text->text);
      parts.push_back(JSONObject{{"type", "text"}, {"text", text->text}});
    } else if (const auto* picture = std::get_if<ImageBlock>(&block)) {
      image = true;
      parts.push_back(
          JSONObject{{"type", "image_url"},
                     {"image_url", JSONObject{{"url", "data:" + picture->mediaType + ";base64," + picture->data}}}});
    } else if (const auto* result = std::get_if<ToolResultBlock>(&block)) {
      // What came before the result goes out first, to keep block order: text, result, text
      // becomes user, tool, user.
      flush();
      out.push_back(JSONObject{{"role", "tool"},
                               {"tool_call_id", result->toolUseID},
                               {"content", result->isError ? "Error: " + result->content : result->content}});
    }
  }
  flush();
}

}  // namespace

OpenAICompatibleProvider::OpenAICompatibleProvider(std::string baseURL, std::optional<std::string> apiKey,
                                                   std::shared_ptr<const LineTransport> transport)
    : baseURL(std::move(baseURL)), apiKey(std::move(apiKey)), transport(std::move(transport)) {}

std::string OpenAICompatibleProvider::endpoint() const {
  return provider_lines::appendPath(baseURL, "chat/completions");
}

JSONValue OpenAICompatibleProvider::body(const ModelRequest& request, bool withReasoning) {
  JSONArray messages;
  chat_wire::appendSystem(request, messages);
  for (const Message& message : request.messages) {
    if (message.role == Role::assistant) {
      messages.push_back(wireAssistant(message));
    } else {
      appendUser(message, messages);
    }
  }
  JSONObject body{{"model", request.model},
                  {"messages", std::move(messages)},
                  {"stream", true},
                  {"stream_options", JSONObject{{"include_usage", true}}}};
  if (request.maxTokens) body.emplace("max_tokens", static_cast<long long>(*request.maxTokens));
  if (request.temperature) body.emplace("temperature", *request.temperature);
  if (withReasoning && request.reasoning.specified()) {
    // Reading effort here relies on specified() meaning that either off or effort is set.
    body.emplace("reasoning_effort", request.reasoning.off ? std::string("none") : *request.reasoning.effort);
  }
  if (!request.tools.empty()) body.emplace("tools", chat_wire::functionTools(request.tools));
  return body;
}

namespace {

HTTPRequest chatRequest(std::string url, const std::optional<std::string>& apiKey, const ModelRequest& request,
                        bool withReasoning) {
  return chat_wire::post(std::move(url), apiKey, true,
                         OpenAICompatibleProvider::body(request, withReasoning).jsonString());
}

}  // namespace

HTTPRequest OpenAICompatibleProvider::makeURLRequest(const ModelRequest& request, bool withReasoning) const {
  return chatRequest(endpoint(), apiKey, request, withReasoning);
}

ProviderStream OpenAICompatibleProvider::stream(ModelRequest request) {
  reasoning_resend::Call call = reasoning_resend::prepare(endpoint(), request, transport, idleSeconds, idleClock);
  call.parser = [use = request.blockText] { return std::make_unique<OpenAIStreamParser>(use); };
  // This moves the request away, so prepare() and the blockText capture must come before it. The
  // captured values are left unchanged by a call, so the factory can be called again with another
  // withReasoning.
  call.request = [url = endpoint(), key = apiKey, request = std::move(request)](bool withReasoning) {
    return chatRequest(url, key, request, withReasoning);
  };
  return reasoning_resend::start(std::move(call));
}

}  // namespace quv
