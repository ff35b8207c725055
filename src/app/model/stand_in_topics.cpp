#include "app/model/model_topics.h"

namespace quv::app {
namespace {

class StandInAccount final : public AccountTopic {
 public:
  OrgKeyState orgKeyState(const BuildSettings&, WallTime) override { return {}; }
  void restoreAccount() override {}
  // No key is read here, but the store is still warmed, with an empty value.
  void startKeyRead(GatedSecretStore& keyStore) override { keyStore.warm({}); }
  void warmWrapper() override {}
  void refreshUsage() override {}
  void renewUsageToken() override {}
  void addLiveUsage(const std::string&) override {}
  void detectWindow(const std::optional<std::string>&) override {}
  std::optional<std::string> defaultModel() const override { return std::nullopt; }
  const std::vector<QuvModel>& models() const override { return models_; }
  bool modelListsLoading() const override { return false; }

 private:
  // models() returns a reference, so the empty list has to live as long as the topic.
  std::vector<QuvModel> models_;
};

class StandInMCP final : public MCPTopic {
 public:
  void create(const MCPClientSetup&) override {}
  void reloadMCP() override {}
  void refreshProjectMCP(const std::string&) override {}
  std::vector<std::shared_ptr<Tool>> sessionMCPTools(const std::string&) const override { return {}; }
  void reconnectSignedInMCP() override {}
  std::vector<std::string> clientLoginSecrets() const override { return {}; }
};

class StandInRemote final : public RemoteTopic {
 public:
  void create(const std::filesystem::path&) override {}
  void startRemote() override {}
  void remoteSettingsChanged() override {}
  void remoteNotice(const std::string&) override {}
  void remoteSync() override {}
};

class StandInDispatch final : public DispatchTopic {
 public:
  void create() override {}
  void setupDispatch() override {}
  void updateDispatchSession() override {}
};

class StandInLocalBus final : public LocalBusTopic {
 public:
  void create(const std::string&) override {}
  void startLocalBus() override {}
};

// The empty body is enough because LoopsTopic leaves nothing pure virtual.
class StandInLoops final : public LoopsTopic {};

}  // namespace

ModelTopics ModelTopics::standIns() { return ModelTopics{}.completed(); }

ModelTopics ModelTopics::completed() && {
  if (!account) account = std::make_unique<StandInAccount>();
  if (!mcp) mcp = std::make_unique<StandInMCP>();
  if (!remote) remote = std::make_unique<StandInRemote>();
  if (!dispatch) dispatch = std::make_unique<StandInDispatch>();
  if (!localBus) localBus = std::make_unique<StandInLocalBus>();
  if (!loops) loops = std::make_unique<StandInLoops>();
  return std::move(*this);
}

}  // namespace quv::app
