/*
 * Fetches one web page and returns it as text. `run` trims the URL and hands it to a `Call`, which
 * judges the host, sends the request and either finishes or follows a redirect within the same
 * origin, judging again before each new request. A successful body goes through `render`, which
 * checks the type, repairs the encoding and converts HTML, and then through `cut`. The default
 * client and transport are built once and shared by the process, while the state of a single fetch
 * lives in its `Call`.
 */
#include "engine/tools/web_fetch_tool.h"

#include <variant>

#include "engine/base/text.h"
#include "engine/json/json_members.h"
#include "engine/net/pinned_http_client.h"
#include "engine/net/private_address.h"
#include "engine/net/routed_http_transport.h"
#include "engine/net/strict_url.h"
#include "engine/net/user_agent.h"
#include "engine/net/web_fetch_route.h"
#include "engine/tools/html_markdown.h"
#include "engine/tools/tool_fields.h"
#include "engine/tools/web_fetch_messages.h"

namespace quv {

namespace {

namespace msg = web_fetch_messages;

// One byte more than the tool accepts, so that a body over the cap can be told from one that fills
// it exactly; `Call::run` makes that comparison.
constexpr std::size_t sessionCap = WebFetchTool::downloadCap + 1;

// An absolute http or https URL with a host, as the session sends it.
struct WebURL {
  std::string text;
  strict_url::Parts parts;
};

std::optional<WebURL> webURL(std::string_view text) {
  auto normal = strict_url::normalized(text);
  if (!normal) return std::nullopt;
  // Parses the normalized text, not the input, so the host that is judged is the host the request
  // names.
  auto parts = strict_url::parse(*normal);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https") || parts->host.empty()) return std::nullopt;
  return WebURL{std::move(*normal), std::move(*parts)};
}

// The same origin, or an upgrade from http on port 80 to https on port 443 of the same host.
bool sameOrigin(const strict_url::Parts& from, const strict_url::Parts& to) {
  if (from.host != to.host) return false;
  if (from.scheme == to.scheme) return from.effectivePort() == to.effectivePort();
  // Only the upgrade on default ports passes: http on 80 to https on 443 is the same origin, while
  // https to http, or http on 8080 to https on 443, is not.
  return from.scheme == "http" && from.effectivePort() == 80 && to.scheme == "https" && to.effectivePort() == 443;
}

// Where a judged URL may go: a refusal, or a request with or without a verified target. `sessionPins`
// carries the verified addresses of a host whose request goes over the session (behind a proxy), for the
// session's own lookups.
struct Cleared {
  // At most one of the two is set. This one goes to the transport's `send`, the other travels
  // inside the request.
  std::optional<ResolvedTarget> target;
  std::optional<ResolvedTarget> sessionPins;
};
using Judgement = std::variant<ToolOutput, Cleared>;

}  // namespace

std::shared_ptr<const HTTPClient> WebFetchTool::sharedClient() {
  static const auto client = std::make_shared<const LimitedHTTPClient>(sessionCap, std::chrono::seconds(45));
  return client;
}

std::shared_ptr<const HTTPTransport> WebFetchTool::defaultTransport() {
  // Both routes get the same `sessionCap`, so the size check in `Call::run` means the same
  // whichever one carried the answer.
  static const std::shared_ptr<const HTTPTransport> transport = std::make_shared<const RoutedHTTPTransport>(
      std::make_shared<const PinnedHTTPClient>(default_pinned_connector::make(), default_tls::make(), 30.0,
                                               HTTP1ResponseParser::Limits{32'768, 100, sessionCap}),
      std::make_shared<const HTTPClientTransport>(sharedClient()));
  return transport;
}

std::shared_ptr<WebFetchTool> WebFetchTool::standard() {
  return std::make_shared<WebFetchTool>(defaultTransport(), host_resolver::system, ProxyDetector::system());
}

WebFetchTool::WebFetchTool(std::shared_ptr<const HTTPTransport> transport, HostResolver resolver, ProxyDetector proxy)
    : transport(std::move(transport)), resolver(std::move(resolver)), proxy(std::move(proxy)) {}

std::shared_ptr<WebFetchTool> WebFetchTool::overClient(std::shared_ptr<const HTTPClient> client, HostResolver resolver,
                                                       ProxyDetector proxy) {
  std::shared_ptr<const HTTPTransport> transport;
  // A client that is itself a transport is used directly, keeping its own `send` and
  // `pinsConnection`. The aliasing pointer shares ownership with `client` but points at its
  // transport side.
  if (const auto* itself = dynamic_cast<const HTTPTransport*>(client.get())) {
    transport = std::shared_ptr<const HTTPTransport>(client, itself);
  } else {
    transport = std::make_shared<const HTTPClientTransport>(std::move(client));
  }
  return std::make_shared<WebFetchTool>(std::move(transport), std::move(resolver), std::move(proxy));
}

ToolSpec WebFetchTool::spec() const {
  return ToolSpec{"WebFetch", std::string(msg::description),
                  JSONObject{{"type", "object"},
                             {"properties", JSONObject{{"url", tool_fields::property("string", msg::urlDescription)}}},
                             {"required", JSONArray{"url"}}}};
}

namespace {

class Call {
 public:
  Call(const WebFetchTool& tool, WebFetchPrivatePolicy policy, std::stop_token stop)
      : tool_(tool), policy_(policy), stop_(std::move(stop)) {}

  ToolOutput run(std::string_view text) {
    std::optional<WebURL> current = webURL(text);
    if (!current) return ToolOutput::error(msg::unsupportedURL(text));
    Judgement judged = judge(current->parts);
    for (int followed = 0;;) {
      if (auto* refusal = std::get_if<ToolOutput>(&judged)) return *refusal;
      // Refers into `judged`, so it must not be used once `judged` is assigned again at the end of
      // the loop.
      const Cleared& cleared = std::get<Cleared>(judged);
      auto answer = tool_.transport->send(request(*current, cleared), cleared.target, stop_);
      if (!answer) {
        // A cancelled request also comes back as a failure, so the stop is asked first to avoid
        // reporting it as a network error.
        if (stop_.stop_requested()) return ToolOutput::error(std::string(msg::cancelled));
        return ToolOutput::error(msg::sendFailed(current->text, answer.error().describe()));
      }
      const int status = answer->response.status;
      if (status < 300 || status > 399) {
        // Tested before the status, so an oversized error page is also reported as too large.
        // Redirect bodies are not measured, since they are not used.
        if (answer->body.size() > WebFetchTool::downloadCap) {
          return ToolOutput::error(msg::tooLarge(WebFetchTool::downloadCap));
        }
        if (status >= 200 && status <= 299) {
          return WebFetchTool::render(answer->response.header("Content-Type"), answer->body);
        }
        return ToolOutput::error(msg::httpStatus(current->text, status));
      }

      // Tested before following: a limit of 3 would allow 3 redirects, thus 4 requests, and fail
      // on the fourth redirect.
      if (followed == WebFetchTool::maxRedirects) {
        return ToolOutput::error(msg::tooManyRedirects(WebFetchTool::maxRedirects));
      }
      const std::optional<std::string> location = answer->response.header("Location");
      if (!location || location->empty()) return ToolOutput::error(msg::noLocation(current->text, status));
      // A relative Location is resolved against the current hop, not the first URL; `webURL` then
      // rejects other schemes.
      const auto resolved = strict_url::resolve(current->text, *location);
      std::optional<WebURL> next = resolved ? webURL(*resolved) : std::nullopt;
      if (!next) return ToolOutput::error(msg::unsupportedRedirect(*location));
      if (!sameOrigin(current->parts, next->parts)) {
        // Another origin is never followed here, whatever the policy. The policy only decides
        // whether a private target is named in the answer or refused.
        if (private_address::classify(next->parts.host) != HostClass::publicHost &&
            policy_ == WebFetchPrivatePolicy::none) {
          return ToolOutput::error(std::string(msg::privateRedirect));
        }
        return ToolOutput{msg::otherHost(current->text, next->text), false, {}};
      }
      // Even within the same origin the host is judged anew, because a later lookup may give other
      // addresses. This has to precede the move below, which empties `next`.
      judged = judge(next->parts);
      current = std::move(next);
      ++followed;
    }
  }

 private:
  HTTPRequest request(const WebURL& target, const Cleared& cleared) const {
    HTTPRequest r;
    r.url = target.text;
    r.method = "GET";
    r.timeout = std::chrono::seconds(60);
    r.headers = {{"Accept", "text/markdown, text/html;q=0.9, text/plain;q=0.8, */*;q=0.5"},
                 {"User-Agent", user_agent::value("webfetch")}};
    // Set only when the request goes over the session with verified addresses; a pinned target is
    // passed to `send` instead.
    r.verifiedTarget = cleared.sessionPins;
    return r;
  }

  // Decides from the host's own text first and looks it up only if that leaves the question open.
  // A private host is refused without a lookup unless the policy lets it through, and then it goes
  // out with no verified target.
  Judgement judge(const strict_url::Parts& parts) const {
    const std::string& host = parts.host;
    const HostClass hostClass = private_address::classify(host);
    if (hostClass != HostClass::publicHost) {
      if (policy_ == WebFetchPrivatePolicy::none) return ToolOutput::error(std::string(msg::privateAddress));
      return Cleared{};
    }
    if (policy_ == WebFetchPrivatePolicy::approved) return Cleared{};
    // A literal address has no name to look up, and `classify` has already judged it. A colon
    // marks IPv6, as host names cannot contain one.
    if (private_address::parseIPv4(host) || host.find(':') != std::string::npos) return Cleared{};

    // Without a resolver the list is empty, and `ResolvedTarget::judge` decides what that means.
    const std::vector<std::string> answers = tool_.resolver ? tool_.resolver(host) : std::vector<std::string>{};
    // The lookup can take a while, so a stop requested meanwhile ends the call before its answers
    // are used.
    if (stop_.stop_requested()) return ToolOutput::error(std::string(msg::cancelled));
    const ResolvedTarget::Resolution resolution = ResolvedTarget::judge(host, answers);
    const bool behindProxy = tool_.proxy.hasSystemProxy && tool_.proxy.hasSystemProxy();
    const WebFetchRoute route = WebFetchRoute::decide(resolution, behindProxy, tool_.transport->pinsConnection());
    if (const auto* refuse = std::get_if<WebFetchRoute::Refuse>(&route.value)) return ToolOutput::error(refuse->text);
    if (const auto* pinned = std::get_if<WebFetchRoute::Pinned>(&route.value)) return Cleared{pinned->target, {}};
    // Over the session: where it looks the host up itself, it keeps to the addresses just verified.
    if (const auto* verified = std::get_if<ResolvedTarget::Pinned>(&resolution)) return Cleared{{}, verified->target};
    return Cleared{};
  }

  // Held by reference, so a `Call` must not outlive its tool; `WebFetchTool::run` uses it as a
  // temporary.
  const WebFetchTool& tool_;
  const WebFetchPrivatePolicy policy_;
  const std::stop_token stop_;
};

// The media type of a Content-Type value: its first non-empty ";" piece, trimmed and lower-cased.
std::string mediaType(const std::optional<std::string>& contentType) {
  // A missing header counts as plain text. "Text/HTML; charset=utf-8" gives "text/html", and a
  // leading ";" is skipped as an empty piece.
  const std::string_view value = contentType ? std::string_view(*contentType) : std::string_view("text/plain");
  std::size_t from = 0;
  while (from <= value.size()) {
    // Without a further ";" the piece runs to the end, and `from` then passes the size, which ends
    // the loop.
    const std::size_t semicolon = std::min(value.find(';', from), value.size());
    const std::string_view piece = value.substr(from, semicolon - from);
    if (!piece.empty()) return text::lowercased(text::trim(piece, text::TrimSet::spaceSeparators));
    from = semicolon + 1;
  }
  return "text/plain";
}

bool passesAsText(std::string_view type) {
  // The empty entry admits a header whose first piece is only blanks, which `mediaType` trims to
  // nothing.
  for (std::string_view t : {"", "text/plain", "text/markdown", "text/x-markdown", "text/csv", "application/json",
                             "application/xml", "text/xml", "application/x-yaml", "application/yaml", "text/yaml"}) {
    if (type == t) return true;
  }
  return false;
}

}  // namespace

ToolOutput WebFetchTool::run(const JSONValue& input, const ToolContext& context, std::stop_token stop) {
  const std::string* member = json_members::string(input, "url");
  // A missing "url" becomes empty text, so it gets the same unsupported-URL answer as a malformed
  // one.
  const std::string_view text =
      text::trim(member ? std::string_view(*member) : std::string_view(), text::TrimSet::spaceSeparators);
  return Call(*this, context.webFetchPrivate, std::move(stop)).run(text);
}

ToolOutput WebFetchTool::render(const std::optional<std::string>& contentType, std::string_view body) {
  const std::string type = mediaType(contentType);
  const bool html = type == "text/html" || type == "application/xhtml+xml";
  if (!html && !passesAsText(type)) return ToolOutput::error(msg::unsupportedType(type));
  // Repaired before conversion and cutting, so that both work on well-formed UTF-8.
  std::string decoded = text::isValidUTF8(body) ? std::string(body) : text::repairUTF8(body);
  return ToolOutput{cut(html ? html_markdown::convert(decoded) : std::move(decoded)), false, {}};
}

std::string WebFetchTool::cut(std::string text) {
  if (text.size() <= outputCap) return text;  // never more characters than bytes
  // The limit counts graphemes, not bytes: 20000 Hangul syllables take 60000 bytes but stay under
  // a limit of 50000.
  const std::size_t count = text::graphemeCount(text);
  if (count <= outputCap) return text;
  // Cuts between graphemes, so no character is split. The note comes on top, making the result
  // slightly longer than `outputCap`.
  std::string kept(text::graphemePrefix(text, outputCap));
  return kept + msg::truncated(count - outputCap, outputCap);
}

}  // namespace quv
