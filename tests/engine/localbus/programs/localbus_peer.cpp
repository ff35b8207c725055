// A second process on the local bus for the tests:
//   serve <run> <tmp> <renew ms> <session id>   runs an endpoint serving one session until standard input closes;
//                                               prints "ready <endpoint> <token> <address>", then
//                                               "wake <session id> <message id>" per wake
//   write-capped <run> <endpoint>               writes a registration under a file-size limit of one byte and prints
//                                               the error
//   ping-as <uid> <address> <token>             pings as another user and prints "answer <json>" or "error <error>"
//   serve-json <run> <tmp> <sessions>           as serve, for the sessions of a JSON array; also prints
//                                               "read <message id> <read_by>" per receipt it accepts
//   wg-hold <run>                               holds the workgroup lock until standard input closes; prints "held"
//   wg-join <run> <tag> <group id>...           four threads, each adding the session "<tag>-<n>" to every group as
//                                               the member "owner"; prints "done" or "error <error>"
//   wg-add-capped <run> <group id>              adds the session "capped" as "owner" under a file-size limit of one
//                                               byte and prints the error
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/localbus/bus_client.h"
#include "engine/localbus/bus_endpoint.h"
#include "engine/localbus/bus_workgroup_store.h"
#include "engine/localbus/local_bus.h"

namespace {

using namespace quv;

std::mutex printing;

void say(const std::string& line) {
  std::lock_guard guard(printing);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void waitForInputEnd() {
  char byte;
  while (::read(0, &byte, 1) > 0) {
  }
}

int serve(const std::string& run, const std::string& tmp, int renewMillis, const std::string& sessionId) {
  BusEndpoint::Options options;
  options.runDir = run;
  options.clientKind = "quv-mac";
  options.tmpDir = tmp;
  options.renewInterval = std::chrono::milliseconds(renewMillis);
  options.onWake = [](const BusSessionRef& ref, const WakeInfo& wake) { say("wake " + ref.sessionId + " " + wake.id); };
  auto endpoint = BusEndpoint::make(std::move(options));
  const std::string stamp = local_bus::stamp(Clock::system().now());
  endpoint->setSessions(
      {BusSession{"quv-mac", sessionId, {}, {}, {}, "interactive", {"inbox", "push"}, "device-1", {}, stamp, stamp}});
  if (auto started = endpoint->start(); !started) {
    say("error " + started.error().describe());
    return 1;
  }
  say("ready " + endpoint->endpoint() + " " + endpoint->token() + " " + endpoint->registration().address);
  waitForInputEnd();
  endpoint->stop();
  return 0;
}

int serveJSON(const std::string& run, const std::string& tmp, const std::string& sessionsText) {
  auto parsed = JSONValue::parse(sessionsText);
  if (!parsed || !parsed->isArray()) return 64;
  std::vector<BusSession> sessions;
  for (const JSONValue& item : *parsed->asArray()) {
    auto session = BusSession::fromJSON(item);
    if (!session) return 64;
    sessions.push_back(std::move(*session));
  }
  BusEndpoint::Options options;
  options.runDir = run;
  options.clientKind = "quv-mac";
  options.tmpDir = tmp;
  options.onWake = [](const BusSessionRef& ref, const WakeInfo& wake) { say("wake " + ref.sessionId + " " + wake.id); };
  options.onRead = [](const std::string& id, const JSONValue& readBy) { say("read " + id + " " + readBy.jsonString()); };
  auto endpoint = BusEndpoint::make(std::move(options));
  endpoint->setSessions(std::move(sessions));
  if (auto started = endpoint->start(); !started) {
    say("error " + started.error().describe());
    return 1;
  }
  say("ready " + endpoint->endpoint() + " " + endpoint->token() + " " + endpoint->registration().address);
  waitForInputEnd();
  endpoint->stop();
  return 0;
}

BusWorkgroupStore workgroups(const std::string& run) {
  return BusWorkgroupStore(run, [] { return Clock::system().now(); }, 12);
}

const BusSessionRef owner{"quv-mac", "owner"};

int holdWorkgroupLock(const std::string& run) {
  auto store = workgroups(run);
  auto held = store.withLock([]() -> BusWorkgroupStore::Result<int> {
    say("held");
    waitForInputEnd();
    return 0;
  });
  if (!held) say("error " + describe(held.error()));
  return 0;
}

int joinWorkgroups(const std::string& run, const std::string& tag, const std::vector<std::string>& groups) {
  auto store = workgroups(run);
  std::mutex failing;
  std::string failure;
  std::vector<std::jthread> threads;
  for (int n = 0; n < 4; ++n) {
    threads.emplace_back([&, n] {
      const BusWorkgroupMemberInput member{"quv-mac", tag + "-" + std::to_string(n), "dev-" + tag};
      for (const std::string& id : groups) {
        auto added = store.add(id, owner, {member});
        if (!added) {
          std::lock_guard guard(failing);
          failure = describe(added.error());
        }
      }
    });
  }
  threads.clear();
  say(failure.empty() ? "done" : "error " + failure);
  return 0;
}

int addCapped(const std::string& run, const std::string& id) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit cap{1, 1};
  if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) return 2;
  auto added = workgroups(run).add(id, owner, {{"quv-mac", "capped", "dev-capped"}});
  say(added ? "added" : "error " + describe(added.error()));
  return 0;
}

int writeCapped(const std::string& run, const std::string& endpoint) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit cap{1, 1};
  if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) return 2;
  BusRegistration registration{1,
                               endpoint,
                               "quv-mac",
                               ::getpid(),
                               run + "/x.sock",
                               local_bus::newToken(),
                               local_bus::stamp(Clock::system().now()),
                               {}};
  auto written = local_bus::writeRegistration(run, registration);
  say(written ? "written" : "error " + written.error().describe());
  return 0;
}

int pingAs(uid_t uid, const std::string& address, const std::string& token) {
  if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) return 2;
  const std::string line = JSONValue(JSONObject{{"v", 1}, {"token", token}, {"op", "ping"}}).jsonString();
  auto answer = bus_client::request(address, line, std::chrono::seconds(2));
  say(answer ? "answer " + answer->jsonString() : "error " + answer.error().describe());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve" && argc == 6) return serve(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
  if (mode == "write-capped" && argc == 4) return writeCapped(argv[2], argv[3]);
  if (mode == "ping-as" && argc == 5) return pingAs(static_cast<uid_t>(std::atoi(argv[2])), argv[3], argv[4]);
  if (mode == "serve-json" && argc == 5) return serveJSON(argv[2], argv[3], argv[4]);
  if (mode == "wg-hold" && argc == 3) return holdWorkgroupLock(argv[2]);
  if (mode == "wg-join" && argc >= 4) return joinWorkgroups(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
  if (mode == "wg-add-capped" && argc == 4) return addCapped(argv[2], argv[3]);
  std::fputs("usage: localbus_peer serve|serve-json|write-capped|ping-as|wg-hold|wg-join|wg-add-capped ...\n", stderr);
  return 64;
}
