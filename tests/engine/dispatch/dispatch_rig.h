// Real MCP connections to the fake dispatch server: an MCP manager that connects its servers through the transport
// opener (streamable HTTP with the account's token and the dispatch headers of one holder), and devices that each
// keep their key set in a file secret store, with their own device id file, behind a key gate on the dispatch
// server's call filter.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/account/file_secret_store.h"
#include "engine/dispatch/dispatch_headers.h"
#include "engine/dispatch/dispatch_names.h"
#include "engine/dispatch/dispatch_tools.h"
#include "engine/dispatch/e2e_key_gate.h"
#include "engine/dispatch/e2e_keys.h"
#include "engine/mcp/mcp_manager.h"
#include "engine/mcp/mcp_transports.h"
#include "support/fake_dispatch_server.h"
#include "support/temp_dir.h"

namespace quv::test {

inline MCPServerConfig dispatchServer(std::string url, std::string name = "dispatch") {
  MCPServerConfig config;
  config.name = std::move(name);
  config.url = std::move(url);
  config.auth = std::string(MCPServerConfig::authOrg);
  config.dispatch = true;
  return config;
}

inline MCPServerConfig bugBoard(std::string url, std::string name = "bugs") {
  MCPServerConfig config;
  config.name = std::move(name);
  config.url = std::move(url);
  config.auth = std::string(MCPServerConfig::authOrg);
  return config;
}

// An opener with the account's token (none: nobody signed in) and the dispatch headers of `headers`.
inline mcp_transports::Open openerFor(std::optional<std::string> token, std::shared_ptr<DispatchHeaders> headers) {
  mcp_transports::OpenerOptions options;
  if (token) {
    options.token = [token = *token](std::stop_token) -> std::expected<std::string, MCPFailure> { return token; };
  }
  options.dispatchHeaders = [headers](const std::optional<std::string>& calling) { return headers->current(calling); };
  return mcp_transports::opener(std::move(options));
}

inline std::shared_ptr<MCPManager> managerFor(std::shared_ptr<MCPCallFilter> filter = std::make_shared<MCPCallFilter>()) {
  return MCPManager::create({.clientName = "quv-test",
                             .clientVersion = "1.0",
                             .dispatchFilter = std::move(filter),
                             .workgroups = DispatchTools::workgroupsSource()});
}

using KeyGateOfKeys = KeyGate<std::shared_ptr<const DispatchE2EKeys>>;

// One installation: its folder with the device id file and the secret store, its session holder and its manager,
// connected to `server` for session `session`.
struct Device {
  Device(FakeDispatchServer& server, std::string session) : session(std::move(session)) {
    deviceID = dispatch::deviceID(dir.path()).value();
    headers->set(this->session);
    filter->set(gate.filter([](const std::shared_ptr<const DispatchE2EKeys>& keys) {
      return DispatchE2EKeys::hook(keys);
    }));
    manager = managerFor(filter);
    manager->connect({dispatchServer(server.url())}, openerFor(server.token(), headers));
  }

  ~Device() { manager->closeAll(); }

  // Loads the key set through the gate and waits for it; gives the published keys.
  JSONValue loadKeys() {
    gate.start(deviceID + "#" + std::to_string(++loads), [store = store, id = deviceID]()
                   -> std::expected<std::shared_ptr<const DispatchE2EKeys>, std::string> {
      auto keys = DispatchE2EKeys::load(store, id);
      if (!keys) return std::unexpected(keys.error().describe());
      return *keys;
    });
    while (!gate.isSettled()) sleepFor(std::chrono::milliseconds(5), {});
    return (*gate.value())->publicKeys().json();
  }

  DispatchTools tools() const { return DispatchTools::find(*manager).value(); }

  TempDir dir;
  std::string session;
  std::string deviceID;
  std::shared_ptr<FileSecretStore> store = std::make_shared<FileSecretStore>(dir.path() / "secrets");
  std::shared_ptr<DispatchHeaders> headers = std::make_shared<DispatchHeaders>();
  std::shared_ptr<MCPCallFilter> filter = std::make_shared<MCPCallFilter>();
  KeyGateOfKeys gate;
  std::shared_ptr<MCPManager> manager;
  int loads = 0;
};

}  // namespace quv::test
