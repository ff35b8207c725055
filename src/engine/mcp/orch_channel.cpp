/*
 * Recognises the channel's setting and keeps a mutex-guarded map of reply hops. expect() has to
 * record a request before fill() sees the reply to it, otherwise the arguments go out as given.
 */
#include "engine/mcp/orch_channel.h"

#include <optional>

namespace quv::orch_channel {

bool isChannel(const MCPServerConfig& config) {
  std::string_view url = config.url;
  while (url.ends_with('/')) url.remove_suffix(1);
  return url.ends_with("/mcp/orch") && config.usesSignIn() && !config.dispatch;
}

void Replies::expect(const std::string& requestID, std::int64_t hop) {
  std::lock_guard g(lock);
  hops_[requestID] = hop;
}

JSONValue Replies::fill(const JSONValue& arguments) const {
  const JSONObject* object = arguments.asObject();
  if (!object) return arguments;
  const JSONValue* replyTo = arguments.find("reply_to");
  const std::string* id = replyTo ? replyTo->asString() : nullptr;
  if (!id || id->empty()) return arguments;
  std::optional<std::int64_t> hop;
  {
    // The hop is copied out so that the lock is not held while the JSON is copied.
    std::lock_guard g(lock);
    if (auto found = hops_.find(*id); found != hops_.end()) hop = found->second;
  }
  if (!hop) return arguments;
  // Only a number counts as given: a "hop" of "2" as a string is overwritten.
  const JSONValue* given = arguments.find("hop");
  if (given && given->isNumber()) return arguments;
  JSONObject filled = *object;
  filled.insert_or_assign("hop", JSONValue(static_cast<long long>(*hop)));
  return filled;
}

Replies& replies() {
  static Replies shared;
  return shared;
}

}  // namespace quv::orch_channel
