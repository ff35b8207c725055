// HTTPRequest and HTTPResponse: one complete HTTP request as callers build it, and the head of the answer
// (status, header fields, final URL). Header names keep their case; lookups ignore it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/net/resolved_target.h"

namespace quv {

using HTTPHeaderFields = std::vector<std::pair<std::string, std::string>>;

namespace httpheaders {
// The first field of that name, compared without regard to ASCII case.
std::optional<std::string> find(const HTTPHeaderFields& fields, std::string_view name);
// Replaces every field of that name by one with `value` (appended when there was none).
void set(HTTPHeaderFields& fields, std::string_view name, std::string value);
void remove(HTTPHeaderFields& fields, std::string_view name);
bool equalNames(std::string_view a, std::string_view b);
}  // namespace httpheaders

struct HTTPRequest {
  std::string url;
  std::string method = "GET";
  HTTPHeaderFields headers;
  std::optional<std::string> body;
  // Idle limit: the exchange fails when nothing moves for this long (connecting, waiting for the
  // answer, or between pieces of the body). Not a limit on the whole exchange.
  std::chrono::duration<double> timeout = std::chrono::seconds(60);
  // A limit on the whole exchange, beside the idle limit; none by default.
  std::optional<std::chrono::duration<double>> totalTimeout;
  // Redirects are followed by hand under the same-origin rule; false gives a 3xx back as the answer.
  bool followRedirects = true;
  // The verified addresses of the URL's host. Wherever the session looks that host up itself (no proxy, a
  // proxy the settings skip for it, or one that leaves the lookup to the client) it connects only to these,
  // on a new connection, so a second lookup cannot lead elsewhere. A proxy that resolves names itself is
  // not affected. Applies only to requests for that very host.
  std::optional<ResolvedTarget> verifiedTarget;

  std::optional<std::string> header(std::string_view name) const { return httpheaders::find(headers, name); }
  void setHeader(std::string_view name, std::string value) { httpheaders::set(headers, name, std::move(value)); }
  friend bool operator==(const HTTPRequest&, const HTTPRequest&) = default;
};

struct HTTPResponse {
  int status = 0;
  HTTPHeaderFields headers;
  std::string url;  // the URL that gave this answer, after redirects

  std::optional<std::string> header(std::string_view name) const { return httpheaders::find(headers, name); }
};

// A whole answer: the body bytes and the head.
struct HTTPAnswer {
  std::string body;
  HTTPResponse response;
  bool bodyTruncated = false;  // the body passed the reader's cap; `body` holds its start
};

}  // namespace quv
