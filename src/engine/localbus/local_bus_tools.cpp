/*
 * Lays the groundwork for the local-bus tools: the tool table, the request function, and the
 * lookups that tell which sessions are on the bus. bus() hands out a shared pointer to the
 * endpoint under the lock, and the lookups use it after the lock is released. registrations()
 * joins the attached endpoint's registration with those read through the run directory, and
 * keysOf() searches the result, whereas own() asks the attached endpoint alone. Until attach() has
 * supplied an endpoint, own() finds no session, so inbox() answers with a failure and read() with
 * nothing.
 */
#include "engine/localbus/local_bus_tools.h"

#include <utility>

#include "engine/json/json_members.h"
#include "engine/localbus/local_bus.h"
#include "engine/localbus/local_bus_texts.h"

namespace quv {

namespace {

// "required" is left out when no argument is mandatory, instead of appearing as an empty array.
JSONValue schema(JSONObject properties, std::vector<std::string> required = {}) {
  JSONObject out{{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.empty()) out.emplace("required", JSONArray(required.begin(), required.end()));
  return out;
}

JSONValue typed(std::string_view type) { return JSONObject{{"type", JSONValue(type)}}; }

JSONValue described(std::string_view type, std::string_view description) {
  return JSONObject{{"type", JSONValue(type)}, {"description", JSONValue(description)}};
}

}  // namespace

// An empty `request` tests false and is replaced by socketRequest, so request_ can be called
// without a check.
LocalBusTools::LocalBusTools(std::string runDir, std::function<WallTime()> now, Request request)
    : runDir_(std::move(runDir)),
      now_(std::move(now)),
      request_(request ? std::move(request) : Request(&LocalBusTools::socketRequest)) {}

void LocalBusTools::attach(std::shared_ptr<BusEndpoint> bus) {
  std::lock_guard guard(lock);
  bus_ = std::move(bus);
}

bool LocalBusTools::isActive() const { return bus() != nullptr; }

std::shared_ptr<BusEndpoint> LocalBusTools::bus() const {
  std::lock_guard guard(lock);
  return bus_;
}

std::optional<BusSessionRef> LocalBusTools::caller(const DispatchHeaders& headers,
                                                   const std::optional<std::string>& callingSession) {
  std::optional<std::string> id = headers.callerSession(callingSession);
  if (!id) return std::nullopt;
  return BusSessionRef{std::string(clientKind), std::move(*id)};
}

const std::vector<MCPToolDefinition>& LocalBusTools::tools() {
  namespace texts = local_bus_texts;
  // Built once, on the first call, and shared by reference afterwards; the language makes that
  // first call work from several threads.
  static const std::vector<MCPToolDefinition> table{
      {"dispatch_sessions", std::string(texts::sessionsDescription), schema({})},
      {"dispatch_send", std::string(texts::sendDescription),
       schema({{"kind", described("string", texts::kindDescription)},
               {"to", described("object", texts::toDescription)},
               {"title", typed("string")},
               {"body", typed("string")},
               {"links", JSONObject{{"type", "array"}, {"items", typed("object")}}},
               {"reply_to", described("string", texts::replyToDescription)},
               {"extensions", typed("object")}},
              {"to", "title", "body"})},
      {"dispatch_inbox", std::string(texts::inboxDescription), schema({{"limit", typed("integer")}})},
      {"dispatch_read", std::string(texts::readDescription), schema({{"id", typed("string")}}, {"id"})},
      {"dispatch_workgroups", std::string(texts::workgroupsDescription), schema({})},
  };
  return table;
}

std::expected<JSONValue, BusClientError> LocalBusTools::socketRequest(const std::string& address,
                                                                      const std::string& line) {
  return bus_client::request(address, line, requestTimeout);
}

std::optional<JSONObject> LocalBusTools::object(std::string_view text) {
  auto value = JSONValue::parse(text);
  if (!value || !value->isObject()) return std::nullopt;
  return std::move(*value->asObject());
}

std::optional<BusSessionRef> LocalBusTools::ref(const JSONValue* value) {
  if (!value) return std::nullopt;
  const std::string* kind = json_members::string(*value, "client_kind");
  const std::string* session = json_members::string(*value, "session_id");
  if (!kind || !session) return std::nullopt;
  return BusSessionRef{*kind, *session};
}

std::vector<BusRegistration> LocalBusTools::registrations() const {
  const std::shared_ptr<BusEndpoint> endpoint = bus();
  std::vector<BusRegistration> listed = local_bus::readRegistrations(runDir_, now_());
  if (!endpoint) return listed;
  // The live registration stands in for this endpoint's own entry in the listing, which the loop
  // skips so that it does not appear twice. Being first, it wins in sessions() and tell(), which
  // take the first match.
  std::vector<BusRegistration> out{endpoint->registration()};
  for (BusRegistration& registration : listed) {
    if (registration.endpoint != endpoint->endpoint()) out.push_back(std::move(registration));
  }
  return out;
}

std::optional<BusSession> LocalBusTools::own(const BusSessionRef& ref) const {
  const std::shared_ptr<BusEndpoint> endpoint = bus();
  if (!endpoint) return std::nullopt;
  for (BusSession& session : endpoint->registration().sessions) {
    if (session.ref() == ref) return std::move(session);
  }
  return std::nullopt;
}

std::optional<JSONValue> LocalBusTools::keysOf(std::string_view device) const {
  for (const BusRegistration& registration : registrations()) {
    for (const BusSession& session : registration.sessions) {
      // A session without keys is passed over, so another one on the same device can still supply
      // them.
      if (session.deviceId == device && session.e2e) return session.e2e->json();
    }
  }
  return std::nullopt;
}

}  // namespace quv
