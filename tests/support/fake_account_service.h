// The account service on loopback (plain or TLS): POST "/api/cli/session" with a bearer token answers
// with a session whose endpoints and keys the test sets (keys change with every session handed out), or
// with the refusals the service sends. Queued answers go first; the bearer is checked by the test's rule
// (401 when it fails); every request is recorded, and a session answer can be held until released.
//
//   FakeAccountService service(ca.serverIdentity());
//   service.setEndpoints({{"openai", std::nullopt, model.baseURL(), {}, "key"}});
//   service.answer(account_wire::refusal(403, "account_pending"));
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/clock.h"
#include "engine/json/json_value.h"
#include "support/http_server.h"

namespace quv::test {

namespace account_wire {

inline constexpr std::string_view sessionPath = "/api/cli/session";

// A refusal as the service sends it: {"error": code} (no body without a code), JSON, extra headers.
Response refusal(int status, std::optional<std::string> code = std::nullopt, HeaderList headers = {});
// A 200 answer with the body as given.
Response session(std::string body);

}  // namespace account_wire

struct AccountEndpoint {
  std::string provider;
  std::optional<std::string> protocol;
  std::string baseURL;
  std::vector<std::string> models;
  std::string keyPrefix;  // the key of session n is keyPrefix + "-" + n
};

class FakeAccountService {
 public:
  explicit FakeAccountService(std::optional<TLSIdentity> tls = std::nullopt);

  // "https://127.0.0.1:PORT" (http without TLS).
  std::string apiURL() const { return server_.baseURL(); }

  // Which bearer tokens are accepted (by default any non-empty one).
  void acceptBearer(std::function<bool(const std::string&)> rule);
  void setEndpoints(std::vector<AccountEndpoint> endpoints);
  // "api_key_expires_at" of every session (by default the manual clock's start plus four hours).
  void setExpiry(WallTime expiry);
  void setUser(JSONValue user);
  void setDefaultModel(std::optional<std::string> model);
  // Queues an answer for the next request.
  void answer(Response response);
  // The next session answer waits until release(name) with the name given here.
  std::string holdNext();
  void release(const std::string& name) { server_.release(name); }

  // The key endpoint `index` has in session `number` (counted from 1).
  std::string key(std::size_t index, int number) const;
  int sessionsIssued() const;
  std::vector<RecordedRequest> requests() const { return server_.requests(); }
  std::size_t requestCount() const { return server_.requestCount(); }
  bool waitForRequests(std::size_t count) const { return server_.waitForRequests(count); }
  HTTPServer& server() { return server_; }

 private:
  Response next(const RecordedRequest& request);

  mutable std::mutex lock;
  std::function<bool(const std::string&)> accept_;
  std::vector<AccountEndpoint> endpoints_;
  WallTime expiry_;
  std::optional<JSONValue> user_;
  std::optional<std::string> defaultModel_;
  std::deque<Response> queued_;
  std::optional<std::string> hold_;
  int holds_ = 0;
  int issued_ = 0;
  HTTPServer server_;
};

}  // namespace quv::test
