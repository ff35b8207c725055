// Two devices, A and B, each with its own key set, pin store and replay cache, as sessions of an in-memory
// dispatch service; every call of the tests goes through the end-to-end call filter of the calling device.
#pragma once

#include <memory>
#include <string>

#include "engine/account/fake_secret_store.h"
#include "engine/dispatch/e2e_hooks.h"
#include "engine/dispatch/e2e_keys.h"
#include "support/fake_dispatch_service.h"

namespace quv::test {

struct E2EDevice {
  std::string id;
  std::shared_ptr<FakeSecretStore> store = std::make_shared<FakeSecretStore>();
  std::shared_ptr<const DispatchE2EKeys> keys;
};

class E2EExchange {
 public:
  E2EExchange() {
    a = device("dev-A");
    b = device("dev-B");
    service.addSession({"quv-mac", "SA", "alpha", "wa", a.id, a.keys->publicKeys().json()});
    service.addSession({"quv-mac", "SB", "beta", "wb", b.id, b.keys->publicKeys().json()});
  }

  E2EDevice device(std::string id) {
    E2EDevice made{std::move(id)};
    made.keys = DispatchE2EKeys::load(made.store, made.id, clock).value();
    return made;
  }

  // A call of session `session` on device `from`, through that device's filter.
  MCPCallFilter::Result call(const E2EDevice& from, const std::string& session, const std::string& tool,
                             const JSONValue& arguments, const MCPCallScope& scope = {}) {
    return from.keys->call(service.forward("quv-mac", session), tool, arguments, scope);
  }
  MCPCallFilter::Result fromA(const std::string& tool, const JSONValue& arguments) {
    return call(a, "SA", tool, arguments);
  }
  MCPCallFilter::Result toB(const std::string& tool, const JSONValue& arguments = JSONObject{}) {
    return call(b, "SB", tool, arguments);
  }
  // B's inbox, parsed.
  JSONValue inboxOfB() { return JSONValue::parse(toB("dispatch_inbox").value().text).value(); }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  FakeDispatchService service{clock};
  E2EDevice a;
  E2EDevice b;
};

// The text of a refusal (an end-to-end error carried through the filter), or of any other failure.
inline std::string refusal(const MCPCallFilter::Result& result) {
  if (result) return "(answered: " + result->text + ")";
  if (auto e2e = dispatch_e2e::carried(result.error())) return e2e->description;
  return "(other failure: " + result.error().describe() + ")";
}

inline JSONValue parsed(std::string_view text) { return JSONValue::parse(text).value(); }

}  // namespace quv::test
