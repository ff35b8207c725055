// Model topics that write every call into one shared log, in call order, as "topic.call" or
// "topic.call(argument)", so tests can check what the model asked of its other topics and when. The account
// topic answers the organisation key state it is given.
#pragma once

#include <memory>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/model/model_topics.h"
#include "engine/workgroups/workgroup_replies.h"

namespace quv::app {
class DispatchModel;
}

namespace quv::test {

class CallLog {
 public:
  void add(std::string call);
  std::vector<std::string> calls() const;
  // Only the calls that start with one of the prefixes, in order.
  std::vector<std::string> only(const std::vector<std::string>& prefixes) const;
  void clear();

 private:
  mutable std::mutex lock;
  std::vector<std::string> calls_;
};

struct RecordingTopicsSetup {
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  OrgKeyState orgKey;
  // Filled when the model makes its MCP manager.
  std::shared_ptr<app::MCPClientSetup> mcpSetup = std::make_shared<app::MCPClientSetup>();
  // The sessions the loops topic calls background workgroup members.
  std::shared_ptr<std::set<std::string>> backMembers = std::make_shared<std::set<std::string>>();
  // The sessions the loops topic calls registered orchestrators, and the reply books it hands out (made on
  // first use).
  std::shared_ptr<std::set<std::string>> orchestrators = std::make_shared<std::set<std::string>>();
  std::shared_ptr<std::map<std::string, std::shared_ptr<WorkgroupReplies>>> replies =
      std::make_shared<std::map<std::string, std::shared_ptr<WorkgroupReplies>>>();
  // What the account and dispatch topics answer; the test may change them at any time.
  std::shared_ptr<bool> signedIn = std::make_shared<bool>(false);
  std::shared_ptr<bool> pendingAccount = std::make_shared<bool>(false);
  std::shared_ptr<bool> dispatchSession = std::make_shared<bool>(false);
  // Run on a worker as the local-bus endpoint's stop at quit (nothing: no endpoint).
  std::shared_ptr<std::function<void()>> busStop = std::make_shared<std::function<void()>>();
  // Run on a worker as the close of the MCP servers at quit, before it is logged as done (nothing: it is done
  // at once).
  std::shared_ptr<std::function<void()>> mcpClose = std::make_shared<std::function<void()>>();
  // The secret names of the MCP client logins.
  std::shared_ptr<std::vector<std::string>> clientLogins = std::make_shared<std::vector<std::string>>();
  // The account topic's model list, default model and whether lists load; the provider it builds for a
  // model (nothing: it refuses with "no provider"); the sign-in server id.
  std::shared_ptr<std::vector<QuvModel>> models = std::make_shared<std::vector<QuvModel>>();
  std::shared_ptr<std::optional<std::string>> defaultModel = std::make_shared<std::optional<std::string>>();
  std::shared_ptr<bool> listsLoading = std::make_shared<bool>(false);
  std::shared_ptr<std::function<std::expected<std::shared_ptr<ModelProvider>, std::string>(const QuvModel&)>>
      provider = std::make_shared<
          std::function<std::expected<std::shared_ptr<ModelProvider>, std::string>(const QuvModel&)>>();
  std::shared_ptr<std::optional<std::string>> serverID = std::make_shared<std::optional<std::string>>();
  // The account object the topic hands out (nothing: none).
  std::shared_ptr<std::shared_ptr<QuvAccount>> account = std::make_shared<std::shared_ptr<QuvAccount>>();
  // The language-server problem of every folder (nothing: no problem and no service).
  std::shared_ptr<std::optional<std::string>> lspProblem = std::make_shared<std::optional<std::string>>();
  // The app's MCP manager (nothing: none) and the MCP tools every session's folder offers.
  std::shared_ptr<std::shared_ptr<MCPManager>> mcpManager = std::make_shared<std::shared_ptr<MCPManager>>();
  std::shared_ptr<std::vector<std::shared_ptr<Tool>>> mcpTools = std::make_shared<std::vector<std::shared_ptr<Tool>>>();
  // The dispatch name a continued session takes over; the background members a rotation rejoins.
  std::shared_ptr<std::optional<std::string>> dispatchName = std::make_shared<std::optional<std::string>>();
  std::shared_ptr<std::vector<std::string>> rotated = std::make_shared<std::vector<std::string>>();
  // The dispatch request attached to the shown session's next prompt.
  std::shared_ptr<std::optional<DispatchMessage>> attachedRequest = std::make_shared<std::optional<DispatchMessage>>();
  // The status sheet's inputs: the selected session's catalogue entry, the account's session, the app
  // servers' states, the selected session as dispatch publishes it and the language servers' line.
  std::shared_ptr<std::optional<QuvModel>> selectedModel = std::make_shared<std::optional<QuvModel>>();
  std::shared_ptr<std::optional<QuvSession>> accountSession = std::make_shared<std::optional<QuvSession>>();
  std::shared_ptr<std::vector<MCPServerStatus>> mcpStatuses = std::make_shared<std::vector<MCPServerStatus>>();
  std::shared_ptr<std::optional<DispatchSession>> shownDispatch = std::make_shared<std::optional<DispatchSession>>();
  std::shared_ptr<std::string> lspStatus = std::make_shared<std::string>();
  // Whether the remote topic's link is on; while it is, the streamed pieces it mirrors are logged.
  std::shared_ptr<bool> remoteOn = std::make_shared<bool>(false);
};

// Every topic recording into the setup's log.
app::TopicsFactory recordingTopics(RecordingTopicsSetup setup);

// The same with the real dispatch topic in the dispatch topic's place; `*dispatch` is set to it when the model
// is made.
app::TopicsFactory recordingTopicsWithDispatch(RecordingTopicsSetup setup, app::DispatchModel** dispatch);

}  // namespace quv::test
