// The local-bus topic of the app model: this process's endpoint on the bus (started once at launch, its
// registration following the open sessions with their dispatch names and keys) and the direct requests other
// sessions of this machine deliver to ours. A delivered request runs only when it is signed, addressed to
// exactly that open session, admitted once, within the sender's rate and while automatic handling is on, and
// only after its read-back through the key filter says "verified". A session's requests run one at a time.
// The endpoint calls back on its own thread: wakes post to the main thread, read receipts go straight to the
// lock-guarded bus tools.
#pragma once

#include <QtCore/QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/model/model_topics.h"
#include "app/model/sessions/state/sessions_runs.h"
#include "engine/localbus/bus_endpoint.h"
#include "engine/localbus/direct_run.h"
#include "engine/localbus/local_bus_tools.h"
#include "engine/mcp/mcp_server_config.h"

namespace quv::app {

class AppModel;

struct LocalBusOptions {
  // Where the socket goes when its path in the run folder would be too long; empty: the system's temporary
  // folder.
  std::string tmpDir;
  // The endpoint's renewal of its registration.
  Duration renewInterval = std::chrono::seconds(20);
};

class LocalBusModel final : public QObject, public LocalBusTopic {
  Q_OBJECT
 public:
  explicit LocalBusModel(AppModel& model, LocalBusOptions options = {});
  ~LocalBusModel() override;

  // The in-process local-bus MCP server the MCP reload adds while the bus tools are active.
  static MCPServerConfig localServer();

  void create(const std::string& home) override;
  void startLocalBus() override;
  std::function<void()> detachBus() override;
  void syncBus() override;
  std::shared_ptr<LocalBusTools> localTools() const override { return localTools_; }
  bool busRunning() const override { return static_cast<bool>(bus_); }

  // What the registration and the direct requests stand on, for tests and the views.
  const std::shared_ptr<BusEndpoint>& bus() const { return bus_; }
  const StringMap<std::string>& busSince() const { return busSince_; }
  const StringMap<int>& directRuns() const { return directRuns_; }
  // Whether a request was admitted for the session; how many admitted requests still wait for their read.
  bool directAdmitted(const std::string& session, const std::string& id) const {
    const auto found = directSeen_.find(session);
    return found != directSeen_.end() && found->second.contains(id);
  }
  std::size_t directWaiting(const std::string& session) const {
    const auto found = directQueue_.find(session);
    return found == directQueue_.end() ? 0 : found->second.size();
  }

  // A message was delivered to one of the endpoint's sessions (main thread).
  void busWake(const BusSessionRef& session, const WakeInfo& wake);

 private:
  // Starts reading the session's oldest admitted request unless one is being read.
  void drainDirect(const std::string& session);
  QCoro::Task<> readDirect(std::string session, std::string id);
  // Finishes the oldest request of the session with its read-back message (none: the read failed).
  void directRead(const std::string& session, const std::optional<DispatchMessage>& message);
  // Adds a notice to the session's transcript; gives whether it landed anywhere.
  bool tell(const std::string& session, const std::string& text);
  // A notice told once per session and key: the key counts as told only once its notice landed.
  void tellOnce(const std::string& session, const std::string& key, const std::string& text);

  AppModel& model_;
  LocalBusOptions options_;
  std::string home_;
  std::shared_ptr<LocalBusTools> localTools_;
  std::shared_ptr<BusEndpoint> bus_;
  StringMap<std::string> busSince_;

  StringMap<std::vector<WakeInfo>> directQueue_;
  StringSet directDraining_;
  StringMap<int> directRuns_;
  StringMap<StringSet> directSeen_;
  DirectRunLimiter directLimiter_{direct_run::max, direct_run::window};
};

}  // namespace quv::app
