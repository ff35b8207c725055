/*
 * Asks the dispatch service for one list of sent messages and passes the result to the session's
 * WorkgroupSent. The tracker's plan chooses what to ask, the presence supplies clock, hold,
 * address, token and HTTP client, and apply takes the answer back. Planning, request and apply run
 * together inside presence.serially.
 */
#include "engine/workgroups/workgroup_look.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "engine/base/text.h"
#include "engine/dispatch/dispatch_names.h"
#include "engine/foundation/retry_after.h"
#include "engine/json/json_members.h"
#include "engine/net/http_client.h"

namespace quv::workgroup_look {

namespace {

// The non-empty ids of the "messages" array; none for any other shape.
std::vector<std::string> idsOf(const JSONValue& value) {
  std::vector<std::string> ids;
  const JSONValue* messages = value.find("messages");
  if (!messages || !messages->isArray()) return ids;
  for (const JSONValue& message : *messages->asArray()) {
    const std::string* id = json_members::string(message, "id");
    if (id && !id->empty()) ids.push_back(*id);
  }
  return ids;
}

void lookNow(DispatchPresence& presence, WorkgroupSent& sent, const std::string& session, double every,
             std::stop_token stop) {
  // Each return from here to the token leaves without calling apply, as no request was made; once
  // one is sent, every path ends in apply.
  const auto look = sent.plan(every, presence.pushEnds());
  if (!look) return;
  const Clock& clock = *presence.clock();
  const WallTime began = clock.now();
  // An earlier Retry-After still runs, so the look is skipped, not delayed.
  if (auto held = presence.heldUntil(); held && began < *held) return;
  const auto url = WorkgroupSent::url(presence.url());
  if (!url || !presence.http() || !presence.tokenSource()) return;
  const auto token = presence.tokenSource()(stop);
  if (!token) return;

  std::string query = "?state=" + std::string(WorkgroupSent::stateName(look->state));
  // older is cut to whole seconds for the query: 90.7 becomes older_than=90.
  if (look->state == WorkgroupSent::State::unread && look->older > 0) {
    query += "&older_than=" + std::to_string(static_cast<long long>(std::trunc(look->older)));
  }
  query += "&limit=" + std::to_string(WorkgroupSent::limit);

  HTTPRequest request;
  request.url = *url + query;
  request.method = "GET";
  request.timeout = std::chrono::duration<double>(timeoutSeconds);
  request.setHeader("Accept", "application/json");
  request.setHeader("Authorization", "Bearer " + *token);
  request.setHeader("X-Dispatch-Client-Kind", std::string(dispatch::clientKind));
  request.setHeader("X-Dispatch-Session-Id", session);

  WorkgroupSent::Answer answer;
  answer.state = look->state;
  answer.ends = presence.pushEnds();
  answer.began = began;
  auto reply = presence.http()->send(request, stop);
  // No reply at all still reaches the tracker, with the state asked for and the start time but no
  // status or ids.
  if (!reply) {
    sent.apply(answer);
    return;
  }
  answer.status = reply->response.status;
  // The hold is set on the presence, not on the tracker, so it also stops later looks through the
  // heldUntil test above. A Retry-After that yields zero or less sets no hold.
  if (answer.status == 429) {
    const WallTime now = clock.now();
    const double hold = dispatch::retryAfter(reply->response.header("Retry-After"), now);
    if (hold > 0) presence.holdUntil(now + durationFromSeconds(hold));
  } else if (answer.status == 200 && text::isValidUTF8(reply->body)) {
    if (auto value = JSONValue::parse(reply->body)) {
      answer.ids = idsOf(*value);
      // Fewer ids than the limit means the list was not cut off by it; exactly limit ids may be
      // only the first part. ok is set just here, so other statuses, invalid UTF-8 and unparsable
      // JSON arrive without it.
      answer.full = answer.ids.size() < WorkgroupSent::limit;
      answer.ok = true;
    }
  }
  sent.apply(answer);
}

}  // namespace

void look(DispatchPresence& presence, WorkgroupSent& sent, const std::string& session, double every,
          std::stop_token stop) {
  presence.serially([&] { lookNow(presence, sent, session, every, stop); });
}

}  // namespace quv::workgroup_look
