// The call filter's routing and its send path.
#include <map>
#include <set>
#include <utility>

#include "engine/base/isotime.h"
#include "engine/dispatch/e2e_hint.h"
#include "engine/dispatch/e2e_hooks.h"
#include "engine/dispatch/e2e_keys.h"
#include "engine/json/json_members.h"
#include "engine/workgroups/model/workgroup.h"

namespace quv {

namespace {

using Result = MCPCallFilter::Result;
using Forward = MCPCallFilter::Forward;

// The helpers fail with the same error type as the filter's result, so send() can pass their
// failures on.
template <class T>
using Step = std::expected<T, MCPFailure>;

std::unexpected<MCPFailure> refuse(DispatchE2EError error) {
  return std::unexpected(dispatch_e2e::failure(std::move(error)));
}
std::unexpected<MCPFailure> refuse(std::string_view text) { return refuse(DispatchE2EError(text)); }

const JSONObject emptyArguments;

// This session's workgroups as the service lists them.
Step<std::vector<Workgroup>> groupList(const Forward& forward) {
  auto answer = forward("dispatch_workgroups", JSONValue(emptyArguments));
  // A failed call keeps its own failure; an error answer and an unreadable listing become refusals
  // of this layer.
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (answer->isError) return refuse(e2e_texts::workgroupsFailed(answer->text));
  auto groups = Workgroup::parse(answer->text);
  if (!groups) return refuse(e2e_texts::unexpectedWorkgroups);
  return std::move(*groups);
}

// The member keys a group address reaches, from a fresh listing; empty for any other address.
Step<std::set<std::string>> groupMembers(const Forward& forward, const JSONValue& to) {
  const std::string_view kind = json_members::stringOrEmpty(to, "kind");
  // Other addresses cost no call, and matches() does not look at the set for them.
  if (kind != "workgroup" && kind != "workgroup_member") return std::set<std::string>{};
  auto groups = groupList(forward);
  if (!groups) return std::unexpected(std::move(groups.error()));
  return Workgroup::membersOf(*groups, to);
}

// The canonical text of the execution mark in the send's extensions.
DispatchE2EResult<std::string> sendExecString(const JSONValue* extensions) {
  const JSONValue* mark = nullptr;
  // Without a mark the pointer stays null, which execString() turns into empty text, not an error.
  if (extensions && extensions->isObject() && !extensions->asObject()->empty()) mark = extensions->find("execution");
  auto text = dispatch_e2e::execString(mark);
  if (!text) return std::unexpected(dispatch_e2e::notSent(text.error().description));
  return text;
}

// What one pass over the session rows found for an address. send() uses the devices only when
// `keyless` is 0.
struct Receivers {
  std::vector<DispatchE2EDevice> devices;  // one per device id, the first matching row's key
  std::size_t keyless = 0;                 // matching sessions without usable keys
};

bool matches(const JSONValue& row, std::string_view kind, const JSONValue& to, const std::set<std::string>& members) {
  const auto same = [&](std::string_view name) {
    const std::string* value = json_members::string(row, name);
    // An empty value never matches, so an address without the name does not reach rows that lack
    // it too.
    return value && !value->empty() && *value == json_members::stringOrEmpty(to, name);
  };
  // Everyone but the calling session: a row without "self" matches.
  if (kind == "user") return !(row.isObject() && json_members::boolMember(row, "self") == true);
  if (kind == "agent") return same("agent");
  if (kind == "workspace") return same("workspace");
  if (kind == "session") {
    return json_members::stringOrEmpty(row, "client_kind") == json_members::stringOrEmpty(to, "client_kind") &&
           json_members::stringOrEmpty(row, "session_id") == json_members::stringOrEmpty(to, "session_id");
  }
  if (kind == "workgroup" || kind == "workgroup_member") {
    // Rows are compared by Workgroup::memberKey against the set from Workgroup::membersOf.
    return members.contains(Workgroup::memberKey(json_members::stringOrEmpty(row, "client_kind"),
                                                 json_members::stringOrEmpty(row, "session_id")));
  }
  return false;
}

// Sealing is per device, not per session. Two matching sessions on device A and one on B give two
// devices; a further match without a device id gives `keyless` 1. A session without usable keys is
// counted even when another row of its device has them.
Receivers receivers(const std::vector<JSONValue>& rows, const JSONValue& to, const std::set<std::string>& members) {
  Receivers out;
  std::set<std::string, std::less<>> seen;
  const std::string_view kind = json_members::stringOrEmpty(to, "kind");
  for (const JSONValue& row : rows) {
    if (!matches(row, kind, to, members)) continue;
    const auto keys = DispatchE2EPublicKeys::fromJSON(row.find("e2e"));
    const std::string_view device = json_members::stringOrEmpty(row, "device_id");
    if (!keys || keys->suite != dispatch_e2e::suite || device.empty()) {
      ++out.keyless;
      continue;
    }
    if (seen.emplace(device).second) out.devices.push_back({std::string(device), keys->kemPublic});
  }
  return out;
}

// The published keys of every listed device, the last row of a device winning.
std::map<std::string, DispatchE2EPublicKeys, std::less<>> deviceKeys(const std::vector<JSONValue>& rows) {
  std::map<std::string, DispatchE2EPublicKeys, std::less<>> table;
  for (const JSONValue& row : rows) {
    const std::string_view device = json_members::stringOrEmpty(row, "device_id");
    if (device.empty()) continue;
    const auto keys = DispatchE2EPublicKeys::fromJSON(row.find("e2e"));
    // An unusable row is skipped, not refused: a device missing from this table is only left out
    // of the peer check in send().
    if (!keys || keys->suite != dispatch_e2e::suite || keys->kemPublic.empty() || keys->signPublic.empty()) continue;
    table.insert_or_assign(std::string(device), *keys);
  }
  return table;
}

// The answer with member `field` set to `value` when it is a JSON object; any other answer unchanged.
std::string annotate(const std::string& text, std::string_view value, std::string_view field) {
  auto parsed = JSONValue::parse(text);
  if (!parsed || !parsed->isObject()) return text;
  // A member of this name that the answer already had is replaced, so in an annotated answer the
  // field holds this layer's value.
  parsed->asObject()->insert_or_assign(std::string(field), JSONValue(value));
  return parsed->jsonString();
}

}  // namespace

// The hook shares ownership of the keys, so they live as long as the hook does.
MCPCallFilter::RunHook DispatchE2EKeys::hook(std::shared_ptr<const DispatchE2EKeys> keys) {
  return [keys = std::move(keys)](const std::string& tool, const JSONValue& arguments, const Forward& forward,
                                  const MCPCallScope& scope) { return keys->call(forward, tool, arguments, scope); };
}

MCPCallFilter::Result DispatchE2EKeys::call(const Forward& forward, const std::string& tool,
                                            const JSONValue& arguments, const MCPCallScope& scope) const {
  if (tool == "dispatch_send") return send(forward, arguments, scope);
  if (tool == "dispatch_inbox" || tool == "dispatch_read") {
    auto answer = forward(tool, arguments);
    // Failures and error answers go back untouched; only a good answer is handed to receive().
    if (!answer || answer->isError) return answer;
    return receive(tool, answer->text);
  }
  return forward(tool, arguments);
}

// Checks the shape, settles the workgroup rules, and prepares the texts that stay the same across
// attempts. Then each attempt lists the sessions, seals for the devices found and sends. A refusal
// before the forward of "dispatch_send" means that nothing went out.
MCPCallFilter::Result DispatchE2EKeys::send(const Forward& forward, const JSONValue& given,
                                            const MCPCallScope& scope) const {
  if (!dispatch_e2e::hasContent(given)) return forward("dispatch_send", given);

  const JSONValue* to = given.find("to");
  const JSONValue* enc = given.find("enc");
  const std::string* title = json_members::string(given, "title");
  // A caller may not bring its own "enc", though null counts as absent. The title must not be
  // empty; the body need only be a string, so an empty one passes.
  if (!to || !to->isObject() || (enc && !enc->isNull()) || !title || title->empty() ||
      !json_members::string(given, "body")) {
    return refuse(e2e_texts::badShape);
  }
  const JSONValue address = *to;
  const bool toGroup = Workgroup::isGroupAddress(address);

  std::vector<Workgroup> groups;
  // The groups are listed for other addresses too, as they decide the branch below and feed the
  // hint when no receiver is found. A failed listing ends the send only for a group address.
  if (auto listed = groupList(forward)) {
    groups = std::move(*listed);
  } else if (toGroup) {
    return std::unexpected(std::move(listed.error()));
  }
  JSONValue arguments = given;
  if (toGroup) {
    // From here on the message is read from `arguments`, not `given`, so that what was marked here
    // is what gets sealed and sent.
    arguments = Workgroup::withAutoMark(given, address, groups);
  } else if (!groups.empty()) {
    // A session that is in a listed workgroup can send only to group addresses.
    return refuse(Workgroup::outsideRefusal(groups));
  }

  auto addressText = dispatch_e2e::toString(&address);
  if (!addressText) return refuse(dispatch_e2e::notSent(addressText.error().description));
  const std::string_view kindGiven = json_members::stringOrEmpty(arguments, "kind");
  const std::string kind = kindGiven.empty() ? std::string("request") : std::string(kindGiven);
  // This and `extensions` below point into `arguments`, which must stay unchanged until the loop
  // ends.
  const std::string* replyTo = json_members::string(arguments, "reply_to");

  // Body and links are sealed as one JSON text, such as {"body": "hi", "links": [...]}; null links
  // are left out.
  JSONObject bodyPart{{"body", JSONValue(*json_members::string(arguments, "body"))}};
  if (const JSONValue* links = arguments.find("links"); links && !links->isNull()) bodyPart.emplace("links", *links);
  const std::string body = JSONValue(std::move(bodyPart)).jsonString();

  const JSONValue* extensions = arguments.find("extensions");
  auto execution = sendExecString(extensions);
  if (!execution) return refuse(std::move(execution.error()));

  auto members = groupMembers(forward, address);
  if (!members) return std::unexpected(std::move(members.error()));

  // Each attempt lists and seals afresh, because the set of receiving devices may have changed
  // since the last one.
  for (int attempt = 1;; ++attempt) {
    if (scope.stop.stop_requested()) return std::unexpected(dispatch_e2e::stopped());
    auto listed = forward("dispatch_sessions", JSONValue(emptyArguments));
    if (!listed) return listed;
    if (listed->isError) return refuse(e2e_texts::sessionsFailed(listed->text));
    auto sessions = JSONValue::parse(listed->text);
    if (!sessions) return refuse(e2e_texts::unexpectedSessions);
    std::vector<JSONValue> rows;
    // An answer without a "sessions" array leaves the rows empty and so ends as "no receiver", not
    // as an unexpected answer.
    if (JSONObject* object = sessions->asObject()) {
      if (auto list = object->find("sessions"); list != object->end() && list->second.isArray()) {
        rows = std::move(*list->second.asArray());
      }
    }

    const Receivers found = receivers(rows, address, *members);
    const auto keysTable = deviceKeys(rows);
    // One matching session without keys stops the whole send; the others are not served alone.
    // This test comes first, since with only keyless matches the device list is empty too and the
    // next refusal would give the wrong reason.
    if (found.keyless > 0) return refuse(dispatch_e2e::notSent(e2e_texts::keyless(found.keyless)));
    if (found.devices.empty()) {
      return refuse(std::string(e2e_texts::noReceiver) + DispatchAddressHint::text(rows, groups, address));
    }

    // The time is taken anew on each attempt. The number is 1 without an execution text and 2 with
    // one.
    const DispatchE2EMeta meta{device_,
                               kind,
                               *addressText,
                               replyTo ? *replyTo : std::string(),
                               isotime::formatSeconds(clock_->now()),
                               execution->empty() ? 1 : 2,
                               *execution};
    auto sealed = seal(meta, *title, body, found.devices);
    if (!sealed) return refuse(std::move(sealed.error()));

    // Title, body and links are not copied, so they leave only inside "enc"; other members the
    // caller gave are dropped. Address, kind, reply and extensions stay readable and come from the
    // same values as the sealed metadata.
    JSONObject rewritten{{"to", address}, {"kind", kind}, {"enc", sealed->json()}};
    if (replyTo && !replyTo->empty()) rewritten.emplace("reply_to", *replyTo);
    if (extensions && !extensions->isNull()) rewritten.emplace("extensions", *extensions);
    // A caller that stopped while the sessions were listed sends nothing.
    if (scope.stop.stop_requested()) return std::unexpected(dispatch_e2e::stopped());
    auto answer = forward("dispatch_send", JSONValue(std::move(rewritten)));
    if (!answer) return answer;

    if (answer->isError) {
      // Only a recipient mismatch is worth another try. With three tries, a mismatch on the first
      // or second goes round again, and the third is returned to the caller as the service gave
      // it.
      if (answer->text.find("recipient_mismatch") == std::string::npos || attempt == dispatch_e2e::sendTries) {
        return answer;
      }
      if (scope.stop.stop_requested()) return std::unexpected(dispatch_e2e::stopped());
      // Group membership may be what changed, so it is listed again; for other addresses this
      // makes no call.
      members = groupMembers(forward, address);
      if (!members) return std::unexpected(std::move(members.error()));
      continue;
    }

    // The note counts devices, so two sessions on one device count as 1.
    std::string text = annotate(answer->text, e2e_texts::encryptedFor(found.devices.size()), dispatch_e2e::note);
    std::vector<std::string> warnings;
    for (const DispatchE2EDevice& device : found.devices) {
      // This device's own key is not checked, and without a peer store no check is made.
      if (device.id == device_ || !peers_) continue;
      const auto keys = keysTable.find(device.id);
      if (keys == keysTable.end()) continue;
      // The check runs after the message went out, so a warning informs the caller but does not
      // hold the send back.
      if (auto warning = peers_->check(device.id, keys->second)) warnings.push_back(std::move(*warning));
    }
    if (!warnings.empty()) text = annotate(text, e2e_texts::warnings(warnings), dispatch_e2e::warning);
    return MCPToolAnswer{std::move(text), false};
  }
}

}  // namespace quv
