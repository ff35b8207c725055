/*
 * Carries one request through checks, connection, sending and parsing, and shapes the parsed
 * response into an HTTPAnswer. perform does the checks first, then runs exchange under the
 * deadline; exchange gets its connection from connectFirst and feeds what it receives to the
 * parser until that reports the end. One stop token runs through all the waits, so the timer and
 * the caller end the work in the same way.
 */
#include "engine/net/pinned_http_exchange.h"

#include <algorithm>
#include <memory>

#include "engine/base/text.h"
#include "engine/net/http1_request.h"

namespace quv::pinned_http_exchange {

namespace {

// Closes the connection on every way out of the exchange.
struct ClosingConnection {
  std::unique_ptr<PinnedConnection> connection;
  explicit ClosingConnection(std::unique_ptr<PinnedConnection> c) : connection(std::move(c)) {}
  // The declared destructor suppresses the implicit move, and the unique_ptr rules out a copy, so
  // the move is asked for here; without it the connection could not be returned inside
  // std::expected.
  ClosingConnection(ClosingConnection&&) = default;
  ~ClosingConnection() {
    // A moved-from holder has a null pointer, so only the last owner closes the connection.
    if (connection) connection->close();
  }
  PinnedConnection* operator->() const { return connection.get(); }
};

std::expected<ClosingConnection, PinnedFailure> connectFirst(const ResolvedTarget& target, int port,
                                                             const std::optional<std::string>& serverName,
                                                             const PinnedConnector& connector, std::stop_token stop) {
  for (const auto& candidate : target.candidates) {
    auto connected = connector.connect(candidate, port, serverName, stop);
    if (connected) return ClosingConnection(std::move(*connected));
    const PinnedFailure& failure = connected.error();
    // Must come before the next check: error() is null for a cancellation and is dereferenced
    // there. It also keeps a stopped caller from waiting on further candidates.
    if (failure.isCancellation()) return std::unexpected(failure);
    if (*failure.error() == PinnedHTTPError::tlsNotImplemented) return std::unexpected(failure);
  }
  return std::unexpected(PinnedHTTPError::connectFailed);
}

std::expected<HTTP1ResponseParser::Response, PinnedFailure> exchange(
    const ResolvedTarget& target, int port, const std::optional<std::string>& serverName, const std::string& bytes,
    bool isHead, const PinnedConnector& connector, const HTTP1ResponseParser::Limits& limits, std::stop_token stop) {
  auto connection = connectFirst(target, port, serverName, connector, stop);
  if (!connection) return std::unexpected(connection.error());
  if (auto sent = (*connection)->send(bytes, stop); !sent) return std::unexpected(sent.error());
  HTTP1ResponseParser parser(limits, isHead);
  for (;;) {
    // receive may answer with empty bytes time after time, so the loop looks at the token itself
    // on each round.
    if (stop.stop_requested()) return std::unexpected(PinnedCancelled{});
    auto received = (*connection)->receive(stop);
    if (!received) return std::unexpected(received.error());
    // Two layers are tested: a missing expected value is a failure, a missing optional is the end
    // of the stream. An empty string is neither and goes to the parser like other bytes. At the
    // end of the stream, finish decides whether what was read makes a whole response.
    if (!*received) {
      auto finished = parser.finish();
      if (!finished) return std::unexpected(finished.error());
      return std::move(*finished);
    }
    auto progress = parser.feed(**received);
    if (!progress) return std::unexpected(progress.error());
    if (auto* done = std::get_if<HTTP1ResponseParser::Done>(&*progress)) return std::move(done->response);
  }
}

// The header fields of the answer: one field per name (compared exactly), a repeated name's values
// joined with ", " in the order received.
HTTPHeaderFields joinedFields(const std::vector<HTTP1Header>& headers) {
  HTTPHeaderFields fields;
  for (const auto& header : headers) {
    auto same =
        std::find_if(fields.begin(), fields.end(), [&](const auto& field) { return field.first == header.name; });
    if (same == fields.end()) {
      fields.emplace_back(header.name, header.value);
    } else {
      // Values "a" and "b" under one name become "a, b", in the place where the name first
      // appeared.
      same->second += ", " + header.value;
    }
  }
  return fields;
}

}  // namespace

std::expected<HTTPAnswer, PinnedFailure> perform(const HTTPRequest& request,
                                                 const std::optional<ResolvedTarget>& target,
                                                 const PinnedConnector& connector, const TLSConfigurator& tls,
                                                 double timeoutSeconds, const HTTP1ResponseParser::Limits& limits,
                                                 std::stop_token stop, Clock& clock) {
  auto http1 = HTTP1Request::from(request);
  if (!http1) return std::unexpected(http1.error());
  if (!target || target->candidates.empty()) return std::unexpected(PinnedHTTPError::noPinnedTarget);
  // Host names do not depend on case, so "Example.com" matches a target checked as "example.com".
  // The comparison ties the verified addresses to the host this request names.
  if (text::lowercased(target->host) != text::lowercased(http1->host)) {
    return std::unexpected(PinnedHTTPError::targetMismatch);
  }
  auto bytes = http1->serialize();
  if (!bytes) return std::unexpected(bytes.error());
  // A response to HEAD may announce a length yet carries no body, so the parser has to be told or
  // it would wait for bytes that do not come.
  const bool isHead = text::uppercased(http1->method) == "HEAD";
  // Stays empty for plain http, which tells the connector not to use TLS.
  std::optional<std::string> serverName;
  if (http1->isTLS) {
    if (auto prepared = tls.prepare(http1->host); !prepared) return std::unexpected(prepared.error());
    serverName = http1->host;
  }

  auto response = withDeadline(
      timeoutSeconds,
      [&](std::stop_token token) {
        // The captures by reference hold because withDeadline returns only once the operation has.
        // The token passed on is the deadline's own, not the caller's, so that a timeout also
        // stops the exchange.
        return exchange(*target, http1->port, serverName, *bytes, isHead, connector, limits, std::move(token));
      },
      std::move(stop), clock);
  if (!response) return std::unexpected(response.error());

  HTTPAnswer answer;
  answer.response.status = response->status;
  answer.response.headers = joinedFields(response->headers);
  answer.response.url = request.url;
  answer.body = std::move(response->body);
  return answer;
}

}  // namespace quv::pinned_http_exchange
