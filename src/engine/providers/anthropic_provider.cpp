/*
 * Turns a model request into one HTTP POST and its answer into a stream of provider events.
 * stream() settles the idle limit, has makeURLRequest() build the address, headers and JSON text,
 * opens the line transport with it and gives the lines to a stream pump together with a new
 * parser. body() builds the JSON through wireBlock(), which decides block by block what is sent.
 * The building methods are const or static and change nothing in the provider, so each call starts
 * from the same settings.
 */
#include "engine/providers/anthropic_provider.h"

#include "engine/providers/anthropic_stream_parser.h"
#include "engine/providers/provider_lines.h"
#include "engine/stream/stream_idle.h"
#include "engine/stream/stream_pump.h"

namespace quv {

namespace {

// Every role other than assistant goes out as "user".
JSONValue wireMessage(const Message& message, JSONArray content) {
  return JSONObject{{"role", message.role == Role::assistant ? "assistant" : "user"}, {"content", std::move(content)}};
}

}  // namespace

AnthropicProvider::AnthropicProvider(std::string baseURL, Auth auth, bool promptCaching, std::vector<std::string> betas,
                                     std::shared_ptr<const LineTransport> transport)
    : baseURL(std::move(baseURL)),
      auth(std::move(auth)),
      promptCaching(promptCaching),
      betas(std::move(betas)),
      transport(std::move(transport)) {}

std::optional<JSONValue> AnthropicProvider::wireBlock(const Block& block) {
  return std::visit(
      [](const auto& b) -> std::optional<JSONValue> {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, TextBlock>) {
          if (b.text.empty()) return std::nullopt;
          return JSONObject{{"type", "text"}, {"text", b.text}};
        } else if constexpr (std::is_same_v<T, ThinkingBlock>) {
          // A block whose signature is none cannot be sent back, so it is dropped here rather than
          // sent with an empty one.
          if (!b.signature) return std::nullopt;
          return JSONObject{{"type", "thinking"}, {"thinking", b.text}, {"signature", *b.signature}};
        } else if constexpr (std::is_same_v<T, RedactedThinkingBlock>) {
          return JSONObject{{"type", "redacted_thinking"}, {"data", b.data}};
        } else if constexpr (std::is_same_v<T, ToolUseBlock>) {
          // The input is sent as an object whatever is stored: a string or an array, for example,
          // is replaced by {}.
          return JSONObject{{"type", "tool_use"},
                            {"id", b.id},
                            {"name", b.name},
                            {"input", b.input.isObject() ? b.input : JSONValue(JSONObject{})}};
        } else if constexpr (std::is_same_v<T, ToolResultBlock>) {
          JSONObject wire{{"type", "tool_result"}, {"tool_use_id", b.toolUseID}, {"content", b.content}};
          // The member is written only for a failed result; a successful one has no "is_error" at
          // all.
          if (b.isError) wire.emplace("is_error", true);
          return wire;
        } else {
          // A new kind of block added to Block without a branch above stops the build here instead
          // of being sent as an image.
          static_assert(std::is_same_v<T, ImageBlock>);
          return JSONObject{{"type", "image"},
                            {"source", JSONObject{{"type", "base64"}, {"media_type", b.mediaType}, {"data", b.data}}}};
        }
      },
      block);
}

JSONValue AnthropicProvider::body(const ModelRequest& request) const {
  JSONArray messages;
  for (const Message& message : request.messages) {
    JSONArray content;
    for (const Block& block : message.blocks) {
      if (auto wire = wireBlock(block)) content.push_back(std::move(*wire));
    }
    // A message whose blocks were all left out, such as one holding just an empty text, is dropped
    // whole, so no message goes out with an empty content array.
    if (!content.empty()) messages.push_back(wireMessage(message, std::move(content)));
  }
  JSONObject body{{"model", request.model},
                  {"max_tokens", static_cast<long long>(request.maxTokens.value_or(defaultMaxTokens))},
                  {"messages", std::move(messages)},
                  {"stream", true}};
  // Optional members are added only when they hold something: an empty system text or an empty
  // tool list leaves its member out.
  if (request.system && !request.system->empty()) body.emplace("system", *request.system);
  if (request.temperature) body.emplace("temperature", *request.temperature);
  if (!request.tools.empty()) {
    JSONArray tools;
    for (const ToolSpec& tool : request.tools) {
      tools.push_back(
          JSONObject{{"name", tool.name}, {"description", tool.description}, {"input_schema", tool.inputSchema}});
    }
    body.emplace("tools", std::move(tools));
  }
  if (promptCaching) body.emplace("cache_control", JSONObject{{"type", "ephemeral"}});
  return body;
}

HTTPRequest AnthropicProvider::makeURLRequest(const ModelRequest& request) const {
  HTTPRequest http;
  http.url = provider_lines::appendPath(baseURL, "v1/messages");
  http.method = "POST";
  http.timeout = std::chrono::seconds(60);
  http.headers.emplace_back("Content-Type", "application/json");
  http.headers.emplace_back("Accept", "text/event-stream");
  http.headers.emplace_back("anthropic-version", std::string(apiVersion));
  // The variant holds one way to authenticate at a time, so at most one of the two credential
  // headers is added; with None neither is.
  if (const auto* key = std::get_if<Auth::APIKey>(&auth.value); key && !key->key.empty()) {
    http.headers.emplace_back("x-api-key", key->key);
  }
  if (const auto* bearer = std::get_if<Auth::Bearer>(&auth.value); bearer && !bearer->token.empty()) {
    http.headers.emplace_back("Authorization", "Bearer " + bearer->token);
  }
  if (!betas.empty()) {
    std::string joined;
    for (const std::string& beta : betas) {
      // The comma goes in only once something is joined, so "a" and "b" give "a,b" and a single
      // entry stays as it is.
      if (!joined.empty()) joined += ',';
      joined += beta;
    }
    http.headers.emplace_back("anthropic-beta", std::move(joined));
  }
  http.body = body(request).jsonString();
  return http;
}

ProviderStream AnthropicProvider::stream(ModelRequest request) {
  // The request's own limit goes before the provider's; when neither is set, limitFor() gets none.
  const double idle = stream_idle::limitFor(request.idleSeconds ? request.idleSeconds : idleSeconds);
  // The HTTP request is built before the model name is moved out of `request` below; the other
  // order would send a body without the name.
  LineStream lines = transport->lines(makeURLRequest(request));
  auto parser = std::make_unique<AnthropicStreamParser>(request.blockText);
  return stream_pump::start(std::move(lines), std::move(parser), std::move(request.model), idle, idleClock);
}

}  // namespace quv
