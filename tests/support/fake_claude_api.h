// A loopback fake of the Messages API as the Claude CLI uses it: streamed and plain POSTs to "/v1/messages"
// (with the CLI's query string), token counting, and an empty list for any GET. A model turn calls the first
// workbench tool the request offers ("mcp__quv__" names) unless the last user turn holds a tool result; then,
// and when no such tool is offered, it answers in text. The next streamed answer can be made to stall.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "engine/json/json_value.h"
#include "support/http_server.h"

namespace quv::test {

class FakeClaudeAPI {
 public:
  FakeClaudeAPI();

  std::string baseURL() const { return server_.baseURL(); }
  HTTPServer& server() { return server_; }

  // The input of the tool calls it makes; {"command":"echo hi"} at first.
  void setToolInput(JSONValue input);
  // The text of its answers; "All done." at first.
  void setAnswer(std::string text);
  // The next streamed model answer sends its first text delta and then stalls until release() or the
  // client goes away.
  void stallNext();
  void release() { server_.release("stall"); }

  // The tool results of the last user turns of the model requests so far, in order (their texts joined).
  std::vector<std::string> toolResults() const;
  // The model requests so far (POSTs to /v1/messages, token counting left out).
  std::size_t modelRequests() const;
  // The streamed model requests that stalled so far.
  std::size_t stalls() const;

 private:
  Response answer(const RecordedRequest& request);

  mutable std::mutex lock;
  JSONValue toolInput_ = JSONObject{{"command", "echo hi"}};
  std::string answer_ = "All done.";
  bool stallNext_ = false;
  std::vector<std::string> toolResults_;
  std::size_t modelRequests_ = 0;
  std::size_t stalls_ = 0;
  std::size_t messages_ = 0;
  HTTPServer server_;
};

}  // namespace quv::test
