// The in-memory dispatch service served as an MCP server over streamable HTTP on the scripted loopback server:
// the dispatch tools at <base>/mcp, a bug board ("bug_report", "bug_mine") at <base>/mcp/bugs and the
// orchestrator channel (FakeOrchChannel) at <base>/mcp/orch, whose messages are announced on the receiver's
// orchestrator push stream. Each POST is one
// JSON-RPC message answered with JSON: "initialize" hands out an "mcp-session-id", notifications get 202, later
// requests must carry a known session id, "tools/list" lists the tools and "tools/call" answers text content with
// "isError". Every request must carry the bearer token; dispatch tool calls must also say which session they come
// from in the X-Dispatch headers.
//
// Beside the MCP endpoint it serves presence and push as the service does. "/v1/presence" takes one JSON event a
// POST: a heartbeat puts its session (agent, workspace, device and published keys) among the active sessions and
// answers the session's unread count, "rotate" moves the row to the new id, "end" removes it and ends the
// session's streams with "session.ended". "/v1/push" and "/v1/orch/push" answer a text/event-stream that stays
// open for the session of the X-Dispatch headers (409 while that session is not active); it opens with a comment
// line and carries "message.created" (device) or "orch.message.created" (orchestrator) as the service stores
// messages for the session. Tests script answers in place of both, write raw lines and cut the streams.
// Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/json/json_value.h"
#include "support/fake_dispatch_service.h"
#include "support/fake_orch_channel.h"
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
  std::string orchURL() const { return http_.url("/mcp/orch"); }
  std::string presenceURL() const { return http_.url("/v1/presence"); }

  ~FakeDispatchServer();

  // Every presence event received (authorised), parsed, in order.
  std::vector<JSONValue> presenceEvents() const;
  // The next presence POSTs get these answers instead of the service's.
  void scriptPresence(Response response);
  // The next push requests get these answers instead of a stream.
  void scriptPush(Response response);
  // The streams open now, and a wait (real time) until at least `count` are.
  std::size_t openStreams() const;
  bool waitForStreams(std::size_t count, std::chrono::milliseconds timeout = 5s) const;
  // A wait (real time) until at least `count` streams were opened in all.
  bool waitForStreamsOpened(std::size_t count, std::chrono::milliseconds timeout = 5s) const;
  // Bytes written as they are to every open stream (a comment, a hand-made or half event), or to those of one
  // session.
  void pushRaw(const std::string& bytes);
  void pushRaw(const std::string& clientKind, const std::string& sessionID, const std::string& bytes);
  // Closes every open stream (the connection goes, in mid-stream).
  void cutStreams();
  // The data of the "message.created" event of a stored message: its record without the content and the
  // envelope, with "e2e" naming the envelope's suite when it is sealed.
  static JSONObject createdEvent(const JSONObject& stored);
  const std::string& token() const { return token_; }
  // From now on only this bearer token is taken (a token renewed at the sign-in server).
  void acceptOnly(std::string token);
  FakeDispatchService& service() { return *service_; }
  FakeOrchChannel& orch() { return orch_; }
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
  struct Stream {
    std::string clientKind;
    std::string sessionID;
    bool orchestrator = false;
    std::shared_ptr<BodyFeed> feed;
  };

  Response handle(const RecordedRequest& request);
  Response presence(const RecordedRequest& request);
  Response push(const RecordedRequest& request, bool orchestrator);
  void stored(const std::string& clientKind, const std::string& sessionID, const JSONObject& message);
  // The open streams of a session (all with empty ids), dropping those that ended.
  std::vector<std::shared_ptr<BodyFeed>> streamsOf(const std::string& clientKind, const std::string& sessionID,
                                                   std::optional<bool> orchestrator = std::nullopt);
  enum class Endpoint { dispatch, bugs, orch };
  Response rpc(const RecordedRequest& request, Endpoint endpoint);
  JSONValue call(const RecordedRequest& request, Endpoint endpoint, const JSONValue& params, std::string& rpcError);
  MCPToolAnswer bugAnswer(const std::string& tool, const JSONValue& arguments);

  const std::shared_ptr<FakeDispatchService> service_;
  FakeOrchChannel orch_;
  const std::string token_;
  std::optional<std::string> renewed_;  // under lock
  mutable std::mutex lock;
  std::set<std::string> sessions_;  // the MCP session ids handed out
  int lastSession_ = 0;
  std::map<std::string, std::deque<MCPToolAnswer>> bugScripts_;
  std::map<std::string, std::vector<JSONValue>> bugCalls_;
  std::vector<JSONObject> bugs_;
  std::vector<JSONValue> presenceEvents_;
  std::deque<Response> presenceScript_;
  std::deque<Response> pushScript_;
  std::vector<Stream> streams_;
  std::size_t opened_ = 0;
  mutable std::condition_variable_any streamsChanged_;
  HTTPServer http_;  // last: stops serving before the rest goes
};

}  // namespace quv::test
