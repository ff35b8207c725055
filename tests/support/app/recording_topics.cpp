#include "support/app/recording_topics.h"

#include "app/model/dispatch/dispatch_model.h"
#include "core/composer/slash_commands.h"

namespace quv::test {

void CallLog::add(std::string call) {
  std::lock_guard guard(lock);
  calls_.push_back(std::move(call));
}

// Returns a copy made under the lock, so the caller can walk it while further calls are being
// added.
std::vector<std::string> CallLog::calls() const {
  std::lock_guard guard(lock);
  return calls_;
}

// Keeps the calls that start with one of the prefixes, in logged order: with "mcp." and "remote.",
// the log "mcp.create", "loops.orchEndAll", "remote.startRemote" gives the first and the last. No
// prefixes give an empty result.
std::vector<std::string> CallLog::only(const std::vector<std::string>& prefixes) const {
  std::vector<std::string> kept;
  // calls() takes the lock itself, and the mutex is not recursive, so this function must not hold
  // it here.
  for (const auto& call : calls()) {
    for (const auto& prefix : prefixes) {
      if (call.starts_with(prefix)) {
        kept.push_back(call);
        // Without this break a call that matches two prefixes, such as "mcp." and "mcp.close",
        // would be listed twice.
        break;
      }
    }
  }
  return kept;
}

void CallLog::clear() {
  std::lock_guard guard(lock);
  calls_.clear();
}

namespace {

// Most plain getters here leave no log entry, so a model that reads them often does not clutter
// the order a test checks. They dereference the setup's pointers unchecked, so those must be set.
class Account final : public app::AccountTopic {
 public:
  explicit Account(RecordingTopicsSetup setup) : setup_(std::move(setup)) {}
  OrgKeyState orgKeyState(const BuildSettings&, WallTime) override {
    setup_.log->add("account.orgKeyState");
    // Read from this topic's own copy of the setup, not through a pointer like the other answers.
    return setup_.orgKey;
  }
  void restoreAccount() override { setup_.log->add("account.restoreAccount"); }
  void startKeyRead(GatedSecretStore& keyStore) override {
    setup_.log->add("account.startKeyRead");
    // The store passed in is really warmed, not just logged, so what depends on that key read can
    // go on.
    keyStore.warm({});
  }
  void warmWrapper() override { setup_.log->add("account.warmWrapper"); }
  void refreshUsage() override { setup_.log->add("account.refreshUsage"); }
  void renewUsageToken() override { setup_.log->add("account.renewUsageToken"); }
  void addLiveUsage(const std::string& session) override { setup_.log->add("account.addLiveUsage(" + session + ")"); }
  void detectWindow(const std::optional<std::string>& model) override {
    // A missing model is logged as "-", giving "account.detectWindow(-)".
    setup_.log->add("account.detectWindow(" + model.value_or("-") + ")");
  }
  std::optional<std::string> defaultModel() const override { return *setup_.defaultModel; }
  const std::vector<QuvModel>& models() const override { return *setup_.models; }
  bool modelListsLoading() const override { return *setup_.listsLoading; }
  bool hasAccount() const override { return *setup_.signedIn; }
  bool hasPendingAccount() const override { return *setup_.pendingAccount; }
  std::optional<std::string> accountServerID() const override { return *setup_.serverID; }
  std::shared_ptr<QuvAccount> signedInAccount() const override { return *setup_.account; }
  std::optional<QuvModel> selectedModel() const override { return *setup_.selectedModel; }
  std::optional<QuvSession> accountSession() const override { return *setup_.accountSession; }
  std::expected<std::shared_ptr<ModelProvider>, std::string> provider(const QuvModel& model,
                                                                      const std::optional<std::string>&) override {
    // Logged before the check below, so a request that ends in "no provider" shows up too.
    setup_.log->add("account.provider(" + model.id + ")");
    if (!*setup_.provider) return std::unexpected(std::string("no provider"));
    return (*setup_.provider)(model);
  }

