// The dispatch topic of the app model: every open session announced to the account's dispatch service (one
// presence slot per session, re-described when its name, workspace or persona changes, moved when the
// session continues in another, stopped when it closes), the device key and the call filters that seal
// what the sessions send, and the members the dispatch sheets use (inbox, reading a request, renaming,
// bug reports). Every set and stop of a presence client goes through the model's serial dispatch chain;
// the clients' reports come back on their own threads and count only while their configuration number and
// slot are still current.
#pragma once

#include <QtCore/QObject>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/model/model_topics.h"
#include "app/model/runtime/published.h"
#include "app/model/sessions/state/sessions_runs.h"
#include "core/status/dispatch_status.h"
#include "engine/base/files.h"
#include "engine/dispatch/bug_tools.h"
#include "engine/dispatch/dispatch_error.h"
#include "engine/dispatch/dispatch_names.h"
#include "engine/dispatch/dispatch_presence.h"
#include "engine/dispatch/dispatch_records.h"
#include "engine/dispatch/dispatch_tools.h"
#include "engine/dispatch/e2e_key_gate.h"
#include "engine/dispatch/e2e_keys.h"
#include "engine/mcp/mcp_call_filter.h"
#include "engine/net/http_client.h"

namespace quv::app {

class AppModel;

// One open session's place on the dispatch service. Its identity matters: reports of its presence client
// count only while this very object is still the session's slot. `id` follows the session when it is
// continued in another.
struct PresenceSlot {
  std::string id;
  std::shared_ptr<DispatchPresence> presence;  // set once, right after the slot is made
};

enum class DispatchField {
  dispatchSession,
  dispatchLink,
  dispatchUnread,
  dispatchUnreadBy,
  dispatchProblem,
  dispatchSheet,
  attachedRequest,
  workgroupPick,
  workgroupSendWho,
};

struct DispatchOptions {
  // Reads or makes the device id file in a folder.
  std::function<std::expected<std::string, files::FileError>(const std::filesystem::path&)> deviceID =
      dispatch::deviceID;
  // The presence clients' HTTP client; none: same-origin, 1 MiB answers, 5 s, no redirects, no pin.
  std::shared_ptr<const HTTPClient> presenceHTTP;
  // The presence clients' push connections; none: the standard opener on the model's clock.
  PushOpener pushOpener;
  // Reads or makes and stores the device's key set, on the key gate's thread; none: from the secret store.
  std::function<std::expected<std::shared_ptr<const DispatchE2EKeys>, std::string>(const std::string& device)>
      loadKeys;
};

// Why a bug-board call gave nothing: the board could not be found, or its call failed.
struct BugFailure {
  std::variant<BugError, DispatchFailure> value;
  std::string describe() const;
};

class DispatchModel final : public QObject, public DispatchTopic {
  Q_OBJECT
 public:
  using Keys = std::shared_ptr<const DispatchE2EKeys>;
  using Slot = std::shared_ptr<PresenceSlot>;
  using NameSettings = std::pair<std::string, std::string>;  // agent, workspace

  explicit DispatchModel(AppModel& model, DispatchOptions options = {});
  ~DispatchModel() override;

  Publisher publisher;
  Published<std::optional<DispatchSession>> dispatchSession{publisher, DispatchField::dispatchSession};
  Published<DispatchLink> dispatchLink{publisher, DispatchField::dispatchLink, DispatchLink::connecting};
  Published<std::int64_t> dispatchUnread{publisher, DispatchField::dispatchUnread};
  Published<StringMap<std::int64_t>> dispatchUnreadBy{publisher, DispatchField::dispatchUnreadBy};
  Published<std::optional<std::string>> dispatchProblem{publisher, DispatchField::dispatchProblem};
  Published<std::optional<DispatchSheet>> dispatchSheet{publisher, DispatchField::dispatchSheet};
  Published<std::optional<DispatchMessage>> attachedRequest{publisher, DispatchField::attachedRequest};
  // What the composer's workgroup command leaves for the workgroup sheet, which takes both at its next good
  // load: the group's list number (from 1) as typed, and the alias or role to send to.
  Published<std::optional<std::int64_t>> workgroupPick{publisher, DispatchField::workgroupPick};
  Published<std::optional<std::string>> workgroupSendWho{publisher, DispatchField::workgroupSendWho};
  std::optional<DispatchMessage> attachedDispatchRequest() const override { return *attachedRequest; }
  void clearAttachedRequest() override {
    if (*attachedRequest) attachedRequest = std::nullopt;
  }

  // What the slots stand on, for the views and the other topics.
  const StringMap<Slot>& presences() const { return presences_; }
  const StringMap<DispatchSession>& reported() const { return reported_; }
  const StringMap<DispatchLink>& dispatchLinkBy() const { return dispatchLinkBy_; }
  std::int64_t presenceGeneration() const { return presenceGeneration_; }
  const std::optional<std::string>& presenceURL() const { return presenceURL_; }
  bool hasPresenceMaker() const { return static_cast<bool>(presenceMaker_); }
  const NameSettings& dispatchNameSettings() const { return dispatchNameSettings_; }
  const StringMap<std::string>& agentNames() const { return agentNames_; }

