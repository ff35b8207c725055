/*
 * Sorts a delivered request by a chain of early returns, in which the first test that fails
 * settles the verdict, and limits how many runs one key may start. The functions of direct_run
 * keep no state; the limiter holds the recent run times of each key and a note of the keys already
 * told about a refusal. Its answers therefore depend on the order of the calls, and each allowed
 * check uses up a place at once.
 */
#include "engine/localbus/direct_run.h"

#include <algorithm>

#include "engine/json/json_members.h"

namespace quv {

namespace direct_run {

namespace {

const std::string* text(const std::optional<JSONValue>& object, std::string_view key) {
  return object ? json_members::string(*object, key) : nullptr;
}

}  // namespace

Verdict judge(const WakeInfo& wake, const BusSessionRef& session) {
  const std::string* kind = wake.kind ? wake.kind->asString() : nullptr;
  if (!kind || *kind != "request") return Verdict::show;
  // Only a request addressed to exactly this session may run it: another session's address, or one without
  // the client kind and id, is kept in the inbox.
  const std::string* toKind = text(wake.to, "kind");
  const std::string* toClient = text(wake.to, "client_kind");
  const std::string* toSession = text(wake.to, "session_id");
  if (!toKind || *toKind != "session" || !toClient || *toClient != session.clientKind || !toSession ||
      *toSession != session.sessionId) {
    return Verdict::show;
  }
  if (wake.extensions) {
    const JSONValue* execution = wake.extensions->find("execution");
    const std::string* reply = execution ? json_members::string(*execution, "reply") : nullptr;
    if (reply && *reply == "none") return Verdict::show;
  }
  // A sender lacking either field can't match the session, so the request goes on to the suite
  // test.
  const std::string* fromKind = text(wake.from, "client_kind");
  const std::string* fromSession = text(wake.from, "session_id");
  if (fromKind && fromSession && *fromKind == session.clientKind && *fromSession == session.sessionId) {
    return Verdict::show;  // a session's request to itself never runs by itself
  }
  // Only the presence of a suite name counts here; accept tests the end-to-end state separately.
  const std::string* suite = text(wake.e2e, "suite");
  if (suite && !suite->empty()) return Verdict::run;
  return Verdict::unsignedRequest;
}

std::optional<std::string> sender(const WakeInfo& wake) {
  const std::string* kind = text(wake.from, "client_kind");
  const std::string* session = text(wake.from, "session_id");
  if (!kind || !session || kind->empty() || session->empty()) return std::nullopt;
  return *kind + "/" + *session;
}

bool accept(std::string_view kind, std::string_view e2eState) { return kind == "request" && e2eState == "verified"; }

}  // namespace direct_run

DirectRunLimiter::Result DirectRunLimiter::check(const std::string& key, WallTime now) {
  const WallTime cutoff = now - window_;
  std::vector<WallTime>& recent = runs_[key];
  // A run exactly one window old no longer counts: with 600 seconds, a run at 0 still counts at
  // 599 but not at 600.
  std::erase_if(recent, [&](WallTime t) { return t <= cutoff; });
  if (static_cast<long long>(recent.size()) < limit_) {
    // Forgetting the key here makes its next refusal count as a first one again.
    told_.erase(key);
    recent.push_back(now);
    return Result::allow();
  }
  const bool first = told_.insert(key).second;
  return Result::blocked(first);
}

}  // namespace quv
