// The model's other topics as the sessions-and-runs code sees them: one interface per topic (account and
// models; MCP and LSP; remote; dispatch; local bus; loops and workgroups), holding the calls start-up, the
// observers and the run code make of it and the fields they read. A topic's own struct implements its
// interface; no topic reaches another topic's struct. Until a topic is built, a stand-in answers empty.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/settings/build_settings.h"
#include "core/settings/org_key_state.h"
#include "core/settings/web_search_settings.h"
#include "engine/account/gated_secret_store.h"
#include "engine/account/oidc_answers.h"
#include "engine/account/sign_in_error.h"
#include "engine/agent/agent_seams.h"
#include "engine/base/clock.h"
#include "engine/dispatch/dispatch_names.h"
#include "engine/dispatch/dispatch_records.h"
#include "engine/dispatch/dispatch_tools.h"
#include "engine/foundation/approval.h"
#include "engine/foundation/model_provider.h"
#include "engine/foundation/tool.h"
#include "engine/mcp/mcp_manager.h"
#include "engine/mcp/mcp_server_config.h"
#include "engine/providers/quv_model.h"

namespace quv {
class QuvAccount;
class DispatchPresence;
class MCPManager;
class LocalBusTools;
class WorkgroupReplies;
struct DispatchMessage;
struct SessionMeta;
struct SlashAction;
struct SlashInput;
enum class WorkgroupBackCommand;
}  // namespace quv

