// Another process's session on the local bus for the direct-request tests, with the keys of a device of its own:
//   direct_peer <run> <tmp> <secrets file> <device id> <session id>
// serves an endpoint for the one session (agent "peer-<n>" from its id's last character) and prints "ready"; then
// for each line of standard input
//   sealed <to> <title>    sends a request sealed with its keys through the end-to-end filter
//   tampered <to> <title>  the same, with one byte of the sealed text changed on its way to the bus
//   plain <to> <title>     sends it unsealed
// and prints "sent <message id>" or "error <text>". Ends when standard input closes.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/account/file_secret_store.h"
#include "engine/dispatch/e2e_keys.h"
#include "engine/json/json_value.h"
#include "engine/localbus/bus_endpoint.h"
#include "engine/localbus/local_bus.h"
#include "engine/localbus/local_bus_tools.h"

namespace {

using namespace quv;

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

JSONValue request(const std::string& to, const std::string& title) {
  return JSONObject{{"kind", "request"},
                    {"to", JSONObject{{"kind", "session"}, {"client_kind", "quv-mac"}, {"session_id", to}}},
                    {"title", title},
                    {"body", "the body of " + title}};
}

// The sealed arguments with one character of the ciphertext changed.
JSONValue tamper(JSONValue args) {
  JSONValue* enc = args.asObject() ? &(*args.asObject())["enc"] : nullptr;
  JSONObject* sealed = enc ? enc->asObject() : nullptr;
  if (!sealed) return args;
  const auto ct = sealed->find("ct");
  if (ct == sealed->end() || !ct->second.asString() || ct->second.asString()->size() < 8) return args;
  std::string text = *ct->second.asString();
  text[4] = text[4] == 'A' ? 'B' : 'A';
  ct->second = JSONValue(text);
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return 64;
  const std::string run = argv[1], tmp = argv[2], secrets = argv[3], device = argv[4], session = argv[5];
  auto keys = DispatchE2EKeys::load(std::make_shared<FileSecretStore>(secrets), device);
  if (!keys) {
    say("error keys");
    return 1;
  }
  auto tools = std::make_shared<LocalBusTools>(run, [] { return Clock::system().now(); });
  BusEndpoint::Options options;
  options.runDir = run;
  options.clientKind = "quv-mac";
  options.tmpDir = tmp;
  auto endpoint = BusEndpoint::make(std::move(options));
  const std::string now = local_bus::stamp(Clock::system().now());
  endpoint->setSessions({BusSession{"quv-mac", session, "peer-" + session.substr(session.size() - 1), {}, std::nullopt,
                                    "interactive", {"inbox"}, device, (*keys)->publicKeys().json(), now, now}});
  if (auto started = endpoint->start(); !started) {
    say("error " + started.error().describe());
    return 1;
  }
  tools->attach(endpoint);
  say("ready");

  const BusSessionRef self{"quv-mac", session};
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string how, to, title;
    words >> how >> to >> title;
    const bool tampered = how == "tampered";
    const MCPCallFilter::Forward forward = [&](const std::string& tool, const JSONValue& args) {
      return tools->call(self, tool, tampered && tool == "dispatch_send" ? tamper(args) : args);
    };
    const JSONValue args = request(to, title);
    auto answer = how == "plain" ? forward("dispatch_send", args)
                                 : DispatchE2EKeys::hook(*keys)("dispatch_send", args, forward, MCPCallScope{});
    if (!answer || answer->isError) {
      say("error " + (answer ? answer->text : answer.error().describe()));
      continue;
    }
    const auto sent = JSONValue::parse(answer->text);
    const JSONValue* id = sent ? sent->find("id") : nullptr;
    say(id && id->asString() ? "sent " + *id->asString() : "error " + answer->text);
  }
  tools->attach(nullptr);
  endpoint->stop();
  return 0;
}