 private:
  RecordingTopicsSetup setup_;
};

class MCP final : public app::MCPTopic {
 public:
  explicit MCP(RecordingTopicsSetup setup) : setup_(std::move(setup)) {}
  void create(const app::MCPClientSetup& made) override {
    // The setup handed over is also copied out to the test, which can then use what the model put
    // in it.
    setup_.log->add("mcp.create");
    *setup_.mcpSetup = made;
  }
  void reloadMCP() override { setup_.log->add("mcp.reloadMCP"); }
  void refreshProjectMCP(const std::string& folder) override { setup_.log->add("mcp.refreshProjectMCP(" + folder + ")"); }
  std::vector<std::shared_ptr<Tool>> sessionMCPTools(const std::string&) const override { return *setup_.mcpTools; }
  std::shared_ptr<MCPManager> mcp() const override { return *setup_.mcpManager; }
  std::vector<MCPServerStatus> serverStatuses() const override { return *setup_.mcpStatuses; }
  std::string lspStatus(const std::string&) override { return *setup_.lspStatus; }
  std::optional<std::string> lspProblem(const std::string&) override { return *setup_.lspProblem; }
  std::expected<std::shared_ptr<DiagnosticsService>, std::string> lspService(const std::string&) override {
    // The first star follows the setup's pointer, the second opens the optional to get the
    // problem's text.
    if (*setup_.lspProblem) return std::unexpected(**setup_.lspProblem);
    // With no problem set this is a successful result holding a null service, not an error.
    return nullptr;
  }
  std::function<void()> closeLSP() override {
    setup_.log->add("mcp.closeLSP");
    // Closing is logged in two steps, once when asked for and once when the returned function
    // runs, so a test can tell whether and when the model ran it. The function holds the log
    // itself and not this topic, so it still works after the topic is gone.
    return [log = setup_.log] { log->add("mcp.closeLSP done"); };
  }
  std::function<void()> closeAllMCP(std::chrono::seconds remoteWithin) override {
    setup_.log->add("mcp.closeAllMCP(" + std::to_string(remoteWithin.count()) + ")");
    // The test's close function is copied now, so replacing it later does not affect a function
    // already handed out. With a limit of 5 seconds the log reads "mcp.closeAllMCP(5)", then
    // whatever close() adds, then "mcp.closeAllMCP done".
    return [close = *setup_.mcpClose, log = setup_.log] {
      if (close) close();
      log->add("mcp.closeAllMCP done");
    };
  }
  std::function<void()> closeProjectMCP() override {
    setup_.log->add("mcp.closeProjectMCP");
    // An empty function means there is nothing to run; calling it would throw
    // std::bad_function_call, so the caller has to test it first.
    return {};
  }
  void reconnectSignedInMCP() override { setup_.log->add("mcp.reconnectSignedInMCP"); }
  std::vector<std::string> clientLoginSecrets() const override { return *setup_.clientLogins; }

 private:
  RecordingTopicsSetup setup_;
};

class Remote final : public app::RemoteTopic {
 public:
  // Takes just the log and the on/off flag from the setup; the flag is shared, so switching it in
  // the test shows at the next remoteOn().
  explicit Remote(const RecordingTopicsSetup& setup) : log_(setup.log), on_(setup.remoteOn) {}
  bool remoteOn() const override { return *on_; }
  void remoteDelta(const std::string& session, const std::string& kind, const std::string& text) override {
    log_->add("remote.remoteDelta(" + session + "," + kind + "," + text + ")");
  }
  void create(const std::filesystem::path& dir) override { log_->add("remote.create(" + dir.string() + ")"); }
  void startRemote() override { log_->add("remote.startRemote"); }
  void remoteSettingsChanged() override { log_->add("remote.remoteSettingsChanged"); }
  void remoteNotice(const std::string& text) override { log_->add("remote.remoteNotice(" + text + ")"); }
  void remoteSync() override { log_->add("remote.remoteSync"); }
  void closeRemote() override { log_->add("remote.closeRemote"); }
  void remoteRestart(const std::string& session) override { log_->add("remote.remoteRestart(" + session + ")"); }
  void remoteScreenLine(const std::string& session, const std::string& kind, const std::string& text) override {
    log_->add("remote.remoteScreenLine(" + session + "," + kind + "," + text + ")");
  }
  QCoro::Task<bool> approveDeviceShell(const std::string& session, const std::string& command) override {
    log_->add("remote.approveDeviceShell(" + session + "," + command + ")");
    // The answer is a fixed refusal, so with this topic no device's shell command gets approval.
    co_return false;
  }
  void remotePerform(const SlashAction&, const SlashInput& input, const std::string& sid) override {
    // Input that is not a command has no name to log and appears as "?", as in
    // "remote.remotePerform(s1,?)". The action itself is not logged.
    const auto* command = std::get_if<SlashInput::Command>(&input.value);
    const std::string word = command ? slash_command::name(command->command) : std::string("?");
    log_->add("remote.remotePerform(" + sid + "," + word + ")");
  }

