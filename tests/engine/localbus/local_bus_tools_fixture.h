// A local bus for the tool tests: endpoints in this process, each with its own LocalBusTools attached (as every app
// has one), peers in a second process, and the sessions they serve.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/clock.h"
#include "engine/json/json_value.h"
#include "engine/localbus/bus_endpoint.h"
#include "engine/localbus/local_bus.h"
#include "engine/localbus/local_bus_tools.h"
#include "peer_process.h"
#include "support/temp_dir.h"

namespace quv::test {

inline JSONValue json(std::string_view text) {
  auto value = JSONValue::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : JSONValue();
}

inline BusSession busSession(std::string id, std::string device, std::optional<std::string> agent = {},
                             std::optional<std::string> workspace = {}, std::optional<JSONValue> e2e = {}) {
  const std::string now = local_bus::stamp(Clock::system().now());
  return BusSession{"quv-mac", std::move(id), std::move(agent), {}, std::move(workspace), "interactive",
                    {"inbox"},  std::move(device), std::move(e2e), now, now};
}

inline BusSessionRef quvRef(std::string id) { return {"quv-mac", std::move(id)}; }

// One app of this process on the bus: its endpoint (started) and its tools, the endpoint's receipts going to them.
struct BusNode {
  std::shared_ptr<LocalBusTools> tools;
  std::shared_ptr<BusEndpoint> endpoint;
  std::mutex lock;
  std::vector<std::string> requests;  // every request line the tools sent, when recorded

  BusNode(const TempDir& dir, std::vector<BusSession> sessions, bool record = false, bool start = true) {
    LocalBusTools::Request request;
    if (record) {
      request = [this](const std::string& address, const std::string& line) {
        {
          std::lock_guard guard(lock);
          requests.push_back(line);
        }
        return LocalBusTools::socketRequest(address, line);
      };
    }
    tools = std::make_shared<LocalBusTools>(run(dir), [] { return Clock::system().now(); }, std::move(request));
    BusEndpoint::Options options;
    options.runDir = run(dir);
    options.clientKind = "quv-mac";
    options.tmpDir = dir.path().string();
    std::weak_ptr<LocalBusTools> weak = tools;
    options.onRead = [weak](const std::string& id, const JSONValue& readBy) {
      if (auto held = weak.lock()) held->noteRead(id, readBy);
    };
    endpoint = BusEndpoint::make(std::move(options));
    endpoint->setSessions(std::move(sessions));
    if (start) {
      auto started = endpoint->start();
      EXPECT_TRUE(started) << (started ? "" : started.error().describe());
    }
    tools->attach(endpoint);
  }
  ~BusNode() {
    tools->attach(nullptr);
    endpoint->stop();
  }

  static std::string run(const TempDir& dir) { return (dir.path() / "run").string(); }

  std::vector<std::string> requestsWith(std::string_view op) {
    std::lock_guard guard(lock);
    std::vector<std::string> out;
    for (const std::string& line : requests) {
      if (line.find("\"op\":\"" + std::string(op) + "\"") != std::string::npos) out.push_back(line);
    }
    return out;
  }
};

// An endpoint in the second process, serving the given sessions.
struct PeerNode {
  PeerProcess process;
  std::string endpoint;

  PeerNode(const TempDir& dir, const std::vector<BusSession>& sessions)
      : process({"serve-json", BusNode::run(dir), dir.path().string(), sessionsText(sessions)}) {
    const auto ready = process.nextLine();
    EXPECT_TRUE(ready && ready->starts_with("ready ")) << ready.value_or("(nothing)");
    if (ready && ready->starts_with("ready ")) std::istringstream(ready->substr(6)) >> endpoint;
  }

  static std::string sessionsText(const std::vector<BusSession>& sessions) {
    JSONArray list;
    for (const BusSession& session : sessions) list.push_back(session.toJSON());
    return JSONValue(std::move(list)).jsonString();
  }

  // Ends the process at once: its registration stays and its socket refuses connections.
  void kill() {
    ::kill(process.pid(), SIGKILL);
    process.waitExit(std::chrono::seconds(5));
  }
};

}  // namespace quv::test
