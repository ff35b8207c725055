// The device key and the call filters: the key loads once per device id in the background; the dispatch
// servers' filter seals sends and opens what arrives (over the local bus where a session of this machine is
// addressed), the local-bus server's filter only seals and opens; a session the service calls inactive is
// announced again at once.
#include <QtCore/QPointer>

#include "app/model/app_model.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/model/runtime/main_thread.h"
#include "engine/localbus/local_bus_tools.h"
#include "engine/mcp/mcp_manager.h"

namespace quv::app {

void DispatchModel::startE2EKeys(const std::string& device) {
  QPointer<DispatchModel> self(this);
  KeyGate<Keys>::Load load;
  if (options_.loadKeys) {
    load = [loader = options_.loadKeys, device] { return loader(device); };
  } else {
    // Captures the store, device and clock instead of `this`, because the load runs on the gate's
    // thread and may outlast the model.
    load = [store = model_.secrets(), device, clock = model_.env().clock]() -> std::expected<Keys, std::string> {
      auto keys = DispatchE2EKeys::load(store, device, clock);
      if (!keys) return std::unexpected(keys.error().describe());
      return std::move(*keys);
    };
  }
  // Runs once the load ends. `self` is tested only inside the posted call, on the main thread.
  // installLocalFilter() may call startE2EKeys() again for the same device, which relies on the
  // gate loading each device id once.
  e2eGate_.start(device, std::move(load), [self] {
    postToMain([self] {
      if (!self) return;
      self->installLocalFilter();
      self->setupDispatch();
      self->model_.topics().localBus->syncBus();
    });
  });
}

DispatchModel::Keys DispatchModel::e2eKeys(const std::string& device) const {
  const std::optional<Keys> keys = e2eGate_.value();
  // Null while the load is pending, after it gave no keys, or when the keys belong to another
  // device: keys loaded for "a" are not handed out for "b".
  if (!keys || !*keys || (*keys)->device() != device) return nullptr;
  return *keys;
}

std::optional<JSONValue> DispatchModel::publicKeysJSON(const std::string& device) const {
  const Keys keys = e2eKeys(device);
  if (!keys) return std::nullopt;
  return keys->publicKeys().json();
}

MCPCallFilter::RunHook DispatchModel::baseFilter(const Keys& keys) { return DispatchE2EKeys::hook(keys); }

MCPCallFilter::RunHook DispatchModel::withLocalBus(std::shared_ptr<LocalBusTools> tools, MCPCallFilter::RunHook inner,
                                                   std::shared_ptr<DispatchHeaders> headers) {
  return [tools = std::move(tools), inner = std::move(inner), headers = std::move(headers)](
             const std::string& tool, const JSONValue& arguments, const MCPCallFilter::Forward& forward,
             const MCPCallScope& scope) -> MCPCallFilter::Result {
    // Tested on every call, so the hook can be installed before an endpoint is attached and
    // follows later changes.
    if (!tools || !tools->isActive()) return inner(tool, arguments, forward, scope);
    const auto caller = LocalBusTools::caller(*headers, scope.callingSession);
    // Captures locals and `forward` by reference, so `inner` must not keep it past its own return.
    const MCPCallFilter::Forward viaBus = [&](const std::string& name, const JSONValue& args) {
      return tools->call(caller, name, args, forward);
    };
    return inner(tool, arguments, viaBus, scope);
  };
}

void DispatchModel::installLocalFilter() {
  const auto mcp = manager();
  if (!mcp) return;
  if (model_.topics().localBus->busRunning()) {
    if (const auto device = localDeviceID()) {
      startE2EKeys(*device);
      // Set without waiting for the keys; the gate stands between the calls and baseFilter until
      // they load.
      mcp->localFilter()->set(e2eGate_.filter(baseFilter));
      return;
    }
  }
  mcp->localFilter()->set({});
}

std::optional<std::string> DispatchModel::localDeviceID() {
  if (busDeviceID_) return busDeviceID_;
  // Only a success is cached; after a failure the next call tries again.
  if (auto made = options_.deviceID(model_.env().paths.dataRoot)) busDeviceID_ = std::move(*made);
  return busDeviceID_;
}

void DispatchModel::installInactiveHandler() {
  const auto mcp = manager();
  if (!mcp) return;
  QPointer<DispatchModel> self(this);
  mcp->dispatchFilter()->setInactive([self](const std::optional<std::string>& dispatchID, std::stop_token) {
    postToMain([self, dispatchID] {
      if (self) self->inactive(dispatchID);
    });
  });
}

// Turns the service's id into a session id through the last reported descriptions. If "d7" was
// reported for session "s2", s2 is beaten; an unknown or absent id falls back to the selected
// session.
void DispatchModel::inactive(std::optional<std::string> dispatchID) {
  std::optional<std::string> session;
  if (dispatchID) {
    for (const auto& [id, description] : reported_) {
      if (description.id == *dispatchID) {
        session = id;
        break;
      }
    }
  }
  if (!session) session = *model_.state().selectedID;
  if (!session) return;
  const auto slot = presences_.find(*session);
  // A slot exists briefly before its presence is set.
  if (slot == presences_.end() || !slot->second->presence) return;
  // The task starts at once and runs on after its handle is dropped, so the main thread does not
  // wait.
  beatTask(slot->second->presence);
}

QCoro::Task<> DispatchModel::beatTask(std::shared_ptr<DispatchPresence> presence) {
  // Holds its own reference, keeping the presence alive through the beat even if its slot is
  // removed meanwhile.
  std::function<void()> beat = [presence] { presence->beat(); };
  co_await onWorkerTask(std::move(beat));
}

}  // namespace quv::app