 private:
  std::shared_ptr<CallLog> log_;
  std::shared_ptr<bool> on_;
};

class Dispatch final : public app::DispatchTopic {
 public:
  // log_ is filled from the member setup_, since the parameter has been moved from by then. This
  // relies on setup_ being declared before log_, here and in the two classes below.
  explicit Dispatch(RecordingTopicsSetup setup) : setup_(std::move(setup)), log_(setup_.log) {}
  void create() override { log_->add("dispatch.create"); }
  void setupDispatch() override { log_->add("dispatch.setupDispatch"); }
  void updateDispatchSession() override { log_->add("dispatch.updateDispatchSession"); }
  std::optional<std::string> moveDispatchName(const std::string& from, const std::string& to) override {
    log_->add("dispatch.moveDispatchName(" + from + "," + to + ")");
    // The answer is whatever the test set, whichever names are passed.
    return *setup_.dispatchName;
  }
  bool hasDispatchSession() const override { return *setup_.dispatchSession; }
  std::optional<DispatchSession> shownDispatchSession() const override { return *setup_.shownDispatch; }
  std::optional<DispatchMessage> attachedDispatchRequest() const override { return *setup_.attachedRequest; }
  void clearAttachedRequest() override {
    // Clearing writes through the shared setup, so attachedDispatchRequest() gives nothing
    // afterwards and the test can see the change in its own value.
    log_->add("dispatch.clearAttachedRequest");
    *setup_.attachedRequest = std::nullopt;
  }
  void showDispatchSheet(app::DispatchSheet sheet) override {
    // Indexed by the enum's number, so the names must keep the order and count of
    // app::DispatchSheet; value 2 is logged as "bugs".
    static constexpr const char* names[] = {"inbox", "sessions", "bugs", "workgroup"};
    log_->add(std::string("dispatch.showDispatchSheet(") + names[static_cast<int>(sheet)] + ")");
  }
  QCoro::Task<> endDispatch() override {
    log_->add("dispatch.endDispatch");
    co_return;
  }

 private:
  RecordingTopicsSetup setup_;
  std::shared_ptr<CallLog> log_;
};

class LocalBus final : public app::LocalBusTopic {
 public:
  explicit LocalBus(RecordingTopicsSetup setup) : setup_(std::move(setup)), log_(setup_.log) {}
  void create(const std::string&) override { log_->add("localBus.create"); }
  void startLocalBus() override { log_->add("localBus.startLocalBus"); }
  std::function<void()> detachBus() override {
    log_->add("localBus.detachBus");
    // Without a stop function from the test the caller gets an empty function, and "localBus.stop
    // done" is never logged.
    if (!*setup_.busStop) return {};
    return [stop = *setup_.busStop, log = log_] {
      // The stop runs first, so the entry after it proves that it returned.
      stop();
      log->add("localBus.stop done");
    };
  }

