/*
 * Plays a message channel between orchestrator sessions, entirely in memory. answer() checks the
 * caller, records the call and gives either a scripted answer or the one that channelAnswer()
 * works out from the registrations and stored messages. Messages belong to a session and not to a
 * product, and store() is the single place that creates them, for orch_send as well as for
 * deliver(). One mutex guards all state; the listener is called only after it is released.
 */
#include "support/fake_orch_channel.h"

#include <algorithm>
#include <utility>

namespace quv::test {
namespace {

MCPToolAnswer errorAnswer(const std::string& code, const std::string& message) {
  return {JSONValue(JSONObject{{"error", code}, {"message", message}}).jsonString(), true};
}

// A missing key and a value that isn't a string both give an empty string, so callers need only
// one test.
std::string textOf(const JSONValue& object, std::string_view key) {
  const JSONValue* value = object.find(key);
  return value && value->asString() ? *value->asString() : std::string();
}

}  // namespace

const std::vector<std::string>& FakeOrchChannel::tools() {
  static const std::vector<std::string> names{"orch_register", "orch_unregister", "orch_inbox", "orch_read",
                                              "orch_send",     "orch_list",       "orch_status"};
  return names;
}

void FakeOrchChannel::onAnnounce(Announce announce) {
  std::lock_guard guard(lock);
  announce_ = std::move(announce);
}

void FakeOrchChannel::script(const std::string& tool, MCPToolAnswer answer) {
  std::lock_guard guard(lock);
  scripts_[tool].push_back(std::move(answer));
}

std::vector<FakeOrchChannel::Call> FakeOrchChannel::calls() const {
  std::lock_guard guard(lock);
  return calls_;
}

std::size_t FakeOrchChannel::count(const std::string& tool) const {
  std::lock_guard guard(lock);
  return static_cast<std::size_t>(std::ranges::count(calls_, tool, &Call::tool));
}

std::map<std::string, FakeOrchChannel::Registration> FakeOrchChannel::registrations() const {
  std::lock_guard guard(lock);
  return products_;
}

std::string FakeOrchChannel::deliver(const std::string& product, JSONObject message) {
  std::string id;
  Announce announce;
  std::string receiver;
  {
    // The listener is copied under the lock and called after it, because it may call back into
    // this channel and std::mutex can't be locked twice by one thread. For an unknown product the
    // id is empty and nothing is stored or announced.
    std::lock_guard guard(lock);
    const auto found = products_.find(product);
    if (found == products_.end()) return {};
    receiver = found->second.sessionID;
    id = store(receiver, std::move(message));
    announce = announce_;
  }
  if (announce) announce(receiver, id);
  return id;
}

std::string FakeOrchChannel::store(const std::string& sessionID, JSONObject item) {
  // The caller must hold the lock. Ids run om-1, om-2 and so on, and replace any id already in the
  // item, so the item and its map key agree.
  const std::string id = "om-" + std::to_string(++lastID_);
  item.insert_or_assign("id", id);
  messages_.emplace(id, Stored{sessionID, std::move(item), false});
  // The map sorts ids as text, with om-10 before om-2, so arrival order is kept separately.
  order_.push_back(id);
  return id;
}

MCPToolAnswer FakeOrchChannel::answer(const std::string& kind, const std::string& sessionID, const std::string& tool,
                                      const JSONValue& arguments) {
  // A call refused here isn't recorded and uses up no scripted answer.
  if (kind != clientKind || sessionID.empty()) {
    return errorAnswer("no_session", "X-Dispatch-Client-Kind \"quv-mac\" and X-Dispatch-Session-Id are required");
  }
  std::vector<std::pair<std::string, std::string>> announced;
  MCPToolAnswer out;
  Announce announce;
  {
    std::lock_guard guard(lock);
    // Recorded before the scripts are looked at, so calls() and count() include scripted calls
    // too.
    calls_.push_back({sessionID, tool, arguments});
    if (auto queue = scripts_.find(tool); queue != scripts_.end() && !queue->second.empty()) {
      out = std::move(queue->second.front());
      queue->second.pop_front();
      // Leaves before channelAnswer(), so a scripted call changes no registration or message: a
      // scripted orch_send stores and announces nothing.
      return out;
    }
    // Runs under the lock and therefore only collects its announcements, which are made below once
    // the lock is released.
    out = channelAnswer(sessionID, tool, arguments, announced);
    announce = announce_;
  }
  if (announce) {
    for (const auto& [receiver, id] : announced) announce(receiver, id);
  }
  return out;
}

MCPToolAnswer FakeOrchChannel::channelAnswer(const std::string& sessionID, const std::string& tool,
                                             const JSONValue& arguments,
                                             std::vector<std::pair<std::string, std::string>>& announced) {
  // A session registered under several products counts as the first of them in the map's sorted
  // order.
  const auto productOf = [&]() -> std::optional<std::string> {
    for (const auto& [product, registration] : products_) {
      if (registration.sessionID == sessionID) return product;
    }
    return std::nullopt;
  };
  if (tool == "orch_register") {
    const std::string product = textOf(arguments, "product");
    if (product.empty()) return errorAnswer("bad_request", "product is required");
    // A later registration takes the product over from the earlier session. Messages already
    // stored stay with that earlier session.
    products_.insert_or_assign(product, Registration{sessionID, textOf(arguments, "workgroup_id")});
    return {R"({"ok":true})", false};
  }
  if (tool == "orch_unregister") {
    const auto found = products_.find(textOf(arguments, "product"));
    // Only the session that holds the product can remove it; for others nothing changes, yet the
    // answer is still ok.
    if (found != products_.end() && found->second.sessionID == sessionID) products_.erase(found);
    return {R"({"ok":true})", false};
  }
  if (tool == "orch_inbox") {
    JSONArray requests;
    for (const std::string& id : order_) {
      // at() finds every id, since store() fills both containers together and no message is ever
      // erased.
      const Stored& stored = messages_.at(id);
      if (stored.sessionID == sessionID && !stored.read) requests.push_back(stored.item);
    }
    return {JSONValue(JSONObject{{"requests", std::move(requests)}}).jsonString(), false};
  }
  if (tool == "orch_read") {
    const auto found = messages_.find(textOf(arguments, "id"));
    // Another session's message gets the same error as one that doesn't exist.
    if (found == messages_.end() || found->second.sessionID != sessionID) return errorAnswer("not_found", "no such message");
    // Listing the inbox doesn't mark messages; only this does. A read message leaves the inbox but
    // can still be read again by its id.
    found->second.read = true;
    return {JSONValue(found->second.item).jsonString(), false};
  }
  if (tool == "orch_send") {
    const std::optional<std::string> from = productOf();
    if (!from) return errorAnswer("not_registered", "register before sending");
    const JSONValue* to = arguments.find("to");
    // A missing receiver becomes an empty name, which never matches because registration refuses
    // an empty product.
    const std::string target = to ? textOf(*to, "product") : std::string();
    const auto receiver = products_.find(target);
    if (receiver == products_.end()) return errorAnswer("unknown_product", "no orchestrator for " + target);
    const JSONValue* hop = arguments.find("hop");
    JSONObject item{{"kind", textOf(arguments, "kind")},
                    {"title", textOf(arguments, "title")},
                    {"body", textOf(arguments, "body")},
                    {"hop", hop && hop->asNumber() ? *hop : JSONValue(0)},
                    {"from", JSONObject{{"orchestrator", true},
                                        {"product", *from},
                                        {"workgroup_id", products_.at(*from).workgroupID}}}};
    if (const JSONValue* replyTo = arguments.find("reply_to")) item.emplace("reply_to", *replyTo);
    const std::string id = store(receiver->second.sessionID, std::move(item));
    announced.emplace_back(receiver->second.sessionID, id);
    return {JSONValue(JSONObject{{"id", id}}).jsonString(), false};
  }
  if (tool == "orch_list" || tool == "orch_status") {
    JSONArray list;
    for (const auto& [product, registration] : products_) {
      list.push_back(JSONObject{{"product", product}, {"workgroup_id", registration.workgroupID}});
    }
    return {JSONValue(JSONObject{{"orchestrators", std::move(list)}}).jsonString(), false};
  }
  return errorAnswer("unknown_tool", "no tool " + tool);
}

}  // namespace quv::test
