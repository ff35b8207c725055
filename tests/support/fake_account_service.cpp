/*
 * Answers the session request from state the test sets, which the setters and the request handler
 * share under one lock. A request passes the method and path check, then the queue of prepared
 * answers, then the bearer rule, and only then is a session numbered and built. That number goes
 * into every key, so key() can work out what a client was given.
 */
#include "support/fake_account_service.h"

#include "engine/base/isotime.h"

namespace quv::test {

namespace account_wire {

Response refusal(int status, std::optional<std::string> code, HeaderList headers) {
  headers.emplace_back("Content-Type", "application/json");
  Response response{status, std::move(headers), {}};
  // Without a code the body stays empty, though the JSON content type is still sent.
  if (code) response.body.push_back(Piece{JSONValue(JSONObject{{"error", *code}}).jsonString()});
  return response;
}

Response session(std::string body) { return Response::json(200, std::move(body)); }

}  // namespace account_wire

FakeAccountService::FakeAccountService(std::optional<TLSIdentity> tls)
    : accept_([](const std::string& token) { return !token.empty(); }),
      expiry_(ManualClock::defaultStart + std::chrono::hours(4)),
      server_(ServerOptions{"127.0.0.1", 0, std::move(tls)}) {
  server_.setHandler([this](const RecordedRequest& request) { return next(request); });
}

void FakeAccountService::acceptBearer(std::function<bool(const std::string&)> rule) {
  std::lock_guard guard(lock);
  accept_ = std::move(rule);
}

void FakeAccountService::setEndpoints(std::vector<AccountEndpoint> endpoints) {
  std::lock_guard guard(lock);
  endpoints_ = std::move(endpoints);
}

void FakeAccountService::setExpiry(WallTime expiry) {
  std::lock_guard guard(lock);
  expiry_ = expiry;
}

void FakeAccountService::setUser(JSONValue user) {
  std::lock_guard guard(lock);
  user_ = std::move(user);
}

void FakeAccountService::setDefaultModel(std::optional<std::string> model) {
  std::lock_guard guard(lock);
  defaultModel_ = std::move(model);
}

void FakeAccountService::answer(Response response) {
  std::lock_guard guard(lock);
  queued_.push_back(std::move(response));
}

std::string FakeAccountService::holdNext() {
  std::lock_guard guard(lock);
  // Names run session-1, session-2 and so on. A second call before a session is answered replaces
  // the first name, so only the newer one is held.
  hold_ = "session-" + std::to_string(++holds_);
  return *hold_;
}

std::string FakeAccountService::key(std::size_t index, int number) const {
  std::lock_guard guard(lock);
  // Must build keys exactly as next() does. It works for sessions not issued yet, and an index
  // beyond the endpoints throws.
  return endpoints_.at(index).keyPrefix + "-" + std::to_string(number);
}

int FakeAccountService::sessionsIssued() const {
  std::lock_guard guard(lock);
  return issued_;
}

Response FakeAccountService::next(const RecordedRequest& request) {
  std::lock_guard guard(lock);
  // Checked before the queue, so a stray request does not use up a prepared answer.
  if (request.method != "POST" || request.target != account_wire::sessionPath) {
    return account_wire::refusal(404, "not_found");
  }
  // A queued answer skips the bearer rule, takes no session number and leaves a pending hold for
  // the next built session.
  if (!queued_.empty()) {
    Response response = std::move(queued_.front());
    queued_.pop_front();
    return response;
  }
  const std::string authorization = request.header("Authorization").value_or("");
  constexpr std::string_view bearer = "Bearer ";
  const bool hasBearer = authorization.starts_with(bearer);
  // "Bearer abc" hands "abc" to the rule. The rule runs with the lock held, so it must not call
  // this object's locking methods.
  if (!hasBearer || !accept_(authorization.substr(bearer.size()))) return account_wire::refusal(401, "unauthorized");
  // Counted only after the bearer passes: with prefix "key", one refusal and then two accepted
  // requests give key-1 and key-2.
  const int number = ++issued_;
  JSONArray endpoints;
  for (const AccountEndpoint& endpoint : endpoints_) {
    JSONObject wire{{"provider", endpoint.provider},
                    {"base_url", endpoint.baseURL},
                    {"api_key", endpoint.keyPrefix + "-" + std::to_string(number)},
                    {"models", JSONArray(endpoint.models.begin(), endpoint.models.end())}};
    if (endpoint.protocol) wire.emplace("protocol", *endpoint.protocol);
    endpoints.push_back(std::move(wire));
  }
  JSONObject body{{"api_key_expires_at", isotime::formatSeconds(expiry_)}, {"endpoints", std::move(endpoints)}};
  if (user_) body.emplace("user", *user_);
  if (defaultModel_) body.emplace("default_model", *defaultModel_);
  Response response = account_wire::session(JSONValue(std::move(body)).jsonString());
  // The stall goes ahead of the JSON, so none of the body precedes it. The exchange clears the
  // name, which limits the hold to one session.
  if (hold_) response.body.insert(response.body.begin(), Stall{*std::exchange(hold_, std::nullopt)});
  return response;
}

}  // namespace quv::test
