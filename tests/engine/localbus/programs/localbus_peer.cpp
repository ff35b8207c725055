// A second process on the local bus for the tests:
//   serve <run> <tmp> <renew ms> <session id>   runs an endpoint serving one session until standard input closes;
//                                               prints "ready <endpoint> <token> <address>", then
//                                               "wake <session id> <message id>" per wake
//   write-capped <run> <endpoint>               writes a registration under a file-size limit of one byte and prints
//                                               the error
//   ping-as <uid> <address> <token>             pings as another user and prints "answer <json>" or "error <error>"
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/json/json_value.h"
#include "engine/localbus/bus_client.h"
#include "engine/localbus/bus_endpoint.h"
#include "engine/localbus/local_bus.h"

namespace {

using namespace quv;

std::mutex printing;

void say(const std::string& line) {
  std::lock_guard guard(printing);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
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
  char byte;
  while (::read(0, &byte, 1) > 0) {
  }
  endpoint->stop();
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
  std::fputs("usage: localbus_peer serve|write-capped|ping-as ...\n", stderr);
  return 64;
}