 private:
  RecordingTopicsSetup setup_;
  std::shared_ptr<CallLog> log_;
};

class Loops final : public app::LoopsTopic {
 public:
  explicit Loops(RecordingTopicsSetup setup) : setup_(std::move(setup)), log_(setup_.log) {}
  void createLocks(const std::string&) override { log_->add("loops.createLocks"); }
  void createMemberLocks(const std::string&) override { log_->add("loops.createMemberLocks"); }
  void resumeBack(const std::string& session, bool restart) override {
    // Only a restart adds a second part: "loops.resumeBack(s1,restart)" against
    // "loops.resumeBack(s1)".
    log_->add("loops.resumeBack(" + session + (restart ? ",restart)" : ")"));
  }
  void resumeSolo(const std::string& session) override { log_->add("loops.resumeSolo(" + session + ")"); }
  bool isBackMember(const std::string& session) const override { return setup_.backMembers->contains(session); }
  void stopBack(const std::string& session) override { log_->add("loops.stopBack(" + session + ")"); }
  void resumeLoopsAfterUpdate() override { log_->add("loops.resumeLoopsAfterUpdate"); }
  void setBackQuitting() override { log_->add("loops.setBackQuitting"); }
  QCoro::Task<> orchEndAll() override {
    log_->add("loops.orchEndAll");
    co_return;
  }
  QCoro::Task<> stopAllBack() override {
    log_->add("loops.stopAllBack");
    co_return;
  }
  void dropTickCounter(const std::string& session) override {
    log_->add("loops.dropTickCounter(" + session + ")");
  }
  std::shared_ptr<WorkgroupReplies> workgroupReplies(const std::string& session) override {
    // The book is made at the first request for a session and kept in the shared map, so later
    // requests get the same one. A test can put its own book there beforehand or look into the one
    // made here.
    auto& book = (*setup_.replies)[session];
    if (!book) book = std::make_shared<WorkgroupReplies>();
    return book;
  }
  bool orchRegistered(const std::string& session) const override { return setup_.orchestrators->contains(session); }
  void forceHandover(const std::string& session) override { log_->add("loops.forceHandover(" + session + ")"); }
  void moveBackMember(const std::string& from, const std::string& to) override {
    log_->add("loops.moveBackMember(" + from + "," + to + ")");
  }
  void moveBackFolder(const std::string& from, const std::string& to) override {
    log_->add("loops.moveBackFolder(" + from + "," + to + ")");
  }
  void moveOrchState(const std::string& from, const std::string& to) override {
    log_->add("loops.moveOrchState(" + from + "," + to + ")");
  }
  void moveLoopJobs(const std::string& from, const std::string& to) override {
    log_->add("loops.moveLoopJobs(" + from + "," + to + ")");
  }
  std::vector<std::string> rotatedBack(const std::string& from, const std::string& to) override {
    log_->add("loops.rotatedBack(" + from + "," + to + ")");
    return *setup_.rotated;
  }
  void rejoinBack(const std::string& session) override { log_->add("loops.rejoinBack(" + session + ")"); }

 private:
  RecordingTopicsSetup setup_;
  std::shared_ptr<CallLog> log_;
};

}  // namespace

// The factory keeps its own copy of the setup and can run more than once; the topics of each run
// then write to the same log and share the same values. The model passed in is not used.
app::TopicsFactory recordingTopics(RecordingTopicsSetup setup) {
  return [setup](app::AppModel&) {
    app::ModelTopics topics;
    topics.account = std::make_unique<Account>(setup);
    topics.mcp = std::make_unique<MCP>(setup);
    topics.remote = std::make_unique<Remote>(setup);
    topics.dispatch = std::make_unique<Dispatch>(setup);
    topics.localBus = std::make_unique<LocalBus>(setup);
    topics.loops = std::make_unique<Loops>(setup);
    return topics;
  };
}

// The recorder for dispatch is built and then replaced; its constructor logs nothing, so it leaves
// no trace. The `dispatch` pointer is written when the factory runs, not when this function
// returns, so the variable it points to must live until then. What it receives does not own the
// model, which belongs to the returned topics and must not be used after they are destroyed.
app::TopicsFactory recordingTopicsWithDispatch(RecordingTopicsSetup setup, app::DispatchModel** dispatch) {
  return [factory = recordingTopics(std::move(setup)), dispatch](app::AppModel& model) {
    app::ModelTopics topics = factory(model);
    auto made = std::make_unique<app::DispatchModel>(model);
    *dispatch = made.get();
    topics.dispatch = std::move(made);
    return topics;
  };
}

}  // namespace quv::test