  // Presence.
  void create() override {}
  void setupDispatch() override;
  void updateDispatchSession() override;
  bool hasDispatchSession() const override { return dispatchSession->has_value(); }
  bool buildLacksDispatch() const override;
  std::optional<DispatchSession> shownDispatchSession() const override { return *dispatchSession; }
  void showDispatchSheet(DispatchSheet sheet) override { dispatchSheet = sheet; }
  QCoro::Task<> endDispatch() override;
  void readDispatchNames() override;
  void publishDispatch();
  void loadAgentName(const std::string& id, const SessionMeta& meta);
  std::optional<DispatchSession> describeSession(const SessionMeta& meta) override;
  // The main-thread ends of a presence client's callbacks, ignored unless `generation` and `slot` are current.
  void dispatchPushed(std::int64_t generation, const Slot& slot, const std::optional<DispatchMessage>& described);
  void dispatchReported(std::int64_t generation, const Slot& slot, bool ok, std::optional<std::int64_t> unread);
  void dispatchExpired(std::int64_t generation, const Slot& slot, const std::string& text);
  std::shared_ptr<DispatchPresence> presenceOf(const std::string& session) const override;
  void workgroupRequestTaken(const std::string& session) override;

  // The device key and the call filters.
  void startE2EKeys(const std::string& device);
  Keys e2eKeys(const std::string& device) const;
  bool keysSettled() const { return e2eGate_.isSettled(); }
  // The key filter over loaded keys.
  static MCPCallFilter::RunHook baseFilter(const Keys& keys);
  // `inner` with its forward answered by the local-bus tools while an endpoint is attached to them; safe to
  // run on any thread.
  static MCPCallFilter::RunHook withLocalBus(std::shared_ptr<LocalBusTools> tools, MCPCallFilter::RunHook inner,
                                             std::shared_ptr<DispatchHeaders> headers);
  void installLocalFilter() override;
  std::optional<std::string> localDeviceID() override;
  std::optional<JSONValue> publicKeysJSON(const std::string& device) const override;

  // The sheets. The asynchronous ones run their calls on a worker and touch state on the main thread after.
  DispatchResult<DispatchTools> dispatchTools() const override;
  std::optional<std::string> reportedID(const std::string& session) const override;
  void nameSession(const std::string& session, const std::string& name) override;
  // A stopped `stop` cancels the call; a call stopped before it ran gives a cancellation.
  QCoro::Task<DispatchResult<DispatchInbox>> loadInbox(std::stop_token stop = {});
  QCoro::Task<DispatchResult<DispatchMessage>> readRequest(std::string id, std::stop_token stop = {});
  // The user's acceptance of the keys a message came under in place of its sender device's pinned ones: they
  // become the pin, so that device's messages under them verify from now on. False when the device key is
  // not loaded.
  QCoro::Task<bool> acceptNewKey(DispatchMessage::NewKey change);
  // None on success, else the text to show. An empty name or "-" drops the session's own name.
  std::optional<std::string> renameDispatchSession(std::string_view typed) override;
  QCoro::Task<std::expected<std::vector<BugItem>, BugFailure>> loadBugs();
  QCoro::Task<std::expected<BugItem, BugFailure>> reportBug(BugDraft draft);

 private:
  using Maker = std::function<std::shared_ptr<DispatchPresence>(const Slot&)>;

  std::optional<std::string> wantedEndpoint();
  Maker makePresenceMaker(const std::string& url, std::shared_ptr<QuvAccount> account, const std::string& device,
                          std::optional<DispatchE2EPublicKeys> keys);
  void installInactiveHandler();
  void inactive(std::optional<std::string> dispatchID);
  // Chain operations: the blocking presence calls, on a worker.
  void enqueueSet(std::shared_ptr<DispatchPresence> presence, DispatchSession description,
                  std::optional<std::string> rotation);
  void enqueueStops(std::vector<std::shared_ptr<DispatchPresence>> presences);
  QCoro::Task<> onWorkerTask(std::function<void()> work);
  QCoro::Task<> beatTask(std::shared_ptr<DispatchPresence> presence);
  std::shared_ptr<MCPManager> manager() const;
  // The bug board's tools, or why there are none.
  std::expected<BugTools, BugError> bugTools() const;

  AppModel& model_;
  DispatchOptions options_;

  StringMap<Slot> presences_;
  StringMap<DispatchSession> reported_;
  Maker presenceMaker_;
  std::optional<std::string> presenceURL_;
  std::int64_t presenceGeneration_ = 0;
  StringMap<DispatchLink> dispatchLinkBy_;
  NameSettings dispatchNameSettings_;
  StringMap<std::string> agentNames_;
  StringSet agentNamesRead_;

  KeyGate<Keys> e2eGate_;
  std::optional<std::string> busDeviceID_;
};

}  // namespace quv::app
