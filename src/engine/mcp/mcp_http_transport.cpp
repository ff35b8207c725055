/*
 * Carries each JSON-RPC message in an HTTP POST and picks the answer out of a JSON body or an
 * event stream. request and notify go through post, which restores a session the server has
 * forgotten; below it sendWithRetries handles refused tokens and rate limits, and sendOnce builds
 * and sends a single request. The session id, the protocol version and the stored handshake
 * messages are shared under lock, which is released before anything is sent. resumeLock lets one
 * thread at a time restore a session and is taken before lock.
 */
#include "engine/mcp/mcp_http_transport.h"

#include <algorithm>
#include <chrono>

#include "engine/base/text.h"
#include "engine/foundation/retry_after.h"
#include "engine/json/json_members.h"
#include "engine/mcp/json_rpc.h"

namespace quv {

namespace {

constexpr std::string_view sessionHeader = "Mcp-Session-Id";
constexpr std::string_view versionHeader = "MCP-Protocol-Version";

bool succeeded(int status) { return status >= 200 && status <= 299; }

std::optional<std::string> methodOf(const JSONValue& message) { return json_members::stringMember(message, "method"); }

std::string asciiLowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

std::string repaired(const std::string& bytes) { return text::isValidUTF8(bytes) ? bytes : text::repairUTF8(bytes); }

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  // An empty token would be found at every place and the text would grow without end.
  if (what.empty()) return;
  // The search goes on behind the inserted text. Starting at the same place again, a token "t"
  // would be found inside "[token]" for ever.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// The body of a failed answer as its error shows it: the token hidden everywhere before the body is cut, so
// that no part of it survives the cut, then at most 300 bytes, made valid UTF-8 and trimmed.
std::string errorBody(std::string body, std::string_view token) {
  replaceAll(body, token, "[token]");
  if (body.size() > MCPHTTPTransport::errorBodyBytes) body.resize(MCPHTTPTransport::errorBodyBytes);
  return std::string(text::trim(repaired(body), text::TrimSet::whitespacesAndNewlines));
}

double retryWait(const HTTPAnswer& answer, Clock& clock) {
  auto value = answer.response.header("Retry-After");
  return dispatch::retryAfter(value ? std::optional<std::string_view>(*value) : std::nullopt, clock.now());
}

}  // namespace

MCPHTTPTransport::MCPHTTPTransport(std::string url, HTTPHeaderFields headers, TokenSource token,
                                   ExtraHeaders extraHeaders, std::shared_ptr<const HTTPClient> http,
                                   TokenRenewal renewToken, Clock& clock)
    : url_(std::move(url)),
      headers_(std::move(headers)),
      token_(std::move(token)),
      extraHeaders_(std::move(extraHeaders)),
      http_(std::move(http)),
      renewToken_(std::move(renewToken)),
      clock_(clock) {}

std::optional<std::string> MCPHTTPTransport::sessionID() const {
  std::lock_guard g(lock);
  return sessionID_;
}

void MCPHTTPTransport::setProtocolVersion(std::string version) {
  std::lock_guard g(lock);
  protocolVersion_ = std::move(version);
}

std::expected<MCPHTTPTransport::Built, MCPFailure> MCPHTTPTransport::makeRequest(const std::string& method,
                                                                                 const JSONValue* message,
                                                                                 std::stop_token stop,
                                                                                 const std::optional<std::string>& callingSession) {
  Built built;
  HTTPRequest& r = built.request;
  r.url = url_;
  r.method = method;
  r.timeout = std::chrono::seconds(60);
  for (const auto& [name, value] : headers_) r.setHeader(name, value);
  // The token source and the extra-header callback run before lock is taken, so they may wait
  // without keeping it from other requests.
  if (token_) {
    auto token = token_(stop);
    if (!token) return std::unexpected(token.error());
    built.token = std::move(*token);
    r.setHeader("Authorization", "Bearer " + built.token);
  }
  if (extraHeaders_) {
    for (const auto& [name, value] : extraHeaders_(callingSession)) r.setHeader(name, value);
  }
  {
    std::lock_guard g(lock);
    // Remembered together with the header it sets: post needs to know whether this very request
    // carried an id, and which, as sessionID_ may have changed by the time the answer is in.
    built.sessionID = sessionID_;
    if (sessionID_) r.setHeader(sessionHeader, *sessionID_);
    if (protocolVersion_) r.setHeader(versionHeader, *protocolVersion_);
  }
  if (message) {
    r.setHeader("Content-Type", "application/json");
    r.setHeader("Accept", "application/json, text/event-stream");
    r.body = message->jsonString();
  }
  return built;
}

std::expected<MCPHTTPTransport::Exchange, MCPFailure> MCPHTTPTransport::sendOnce(const JSONValue& message,
                                                                                 std::stop_token stop,
                                                                                 const std::optional<std::string>& callingSession) {
  // Any HTTP status counts as an exchange here; only a failure to build or transfer is an error.
  // Each attempt is built anew, so a resend picks up the token and session id of that moment.
  auto built = makeRequest("POST", &message, stop, callingSession);
  if (!built) return std::unexpected(built.error());
  auto answer = http_->send(built->request, stop);
  if (!answer) return std::unexpected(mcp_failure::fromHTTP(std::move(answer.error())));
  return Exchange{std::move(*answer), std::move(built->token), std::move(built->sessionID)};
}

std::expected<MCPHTTPTransport::Exchange, MCPFailure> MCPHTTPTransport::sendWithRetries(const JSONValue& message,
                                                                                        std::stop_token stop,
                                                                                        const std::optional<std::string>& callingSession) {
  auto exchange = sendOnce(message, stop, callingSession);
  if (!exchange) return exchange;

  if (exchange->answer.response.status == 401 && token_ && renewToken_) {
    // A renewal that fails leaves the 401 standing.
    if (renewToken_(stop)) {
      // Not looped: a second 401 stays in the exchange and post reports it as an HTTP error.
      exchange = sendOnce(message, stop, callingSession);
      if (!exchange) return exchange;
    }
  }

  // Without a token source a 429 goes up as a plain HTTP error. With one, a wait of up to
  // shortRateLimitWait seconds is slept through and the message sent once more; a longer one, or
  // zero, fails at once as rate limited.
  if (exchange->answer.response.status == 429 && token_) {
    double wait = retryWait(exchange->answer, clock_);
    if (wait > 0 && wait <= shortRateLimitWait) {
      if (!clock_.sleepFor(durationFromSeconds(wait), stop)) {
        return std::unexpected(MCPFailure(ModelError(Cancellation{})));
      }
      exchange = sendOnce(message, stop, callingSession);
      if (!exchange) return exchange;
      if (exchange->answer.response.status == 429) wait = retryWait(exchange->answer, clock_);
    }
    if (exchange->answer.response.status == 429) return std::unexpected(MCPFailure(MCPError::rateLimited(wait)));
  }

  if (auto given = exchange->answer.response.header(sessionHeader); given && !given->empty()) {
    std::lock_guard g(lock);
    sessionID_ = *given;
  }
  return exchange;
}

std::expected<HTTPAnswer, MCPFailure> MCPHTTPTransport::post(const JSONValue& message, std::stop_token stop,
                                                             const std::optional<std::string>& callingSession) {
  auto exchange = sendWithRetries(message, stop, callingSession);
  if (!exchange) return std::unexpected(exchange.error());
  // A 404 to a request that carried a session id: the server has forgotten the session. The handshake is
  // sent again once, and the message after it.
  if (exchange->answer.response.status == 404 && exchange->sessionID) {
    auto method = methodOf(message);
    bool handshake = method == "initialize" || method == "notifications/initialized";
    // The handshake itself is left out: it is what resuming would send. If resuming fails,
    // exchange still holds the 404, which is reported below.
    if (!handshake && resumeSession(*exchange->sessionID, stop)) {
      exchange = sendWithRetries(message, stop, callingSession);
      if (!exchange) return std::unexpected(exchange.error());
    }
  }
  const int status = exchange->answer.response.status;
  if (!succeeded(status)) {
    return std::unexpected(
        MCPFailure(MCPError::http(status, errorBody(std::move(exchange->answer.body), exchange->token))));
  }
  return std::move(exchange->answer);
}

bool MCPHTTPTransport::resumeSession(const std::string& forgotten, std::stop_token stop) {
  // Held through the whole handshake. If A and B both get a 404 for "s1", A restores the session
  // as "s2" while B waits here; B then sees that "s2" is not "s1" and only resends its message.
  std::lock_guard resuming(resumeLock);
  std::optional<JSONValue> initialize;
  std::optional<JSONValue> initialized;
  {
    std::lock_guard g(lock);
    // Another request has picked the session up again meanwhile (or the transport was closed).
    if (sessionID_ != forgotten) return true;
    if (!initialize_) return false;
    // Cleared so that the repeated initialize goes out without the forgotten id.
    sessionID_.reset();
    // Copies, because lock must be free before sending: makeRequest takes it again, and one thread
    // must not lock a std::mutex twice.
    initialize = initialize_;
    initialized = initialized_;
  }
  auto answer = sendWithRetries(*initialize, stop);
  if (!answer || !succeeded(answer->answer.response.status)) return false;
  if (initialized) {
    auto sent = sendWithRetries(*initialized, stop);
    if (!sent || !succeeded(sent->answer.response.status)) return false;
  }
  return true;
}

std::expected<JSONValue, MCPFailure> MCPHTTPTransport::request(const JSONValue& message, std::stop_token stop,
                                                      const std::optional<std::string>& callingSession) {
  if (methodOf(message) == "initialize") {
    std::lock_guard g(lock);
    // Kept for resumeSession, which sends the same message again, id included, when the session is
    // lost.
    initialize_ = message;
  }
  auto answer = post(message, stop, callingSession);
  if (!answer) return std::unexpected(answer.error());

  std::string text = repaired(answer->body);
  std::vector<JSONValue> candidates;
  auto contentType = answer->response.header("Content-Type");
  // Searched for inside the lowercased value, since the header may carry parameters:
  // "Text/Event-Stream; charset=utf-8" counts.
  if (contentType && asciiLowercased(*contentType).find("text/event-stream") != std::string::npos) {
    candidates = json_rpc::events(text);
  } else if (auto value = JSONValue::parse(text)) {
    candidates.push_back(std::move(*value));
  }
  std::optional<JSONValue> id;
  if (const JSONValue* given = message.find("id")) id = *given;
  // A body that is not JSON leaves no candidates and ends in the protocol error below.
  if (auto found = json_rpc::find(id, candidates)) return std::move(*found);
  return std::unexpected(
      MCPFailure(MCPError::protocolError("the server sent no answer to " + methodOf(message).value_or("the request"))));
}

std::expected<void, MCPFailure> MCPHTTPTransport::notify(const JSONValue& message, std::stop_token stop) {
  if (methodOf(message) == "notifications/initialized") {
    std::lock_guard g(lock);
    initialized_ = message;
  }
  auto answer = post(message, stop);
  if (!answer) return std::unexpected(answer.error());
  return {};
}

void MCPHTTPTransport::close() {
  {
    std::lock_guard g(lock);
    // Without a session id there is nothing for the server to end, so no request is made.
    if (!sessionID_) return;
  }
  // The id is cleared only after sending, because makeRequest reads it for the header. The outcome
  // of the DELETE is ignored; if the token source fails, nothing is sent and the id stays.
  auto built = makeRequest("DELETE", nullptr, {});
  if (!built) return;
  (void)http_->send(built->request);
  std::lock_guard g(lock);
  sessionID_.reset();
}

}  // namespace quv
