/*
 * Plays the model's side of a conversation. The server calls answer() for a request, which reads
 * the body, chooses between a tool call and text, updates the counters and copies the scripted
 * values under the lock, then builds a plain JSON message or an event stream from those copies.
 * The setters and counters take the same lock, so a test can use them while requests are being
 * answered. Whether a turn calls a tool depends on the request alone, not on earlier requests.
 */
#include "support/fake_claude_api.h"

#include <fmt/format.h>

#include "support/fake_anthropic.h"
#include "support/fake_model_stream.h"

namespace quv::test {

namespace {

using fake_stream::jsonText;

// The text of a tool result's content: a string, or the texts of its text blocks.
std::string resultText(const JSONValue& content) {
  if (const std::string* text = content.asString()) return *text;
  // Texts are joined without a separator, and blocks with no string "text" are skipped. Content
  // that is neither a string nor an array gives an empty string.
  std::string joined;
  if (const JSONArray* blocks = content.asArray()) {
    for (const JSONValue& block : *blocks) {
      const JSONValue* text = block.find("text");
      if (text && text->isString()) joined += *text->asString();
    }
  }
  return joined;
}

// The tool result of the request's last user turn, when it holds one.
std::optional<std::string> lastToolResult(const JSONValue& body) {
  const JSONValue* messages = body.find("messages");
  if (!messages || !messages->isArray()) return std::nullopt;
  // Searches from the end and settles on the newest user message. If that one holds no tool result
  // the answer is nullopt, even when an older turn has one, so a new prompt after a finished tool
  // call starts afresh.
  for (auto message = messages->asArray()->rbegin(); message != messages->asArray()->rend(); ++message) {
    const JSONValue* role = message->find("role");
    if (!role || role->stringValue() != "user") continue;
    const JSONValue* content = message->find("content");
    // Content given as a plain string is an ordinary prompt and cannot hold a result block.
    if (!content || !content->isArray()) return std::nullopt;
    for (const JSONValue& block : *content->asArray()) {
      const JSONValue* type = block.find("type");
      if (type && type->stringValue() == "tool_result") {
        const JSONValue* inner = block.find("content");
        // A result block without content gives an empty string, not nullopt: it still counts as a
        // result, so the model goes on to its text answer.
        return inner ? resultText(*inner) : std::string();
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Takes the first match in the order of the request: with tools "Bash", "mcp__quv__a" and
// "mcp__quv__b" it returns "mcp__quv__a".
std::optional<std::string> firstBridgeTool(const JSONValue& body) {
  const JSONValue* tools = body.find("tools");
  if (!tools || !tools->isArray()) return std::nullopt;
  for (const JSONValue& tool : *tools->asArray()) {
    const JSONValue* name = tool.find("name");
    if (name && name->isString() && name->asString()->starts_with("mcp__quv__")) return *name->asString();
  }
  return std::nullopt;
}

const HeaderList kJSON{{"Content-Type", "application/json"}};

// The service's closing usage is cumulative and whole, input counts included.
void messageDelta(FakeAnthropicStream& events, std::string_view stopReason, std::string_view usage) {
  // The usage is spliced in as raw JSON. The builder's own messageDelta() is not used here because
  // it writes output_tokens alone.
  events.event("message_delta", fmt::format(R"({{"type":"message_delta","delta":{{"stop_reason":{},)"
                                            R"("stop_sequence":null}},"usage":{}}})",
                                            jsonText(stopReason), usage));
}

}  // namespace

FakeClaudeAPI::FakeClaudeAPI() {
  // The handler keeps a bare pointer to this object. server_ is declared last in the class, so it
  // is destroyed before the state the handler works on.
  server_.setHandler([this](const RecordedRequest& request) { return answer(request); });
}

void FakeClaudeAPI::setToolInput(JSONValue input) {
  std::lock_guard guard(lock);
  toolInput_ = std::move(input);
}

void FakeClaudeAPI::setAnswer(std::string text) {
  std::lock_guard guard(lock);
  answer_ = std::move(text);
}

void FakeClaudeAPI::stallNext() {
  std::lock_guard guard(lock);
  stallNext_ = true;
}

std::vector<std::string> FakeClaudeAPI::toolResults() const {
  std::lock_guard guard(lock);
  return toolResults_;
}

std::size_t FakeClaudeAPI::modelRequests() const {
  std::lock_guard guard(lock);
  return modelRequests_;
}

std::size_t FakeClaudeAPI::stalls() const {
  std::lock_guard guard(lock);
  return stalls_;
}

Response FakeClaudeAPI::answer(const RecordedRequest& request) {
  // Without a '?' find() returns npos and substr() keeps the whole target;
  // "/v1/messages?beta=true" becomes "/v1/messages".
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (request.method == "GET") {
    return Response{200, kJSON, {Piece{R"({"data":[],"has_more":false,"first_id":null,"last_id":null})"}}};
  }
  if (request.method != "POST") return Response::text(405, "method not allowed");
  // Returns before any state is touched, so token counting neither raises modelRequests_ nor uses
  // up a pending stall.
  if (path == "/v1/messages/count_tokens") return Response{200, kJSON, {Piece{R"({"input_tokens":12})"}}};
  if (path != "/v1/messages") return Response::text(404, "not found");

  auto body = JSONValue::parse(request.body);
  if (!body || !body->isObject()) return Response::text(400, "bad body");
  // A missing or non-boolean "stream" counts as false, which selects the plain JSON answer.
  const bool stream = body->find("stream") && body->find("stream")->asBool() && *body->find("stream")->asBool();
  const std::string model = body->find("model") ? body->find("model")->stringValue().value_or("") : "";
  const auto result = lastToolResult(*body);
  // A tool result rules out another tool call. Without this the same tool would be called again on
  // each turn and the conversation would not end.
  const auto tool = result ? std::nullopt : firstBridgeTool(*body);

  std::string text, input, messageID, toolID;
  bool stall = false;
  {
    std::lock_guard guard(lock);
    ++modelRequests_;
    if (result) toolResults_.push_back(*result);
    text = answer_;
    input = toolInput_.jsonString();
    // Both ids use the number raised here, so the first request gets "msg_fake0001" and
    // "toolu_fake0001".
    messageID = fmt::format("msg_fake{:04}", ++messages_);
    toolID = fmt::format("toolu_fake{:04}", messages_);
    // Plain requests and tool calls leave the flag set, so the stall waits for the next streamed
    // text answer and is then used up.
    if (stream && !tool && stallNext_) {
      stall = true;
      stallNext_ = false;
      ++stalls_;
    }
  }

  const std::string usage = R"({"input_tokens":5,"cache_creation_input_tokens":0,"cache_read_input_tokens":0,)"
                            R"("output_tokens":3})";
  if (!stream) {
    // Here the input is placed as a JSON object; in the stream below the same text travels as a
    // string inside a delta.
    const std::string content = tool ? fmt::format(R"([{{"type":"tool_use","id":{},"name":{},"input":{}}}])",
                                                   jsonText(toolID), jsonText(*tool), input)
                                     : fmt::format(R"([{{"type":"text","text":{}}}])", jsonText(text));
    return Response::json(200, fmt::format(R"({{"id":{},"type":"message","role":"assistant","model":{},"content":{},)"
                                           R"("stop_reason":{},"stop_sequence":null,"usage":{}}})",
                                           jsonText(messageID), jsonText(model), content,
                                           jsonText(tool ? "tool_use" : "end_turn"), usage));
  }
  FakeAnthropicStream events;
  events.event("message_start",
               fmt::format(R"({{"type":"message_start","message":{{"id":{},"type":"message","role":"assistant",)"
                           R"("content":[],"model":{},"stop_reason":null,"stop_sequence":null,"usage":{}}}}})",
                           jsonText(messageID), jsonText(model), usage));
  if (tool) {
    events.toolUseBlock(0, toolID, *tool, {input});
    messageDelta(events, "tool_use", usage);
  } else if (stall) {
    events.blockStart(0, R"({"type":"text","text":""})");
    events.delta(0, fmt::format(R"({{"type":"text_delta","text":{}}})", jsonText("Thinking it over")));
    // Returns with the text block still open: no block stop, closing usage or message stop has
    // been added, so the client sees an answer cut off midway.
    return events.response(fake_stream::Ending::stall);
  } else {
    events.textBlock(0, {text});
    messageDelta(events, "end_turn", usage);
  }
  events.messageStop();
  return events.response();
}

}  // namespace quv::test