namespace quv::app {

class AppModel;

class AccountTopic {
 public:
  virtual ~AccountTopic() = default;
  // The organisation key file's state at start, against the build's settings.
  virtual OrgKeyState orgKeyState(const BuildSettings& build, WallTime now) = 0;
  // Restores the saved account and sign-in.
  virtual void restoreAccount() = 0;
  // Warms every stored key in one pass, then marks the keys ready.
  virtual void startKeyRead(GatedSecretStore& keyStore) = 0;
  // Pre-starts the command-line agent process of the selected session's model again.
  virtual void warmWrapper() = 0;
  // Opens the connection to the selected session's model endpoint ahead of its first request (HTTP models).
  virtual void preconnect() {}
  // Recomputes the shown session's usage.
  virtual void refreshUsage() = 0;
  // Makes a usage read still running for the previous session stale.
  virtual void renewUsageToken() = 0;
  // Adds the session's side-call usage and the tokens of calls still running to the shown usage.
  virtual void addLiveUsage(const std::string& session) = 0;
  // Starts finding the model's context window when it is not known yet.
  virtual void detectWindow(const std::optional<std::string>& model) = 0;
  // The model new sessions run with unless their folder names one.
  virtual std::optional<std::string> defaultModel() const = 0;
  virtual const std::vector<QuvModel>& models() const = 0;
  virtual bool modelListsLoading() const = 0;
  // A signed-in account; an account that signed in but waits for the service's approval.
  virtual bool hasAccount() const { return false; }
  virtual bool hasPendingAccount() const { return false; }
  // The signed-in account itself; none while signed out.
  virtual std::shared_ptr<QuvAccount> signedInAccount() const { return nullptr; }
  // The sign-in server id of the account object; nothing without one.
  virtual std::optional<std::string> accountServerID() const { return std::nullopt; }
  // The selected session's model when it is offered.
  virtual std::optional<QuvModel> selectedModel() const { return std::nullopt; }
  // The account's session at the service; none while signed out.
  virtual std::optional<QuvSession> accountSession() const { return std::nullopt; }
  // The provider that serves a catalogue model for a session in `folder` (nothing: the selected session's),
  // or the description of why it cannot be built.
  virtual std::expected<std::shared_ptr<ModelProvider>, std::string> provider(
      const QuvModel& /*model*/, const std::optional<std::string>& /*folder*/) {
    return std::unexpected(std::string("no provider"));
  }
  // The account's search relay for a run of `model`: that model's own endpoint when it is an account model,
  // else the first account model's, else the account session's first endpoint; none while signed out.
  virtual std::optional<web_search_setup::SignIn> searchSignIn(const QuvModel& /*model*/) const {
    return std::nullopt;
  }
  // The web-search keys (environment, key store, settings); none: from the settings alone.
  virtual std::optional<WebSearchKeys> searchKeys() { return std::nullopt; }
  // The blocking part of a sign-in that shares the account's sign-in sheet: shows the device authorization
  // through its first argument and ends signed in or with the failure.
  using SheetSignInWork = std::function<std::expected<void, SignInFailure>(
      const std::function<void(const DeviceAuthorization&)>& show, std::stop_token stop)>;
  // Runs a sign-in of something other than the account (an MCP server's own client) on the sign-in sheet,
  // replacing the sign-in running there: the sheet shows `title` while it starts and with the device code;
  // success clears the sheet and calls `done`; a cancellation clears it; any other failure shows the login
  // screen's text for it. The sheet's retry runs `retry`.
  virtual void startSheetSignIn(std::string /*title*/, std::function<void()> /*retry*/, SheetSignInWork /*work*/,
                                std::function<void()> /*done*/) {}
};

// What the app's MCP manager is made with.
struct MCPClientSetup {
  std::string clientName;
  std::string clientVersion;
  std::chrono::seconds requestTimeout{15};
  // Bug-report defaults.
  std::string product;
  std::string version;
  std::string os;
};

class MCPTopic {
 public:
  virtual ~MCPTopic() = default;
  virtual void create(const MCPClientSetup& setup) = 0;
  // Rebuilds the app-level server list and connects it.
  virtual void reloadMCP() = 0;
  // (Re)opens the folder's project servers.
  virtual void refreshProjectMCP(const std::string& folder) = 0;
  // The MCP tools of a session in that folder (project and app servers).
  virtual std::vector<std::shared_ptr<Tool>> sessionMCPTools(const std::string& folder) const = 0;
  // The folder's language-server service (nothing: none configured), or the text of its problem.
  virtual std::expected<std::shared_ptr<DiagnosticsService>, std::string> lspService(const std::string& /*folder*/) {
    return nullptr;
  }
  // The status sheet's line of the folder's language servers, and the doctor check's problem of its setting.
  virtual std::string lspStatus(const std::string& /*folder*/) { return {}; }
  virtual std::optional<std::string> lspProblem(const std::string& /*folder*/) { return std::nullopt; }
  // The quit clean-up's three closes. Each is called on the main thread and gives the blocking rest of its
  // work (nothing: none), which the model runs on a worker: every language-server service; the app's MCP
  // servers, a remote one waited for at most `remoteWithin`; every folder's project servers.
  virtual std::function<void()> closeLSP() { return {}; }
  virtual std::function<void()> closeAllMCP(std::chrono::seconds /*remoteWithin*/) { return {}; }
  virtual std::function<void()> closeProjectMCP() { return {}; }
  // Reconnects the app's servers that sign in with the account, after a sign-in or sign-out.
  virtual void reconnectSignedInMCP() = 0;
  // Retries the failed app servers in the background, before a run.
  virtual void reconnectFailedMCP() {}
  // Stops the app servers' reconnector and marks their connection up (at sign-out).
  virtual void stopMCPReconnecting() {}
  // The secret names of the MCP client logins, deleted at sign-out.
  virtual std::vector<std::string> clientLoginSecrets() const = 0;
  // The app's MCP manager (none until made), the app-wide servers it connects, and the MCP problem shown.
  virtual std::shared_ptr<MCPManager> mcp() const { return nullptr; }
  virtual std::vector<MCPServerConfig> mcpServers() const { return {}; }
  // The state of each app-wide server, in list order.
  virtual std::vector<MCPServerStatus> serverStatuses() const { return {}; }
  virtual std::optional<std::string> mcpError() const { return std::nullopt; }
};

class RemoteTopic {
 public:
  virtual ~RemoteTopic() = default;
  // Makes the link over its folder (~/.quv/remote); it starts off.
  virtual void create(const std::filesystem::path& dir) = 0;
  // Wires the link's state, command and transcript-append listeners, then decides whether it runs.
  virtual void startRemote() = 0;
  virtual void remoteSettingsChanged() = 0;
  // Mirrors a notice line to the paired device when the selected session is registered there.
  virtual void remoteNotice(const std::string& text) = 0;
  virtual void remoteSync() = 0;
  // The link to the paired device is on.
  virtual bool remoteOn() const { return false; }
  // Mirrors a streamed piece of a session's answer ("text" or "thinking") to the paired device.
  virtual void remoteDelta(const std::string& /*session*/, const std::string& /*kind*/, const std::string& /*text*/) {}
  // Mirrors a chunk of a running Bash call's terminal output to the paired device as that call's output.
  virtual void remoteToolOutput(const std::string& /*session*/, const std::string& /*toolUseID*/,
                                const std::string& /*text*/) {}
  // Closes the link to the paired device (at quit).
  virtual void closeRemote() {}
  // The session's conversation started over: the paired device shows it afresh.
  virtual void remoteRestart(const std::string& /*session*/) {}
  // Shows a line of that kind ("notice", …) on the paired device's screen of the session.
  virtual void remoteScreenLine(const std::string& /*session*/, const std::string& /*kind*/,
                                const std::string& /*text*/) {}
  // Asks the user at this PC whether a "!" line typed on the paired device may run; until that question
  // exists, every such line is refused.
  virtual QCoro::Task<bool> approveDeviceShell(const std::string& /*session*/, const std::string& /*command*/) {
    co_return false;
  }
  // Carries out a slash command for the session exactly as if the paired device had sent the line.
  virtual void remotePerform(const SlashAction& /*action*/, const SlashInput& /*input*/, const std::string& /*sid*/) {}
  // The approval shown for a running session changed (none: it has none now): the paired device is offered
  // the new one or told how the old one ended.
  virtual void remoteApproval(const std::string& /*session*/, const std::optional<ToolApprovalRequest>& /*request*/) {}
  // The user at this PC answered the session's approval: the paired device is told so when it was offered.
  virtual void remoteAnswered(const std::string& /*session*/, const ApprovalDecision& /*decision*/) {}
  // A paired device's "!" line of a session without a run, waiting for this PC's answer; none when none waits.
  virtual std::optional<ToolApprovalRequest> deviceShellApproval(const std::string& /*session*/) const {
    return std::nullopt;
  }
  // Answers the session's waiting device shell line; false when none waits.
  virtual bool answerDeviceShell(const std::string& /*session*/, const ApprovalDecision& /*decision*/) { return false; }
};

// The dispatch sheets the window shows.
enum class DispatchSheet { inbox, sessions, bugs, workgroup };

class DispatchTopic {
 public:
  virtual ~DispatchTopic() = default;
  virtual void create() = 0;
  virtual void setupDispatch() = 0;
  virtual void updateDispatchSession() = 0;
  // Reads the dispatch names of the user's settings file; the MCP reload calls it before setupDispatch.
  virtual void readDispatchNames() {}
  // The selected session is published on the dispatch service (dispatch is set up).
  virtual bool hasDispatchSession() const { return false; }
  // Raises a dispatch sheet, replacing the one asked for before.
  virtual void showDispatchSheet(DispatchSheet /*sheet*/) {}
  // The received request the user attached to the shown session's next prompt, and its clearing.
  virtual std::optional<DispatchMessage> attachedDispatchRequest() const { return std::nullopt; }
  virtual void clearAttachedRequest() {}
  // Ends dispatch presence: clears the presence slots and waits a bounded time for the goodbyes.
  virtual QCoro::Task<> endDispatch() { co_return; }
  // Installs (or removes, without a bus or a device id) the key filter of the local-bus server.
  virtual void installLocalFilter() {}
  // This installation's device id for the local bus; none when it cannot be made (tried again next time).
  virtual std::optional<std::string> localDeviceID() { return std::nullopt; }
  // A conversation went on in a new session: its dispatch name, when it has one, is the new session's too
  // (and counts as read); gives that name.
  virtual std::optional<std::string> moveDispatchName(const std::string& /*from*/, const std::string& /*to*/) {
    return std::nullopt;
  }
  // The open session as its presence announces it (its saved dispatch name read once); none from a stand-in.
  virtual std::optional<DispatchSession> describeSession(const SessionMeta& /*meta*/) { return std::nullopt; }
  // The JSON form of the device's public keys once they are loaded for that device id; none before.
  virtual std::optional<JSONValue> publicKeysJSON(const std::string& /*device*/) const { return std::nullopt; }
  // The client of the dispatch service's tools while the selected session is published and a dispatch server
  // is connected; the error otherwise.
  virtual DispatchResult<DispatchTools> dispatchTools() const { return std::unexpected(DispatchError::noServer()); }
  // Signed in personally, and no dispatch server comes with it: the build carries none (and none is set up).
  virtual bool buildLacksDispatch() const { return false; }
  // The dispatch session id last announced for an app session; none when it never was.
  virtual std::optional<std::string> reportedID(const std::string& /*session*/) const { return std::nullopt; }
  // Gives a session the dispatch name it is known by, counted as read (a background member's alias).
  virtual void nameSession(const std::string& /*session*/, const std::string& /*name*/) {}
  // The selected session as it is published on the dispatch service; none when it is not.
  virtual std::optional<DispatchSession> shownDispatchSession() const { return std::nullopt; }
  // Renames the selected session's dispatch session: none on success, else the text to show.
  virtual std::optional<std::string> renameDispatchSession(std::string_view /*typed*/) { return std::nullopt; }
  // The presence client of the session's current slot; none without one.
  virtual std::shared_ptr<DispatchPresence> presenceOf(const std::string& /*session*/) const { return nullptr; }
  // A workgroup request of the session ran by itself: one unread request fewer for it, published.
  virtual void workgroupRequestTaken(const std::string& /*session*/) {}
};

class LocalBusTopic {
 public:
  virtual ~LocalBusTopic() = default;
  // The bus tools over the run folder of the home folder, and the direct-run limiter.
  virtual void create(const std::string& home) = 0;
  virtual void startLocalBus() = 0;
  // At quit: clears the endpoint field, detaches the bus tools and the dispatch headers' local session on the
  // main thread, and gives the endpoint's stop (it removes the registration file and socket and may wait
  // 2 s), which the model runs on a worker; nothing without an endpoint.
  virtual std::function<void()> detachBus() { return {}; }
  // Tells the endpoint's registration the open sessions and their dispatch names again.
  virtual void syncBus() {}
  // The dispatch tools answered on the bus (none until made), and whether the endpoint runs.
  virtual std::shared_ptr<LocalBusTools> localTools() const { return nullptr; }
  virtual bool busRunning() const { return false; }
};

class LoopsTopic {
 public:
  virtual ~LoopsTopic() = default;
  // The loop lock and handover of the home folder.
  virtual void createLocks(const std::string& /*home*/) {}
  // The member and solo locks of the home folder.
  virtual void createMemberLocks(const std::string& /*home*/) {}
  // Restarts the session's background workgroup members kept for it.
  virtual void resumeBack(const std::string& /*session*/, bool /*restart*/) {}
  // Restarts a solo orchestrator channel kept for the session.
  virtual void resumeSolo(const std::string& /*session*/) {}
  // The session is itself a background workgroup member.
  virtual bool isBackMember(const std::string& /*session*/) const { return false; }
  // Stops, in the background, the background members the session started.
  virtual void stopBack(const std::string& /*session*/) {}
  // One /workgroup command about background members (create, confirm, cancel, end, add, remove) typed in the
  // session, with the words after the command.
  virtual void backCommand(WorkgroupBackCommand /*command*/, const std::string& /*args*/,
                           const std::string& /*session*/) {}
  // Restores the loop jobs saved for an update restart and restarts the loop timer.
  virtual void resumeLoopsAfterUpdate() {}
  // At quit: background members start no further work; every orchestrator channel ends; the background
  // members of every session stop.
  virtual void setBackQuitting() {}
  virtual QCoro::Task<> orchEndAll() { co_return; }
  virtual QCoro::Task<> stopAllBack() { co_return; }
  // Forgets the session's orchestrator tick counter (its entry of `tickCounters`): its next tick is a full one.
  virtual void dropTickCounter(const std::string& /*session*/) {}
  // A conversation went on in a new session: its background-member entry, member folder, orchestrator state
  // (with the solo marker) and loop jobs move to the new id, in that order.
  virtual void moveBackMember(const std::string& /*from*/, const std::string& /*to*/) {}
  virtual void moveBackFolder(const std::string& /*from*/, const std::string& /*to*/) {}
  virtual void moveOrchState(const std::string& /*from*/, const std::string& /*to*/) {}
  virtual void moveLoopJobs(const std::string& /*from*/, const std::string& /*to*/) {}
  // The background members to rejoin after the rotation, in order; rejoins one.
  virtual std::vector<std::string> rotatedBack(const std::string& /*from*/, const std::string& /*to*/) { return {}; }
  virtual void rejoinBack(const std::string& /*session*/) {}
  // The session's conversation was cleared: its next full orchestrator round carries the folder's last
  // round report even when that report is its own.
  virtual void forceHandover(const std::string& /*session*/) {}
  // Automatic workgroup requests: whether a request pushed for the session was handled already or waits;
  // keeps a pushed request for the session; looks at the session's requests (pushed: a push came); the
  // service said one of the session's requests expired.
  virtual bool workgroupKnows(const std::string& /*session*/, const std::string& /*id*/) const { return false; }
  virtual void addWorkgroupPushed(const std::string& /*session*/, const DispatchMessage& /*message*/) {}
  virtual void workgroupAutoCheck(const std::string& /*session*/, bool /*pushed*/) {}
  virtual void workgroupExpired(const std::string& /*session*/, const std::string& /*text*/) {}
  // The session's workgroup reply book, made on first use (none: workgroups are not served).
  virtual std::shared_ptr<WorkgroupReplies> workgroupReplies(const std::string& /*session*/) { return nullptr; }
  // The session is the registered orchestrator of its product's orchestrator channel.
  virtual bool orchRegistered(const std::string& /*session*/) const { return false; }
  // Whether the session's automatic handling is switched off (/workgroup stop).
  virtual bool workgroupIsOff(const std::string& /*session*/) const { return false; }
  // Switches the session's automatic handling on (its count of automatic runs starts again) or off; gives
  // the notice to show.
  virtual std::string setWorkgroupAuto(bool /*on*/, const std::string& /*session*/) { return {}; }
  // The notices told once per session: whether the key's notice was given, and recording that it was.
  virtual bool skipTold(const std::string& /*session*/, const std::string& /*key*/) const { return false; }
  virtual void noteSkipTold(const std::string& /*session*/, const std::string& /*key*/) {}
  // The /loop command's argument text for a session.
  virtual void loopCommand(const std::string& /*text*/, const std::string& /*session*/) {}
  // The loop jobs of every session together.
  virtual std::size_t loopCount() const { return 0; }
  // "/workgroup loop [interval]" and "/workgroup tick" typed in the session.
  virtual void workgroupLoop(const std::string& /*args*/, const std::string& /*session*/) {}
  virtual void workgroupTick(const std::string& /*session*/) {}
  // Before a restart: every session's loop jobs and the shown session's background members written down.
  virtual QCoro::Task<> keepForRestart() { co_return; }
};

struct ModelTopics {
  std::unique_ptr<AccountTopic> account;
  std::unique_ptr<MCPTopic> mcp;
  std::unique_ptr<RemoteTopic> remote;
  std::unique_ptr<DispatchTopic> dispatch;
  std::unique_ptr<LocalBusTopic> localBus;
  std::unique_ptr<LoopsTopic> loops;

  // Stand-ins for every topic: calls do nothing, fields answer empty, and the key read opens the key store
  // at once.
  static ModelTopics standIns();
  // Fills every topic left empty with its stand-in.
  ModelTopics completed() &&;
};

// Builds the topics of a model; called once, at the start of its construction.
using TopicsFactory = std::function<ModelTopics(AppModel&)>;

}  // namespace quv::app
