// The local-bus endpoint: started once at launch (no retry after a failure), attached to the bus tools, its
// registration kept equal to the open sessions, and handed over at quit.
#include <QtCore/QPointer>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/model/app_model.h"
#include "app/model/localbus/local_bus_model.h"
#include "app/model/runtime/main_thread.h"
#include "engine/localbus/local_bus.h"
#include "engine/mcp/personal_dispatch.h"

namespace quv::app {
namespace {

constexpr std::string_view interactiveMode = "interactive";

// Uses the error-code overload, so a system without a usable temporary folder yields "/tmp"
// instead of an exception during launch.
std::string temporaryFolder() {
  std::error_code error;
  const auto folder = std::filesystem::temp_directory_path(error);
  return error ? std::string("/tmp") : folder.string();
}

}  // namespace

LocalBusModel::LocalBusModel(AppModel& model, LocalBusOptions options) : model_(model), options_(std::move(options)) {}

LocalBusModel::~LocalBusModel() = default;

MCPServerConfig LocalBusModel::localServer() {
  MCPServerConfig config;
  config.name = std::string(personal_dispatch::name);
  config.local = true;
  return config;
}

// Has to run before startLocalBus, which returns at once while localTools_ is null and takes its
// run folder from home_.
void LocalBusModel::create(const std::string& home) {
  home_ = home;
  // The registrations carry wall-clock times that other processes compare with theirs.
  localTools_ = std::make_shared<LocalBusTools>(local_bus::runDir(home), [] { return Clock::system().now(); });
}

void LocalBusModel::startLocalBus() {
  QUV_REQUIRE_MAIN_THREAD();
  // A second call while an endpoint is running changes nothing, and a managed-settings problem
  // keeps the bus off altogether.
  if (bus_ || *model_.state().managedProblem || !localTools_) return;
  QPointer<LocalBusModel> self(this);
  BusEndpoint::Options options;
  options.runDir = local_bus::runDir(home_);
  options.clientKind = std::string(dispatch::clientKind);
  options.tmpDir = options_.tmpDir.empty() ? temporaryFolder() : options_.tmpDir;
  options.renewInterval = options_.renewInterval;
  // The references are captured by value because the posted call runs after the callback has
  // returned. The guarded pointer is tested only inside that call, on the main thread, where the
  // model lives.
  options.onWake = [self](const BusSessionRef& session, const WakeInfo& wake) {
    postToMain([self, session, wake] {
      if (self) self->busWake(session, wake);
    });
  };
  // Holds the tools themselves rather than the model, so a receipt needs neither a hop to the main
  // thread nor a live model.
  options.onRead = [tools = localTools_](const std::string& id, const JSONValue& readBy) { tools->noteRead(id, readBy); };
  auto endpoint = BusEndpoint::make(std::move(options));
  // A failed start leaves bus_ null and the tools unattached, so busRunning() stays false and
  // later syncBus calls return early.
  if (!endpoint->start()) return;

  // bus_ must be set before syncBus below, which does nothing without it.
  bus_ = std::move(endpoint);
  localTools_->attach(bus_);
  DispatchTopic& dispatch = *model_.topics().dispatch;
  dispatch.installLocalFilter();
  syncBus();
  model_.dispatchHeaders()->setLocal(model_.selectedIsOpen() ? *model_.state().selectedID : std::nullopt);
}

void LocalBusModel::syncBus() {
  QUV_REQUIRE_MAIN_THREAD();
  if (!bus_) return;
  DispatchTopic& dispatch = *model_.topics().dispatch;
  const std::optional<std::string> device = dispatch.localDeviceID();
  // Without a device id no session can be registered: the endpoint gets an empty list, and the
  // start times are forgotten, so sessions registered later begin with a new time.
  if (!device) {
    busSince_.clear();
    bus_->setSessions({});
    return;
  }
  const std::optional<JSONValue> keys = dispatch.publicKeysJSON(*device);
  const std::string now = local_bus::stamp(Clock::system().now());
  const SessionsAndRuns& s = model_.state();

  std::vector<BusSession> list;
  StringSet registered;
  const auto some = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional(text); };
  for (const std::string& id : *s.openIDs) {
    const auto meta = std::ranges::find_if(*s.sessions, [&](const SessionMeta& m) { return m.id == id; });
    // An open id without session metadata is skipped, and an id listed twice is registered once.
    if (meta == s.sessions->end() || registered.contains(id)) continue;
    const DispatchSession description = dispatch.describeSession(*meta).value_or(DispatchSession{.id = id});
    auto since = busSince_.find(id);
    // The first sync that sees a session fixes its activeSince, while lastSeenAt moves with each
    // sync: first seen at 10:00 and synced again at 10:05, it carries 10:00 and 10:05.
    if (since == busSince_.end()) since = busSince_.emplace(id, now).first;
    registered.insert(id);
    list.push_back(BusSession{.clientKind = std::string(dispatch::clientKind),
                              .sessionId = id,
                              .agent = some(description.agent),
                              .persona = some(description.persona),
                              .workspace = some(description.workspace),
                              .mode = std::string(interactiveMode),
                              .capabilities = {"inbox", "push"},
                              .deviceId = *device,
                              .e2e = keys,
                              .activeSince = since->second,
                              .lastSeenAt = now});
  }
  // Closed sessions lose their start time, so reopening one counts as a new start.
  std::erase_if(busSince_, [&](const auto& entry) { return !registered.contains(entry.first); });
  bus_->setSessions(std::move(list));
}

// Disconnects the model on the main thread and leaves the stop itself to the caller through the
// returned function. That function is empty when no bus runs, so test it before calling.
std::function<void()> LocalBusModel::detachBus() {
  QUV_REQUIRE_MAIN_THREAD();
  if (!bus_) return {};
  std::shared_ptr<BusEndpoint> endpoint = std::move(bus_);
  bus_.reset();
  localTools_->attach(nullptr);
  model_.dispatchHeaders()->setLocal(std::nullopt);
  return [endpoint] { endpoint->stop(); };
}

}  // namespace quv::app
