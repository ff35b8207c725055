// The in-memory dispatch service served as an MCP server over streamable HTTP on the scripted loopback server:
// the dispatch tools at <base>/mcp and a bug board ("bug_report", "bug_mine") at <base>/mcp/bugs. Each POST is one
// JSON-RPC message answered with JSON: "initialize" hands out an "mcp-session-id", notifications get 202, later
// requests must carry a known session id, "tools/list" lists the tools and "tools/call" answers text content with
// "isError". Every request must carry the bearer token; dispatch tool calls must also say which session they come
// from in the X-Dispatch headers. Thread-safe.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/json/json_value.h"
#include "support/fake_dispatch_service.h"
#include "support/http_server.h"

namespace quv::test {

class FakeDispatchServer {
 public:
  static constexpr std::string_view defaultToken = "dispatch-test-token";

  explicit FakeDispatchServer(std::shared_ptr<FakeDispatchService> service = std::make_shared<FakeDispatchService>(),
                              std::string token = std::string(defaultToken));
  FakeDispatchServer(const FakeDispatchServer&) = delete;
  FakeDispatchServer& operator=(const FakeDispatchServer&) = delete;

  std::string url() const { return http_.url("/mcp"); }
  std::string bugsURL() const { return http_.url("/mcp/bugs"); }
  const std::string& token() const { return token_; }
  FakeDispatchService& service() { return *service_; }
  HTTPServer& http() { return http_; }

  // The bug board: the next answers of a tool in place of its own, and the arguments of every call.
  void scriptBug(const std::string& tool, MCPToolAnswer answer);
  std::vector<JSONValue> bugCalls(const std::string& tool) const;
  // Reports the board lists for "bug_mine" (besides those filed through "bug_report").
  void addBug(JSONObject item);

  // The tool names each endpoint lists.
  static const std::vector<std::string>& dispatchTools();
  static const std::vector<std::string>& bugTools();

 private:
  Response handle(const RecordedRequest& request);
  Response rpc(const RecordedRequest& request, bool bugs);
  JSONValue call(const RecordedRequest& request, bool bugs, const JSONValue& params, std::string& rpcError);
  MCPToolAnswer bugAnswer(const std::string& tool, const JSONValue& arguments);

  const std::shared_ptr<FakeDispatchService> service_;
  const std::string token_;
  mutable std::mutex lock;
  std::set<std::string> sessions_;  // the MCP session ids handed out
  int lastSession_ = 0;
  std::map<std::string, std::deque<MCPToolAnswer>> bugScripts_;
  std::map<std::string, std::vector<JSONValue>> bugCalls_;
  std::vector<JSONObject> bugs_;
  HTTPServer http_;  // last: stops serving before the rest goes
};

}  // namespace quv::test
