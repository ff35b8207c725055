#include "support/app/recording_topics.h"

namespace quv::test {

void CallLog::add(std::string call) {
  std::lock_guard guard(lock);
  calls_.push_back(std::move(call));
}

std::vector<std::string> CallLog::calls() const {
  std::lock_guard guard(lock);
  return calls_;
}

std::vector<std::string> CallLog::only(const std::vector<std::string>& prefixes) const {
  std::vector<std::string> kept;
  for (const auto& call : calls()) {
    for (const auto& prefix : prefixes) {
      if (call.starts_with(prefix)) {
        kept.push_back(call);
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

class Account final : public app::AccountTopic {
 public:
  explicit Account(RecordingTopicsSetup setup) : setup_(std::move(setup)) {}
  OrgKeyState orgKeyState(const BuildSettings&, WallTime) override {
    setup_.log->add("account.orgKeyState");
    return setup_.orgKey;
  }
  void restoreAccount() override { setup_.log->add("account.restoreAccount"); }
  void startKeyRead(GatedSecretStore& keyStore) override {
    setup_.log->add("account.startKeyRead");
    keyStore.warm({});
  }
  void warmWrapper() override { setup_.log->add("account.warmWrapper"); }
  void refreshUsage() override { setup_.log->add("account.refreshUsage"); }
  void renewUsageToken() override { setup_.log->add("account.renewUsageToken"); }
  void addLiveUsage(const std::string& session) override { setup_.log->add("account.addLiveUsage(" + session + ")"); }
  void detectWindow(const std::optional<std::string>& model) override {
    setup_.log->add("account.detectWindow(" + model.value_or("-") + ")");
  }
  std::optional<std::string> defaultModel() const override { return std::nullopt; }
  const std::vector<QuvModel>& models() const override { return models_; }
  bool modelListsLoading() const override { return false; }

 private:
  RecordingTopicsSetup setup_;
  std::vector<QuvModel> models_;
};

class MCP final : public app::MCPTopic {
 public:
  explicit MCP(RecordingTopicsSetup setup) : setup_(std::move(setup)) {}
  void create(const app::MCPClientSetup& made) override {
    setup_.log->add("mcp.create");
    *setup_.mcpSetup = made;
  }
  void reloadMCP() override { setup_.log->add("mcp.reloadMCP"); }
  void refreshProjectMCP(const std::string& folder) override { setup_.log->add("mcp.refreshProjectMCP(" + folder + ")"); }
  std::vector<std::shared_ptr<Tool>> sessionMCPTools(const std::string&) const override { return {}; }

 private:
  RecordingTopicsSetup setup_;
};

class Remote final : public app::RemoteTopic {
 public:
  explicit Remote(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void create(const std::filesystem::path& dir) override { log_->add("remote.create(" + dir.string() + ")"); }
  void startRemote() override { log_->add("remote.startRemote"); }
  void remoteSettingsChanged() override { log_->add("remote.remoteSettingsChanged"); }
  void remoteNotice(const std::string& text) override { log_->add("remote.remoteNotice(" + text + ")"); }
  void remoteSync() override { log_->add("remote.remoteSync"); }

 private:
  std::shared_ptr<CallLog> log_;
};

class Dispatch final : public app::DispatchTopic {
 public:
  explicit Dispatch(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void create() override { log_->add("dispatch.create"); }
  void setupDispatch() override { log_->add("dispatch.setupDispatch"); }
  void updateDispatchSession() override { log_->add("dispatch.updateDispatchSession"); }

 private:
  std::shared_ptr<CallLog> log_;
};

class LocalBus final : public app::LocalBusTopic {
 public:
  explicit LocalBus(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void create(const std::string&) override { log_->add("localBus.create"); }
  void startLocalBus() override { log_->add("localBus.startLocalBus"); }

 private:
  std::shared_ptr<CallLog> log_;
};

class Loops final : public app::LoopsTopic {
 public:
  explicit Loops(RecordingTopicsSetup setup) : setup_(std::move(setup)), log_(setup_.log) {}
  void createLocks(const std::string&) override { log_->add("loops.createLocks"); }
  void createMemberLocks(const std::string&) override { log_->add("loops.createMemberLocks"); }
  void resumeBack(const std::string& session, bool restart) override {
    log_->add("loops.resumeBack(" + session + (restart ? ",restart)" : ")"));
  }
  void resumeSolo(const std::string& session) override { log_->add("loops.resumeSolo(" + session + ")"); }
  bool isBackMember(const std::string& session) const override { return setup_.backMembers->contains(session); }
  void stopBack(const std::string& session) override { log_->add("loops.stopBack(" + session + ")"); }
  void dropTickCounter(const std::string& session) override {
    log_->add("loops.dropTickCounter(" + session + ")");
  }

 private:
  RecordingTopicsSetup setup_;
  std::shared_ptr<CallLog> log_;
};

}  // namespace

app::TopicsFactory recordingTopics(RecordingTopicsSetup setup) {
  return [setup](app::AppModel&) {
    app::ModelTopics topics;
    topics.account = std::make_unique<Account>(setup);
    topics.mcp = std::make_unique<MCP>(setup);
    topics.remote = std::make_unique<Remote>(setup.log);
    topics.dispatch = std::make_unique<Dispatch>(setup.log);
    topics.localBus = std::make_unique<LocalBus>(setup.log);
    topics.loops = std::make_unique<Loops>(setup);
    return topics;
  };
}

}  // namespace quv::test
